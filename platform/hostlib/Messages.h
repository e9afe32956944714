#pragma once
// A message catalogue component: a list of "key|text" entries that a screen
// looks its user texts up in, and asks its questions from.

#include <string>
#include <utility>
#include <vector>

#include "platform/data/Component.h"
#include "platform/hostlib/Export.h"

namespace hlv {

enum class TMsgDlgType { mtWarning, mtError, mtInformation, mtConfirmation, mtCustom };
enum class TMsgDlgBtn { mbYes, mbNo, mbOK, mbCancel };
using TMsgDlgButtons = std::vector<TMsgDlgBtn>;
using enum TMsgDlgType;
using enum TMsgDlgBtn;

constexpr int mrOk = 1;

class HLV_HOSTLIB_API TMessages : public TComponent {
public:
    explicit TMessages(TComponent* owner = nullptr, std::string name = {}) : TComponent(owner, std::move(name)) {}

    // Replaces the entries. Each item is "key|text": the key runs up to the
    // first '|', the text is the rest, taken literally (it may hold '|' and
    // line breaks). Throws std::invalid_argument, naming the item, for an
    // item without '|', with an empty key or with a key already given; the
    // catalogue is then left as it was.
    void SetItems(const std::vector<std::string>& items);
    const std::vector<std::string>& Items() const { return items_; }

    // Replaces the entries from a text of one "key|text" entry per line (CR LF
    // or LF; blank lines skipped). In the text of an entry "\n" stands for a
    // line break (stored as CR LF) and "\\" for a backslash; any other
    // backslash sequence is an error naming the line.
    void LoadFromText(const std::string& text);

    // The key's text. Keys match exactly, capitals included. A key that is not
    // in the catalogue gives the key itself, so a code with no text of its own
    // (an unknown Entrada/Saída value) shows as it is and a mistyped key is
    // visible instead of a blank message.
    std::string Msg(const std::string& key) const;
    bool HasMsg(const std::string& key) const;

    // Shows the key's text (as Msg gives it) through the host services, as
    // MessageDlg below does.
    int ShowMsg(const std::string& key, TMsgDlgType kind, const TMsgDlgButtons& buttons, int helpContext,
                TMsgDlgBtn defaultButton = mbYes) const;

private:
    std::vector<std::string> items_;
    std::vector<std::pair<std::string, std::string>> entries_;
};

// Shows text through the host services. With the buttons Yes and No (in any
// order) it is a question and returns mrYes (6) or mrNo (7), whatever kind
// is given; with Yes, No and Cancel it also returns mrCancel (2); with the
// single button OK it is shown as a message and returns mrOk. defaultButton
// is the button Enter presses (one of the question's buttons; mbNo for a
// question that destroys what it is confirmed for); an OK message ignores it.
// Other button sets, and a default that is not among the buttons, throw
// std::invalid_argument: the hosts have no dialog for them. helpContext is
// accepted and not used (the hosts have no help files).
HLV_HOSTLIB_API int MessageDlg(const std::string& text, TMsgDlgType kind, const TMsgDlgButtons& buttons, int helpContext,
               TMsgDlgBtn defaultButton = mbYes);

// A catalogue question made to name what it is about: what goes before the
// question's closing '?' ("Confirma exclusão?" and "do mês 03/2024" give
// "Confirma exclusão do mês 03/2024?"). A question without a closing '?'
// gets what and the '?' at its end; an empty what leaves it as it is.
HLV_HOSTLIB_API std::string QuestionAbout(const std::string& question, const std::string& what);

}  // namespace hlv
