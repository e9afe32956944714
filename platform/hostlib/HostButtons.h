#pragma once
// The host's toolbar button and lookup button.

#include <functional>
#include <string>

#include "platform/ui/Buttons.h"
#include "platform/hostlib/Export.h"

namespace hlv {

class TDataSource;

// The flat toolbar button of the host: never takes the focus, shows its hint,
// and carries a glyph of two pictures side by side (enabled, disabled).
class HLV_HOSTLIB_API TButtonFlat : public TFlatButton {
public:
    explicit TButtonFlat(TComponent* owner = nullptr, std::string name = {});
    const char* ClassName() const override { return "TButtonFlat"; }
};

using TBeforePesqEvent = std::function<void(TObject* Sender, bool& Continue)>;

// A lookup button beside an edit. A click (UserClick on an enabled button, or
// Click from code):
//   1. puts the focus on Associate when it is set, can take the focus and does
//      not have it (its container's enter rules run; an exit that refuses the
//      move ends the lookup with its exception);
//   2. OnBeforePesq(this, Continue) with Continue true: fills the list; setting
//      Continue false ends the lookup quietly;
//   3. an empty (or closed) list: EmptyError is shown through MensErro and the
//      silent abort ends the click;
//   4. otherwise Pesquisar(DataSource, Title, false, true); on a pick,
//      OnAfterPesq(this) (which copies the picked row into the edit).
// Exceptions of the handlers pass on to the caller (the host's event loop).
// A click without DataSource is a std::logic_error naming the button.
class HLV_HOSTLIB_API TBtnPesquisa : public TButtonFlat {
public:
    explicit TBtnPesquisa(TComponent* owner = nullptr, std::string name = {});
    const char* ClassName() const override { return "TBtnPesquisa"; }

    TWinControl* Associate() const { return associate_; }
    // An edit associated takes this button as its lookup (F2, Alt+Down).
    void SetAssociate(TWinControl* edit);
    const std::string& Title() const { return title_; }
    void SetTitle(std::string title) { title_ = std::move(title); }
    TDataSource* DataSource() const { return dataSource_; }
    void SetDataSource(TDataSource* source) { dataSource_ = source; }
    // Shown when the list is empty; a general text when none is given.
    const std::string& EmptyError() const { return emptyError_; }
    void SetEmptyError(std::string text) { emptyError_ = std::move(text); }

    TBeforePesqEvent OnBeforePesq;
    TNotifyEvent OnAfterPesq;

    // Runs the lookup described above (OnClick, when also set, runs after it).
    void Click() override;

private:
    TWinControl* associate_ = nullptr;
    std::string title_;
    TDataSource* dataSource_ = nullptr;
    std::string emptyError_;
};

}  // namespace hlv
