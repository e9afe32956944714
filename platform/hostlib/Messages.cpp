#include "platform/hostlib/Messages.h"

#include <algorithm>
#include <stdexcept>

#include "platform/hostlib/HostServices.h"

namespace hlv {

namespace {

std::pair<std::string, std::string> SplitItem(const std::string& item) {
    auto bar = item.find('|');
    if (bar == std::string::npos) throw std::invalid_argument("Message entry without '|': \"" + item + "\"");
    if (bar == 0) throw std::invalid_argument("Message entry with an empty key: \"" + item + "\"");
    return {item.substr(0, bar), item.substr(bar + 1)};
}

std::string Unescape(const std::string& line, int lineNo) {
    std::string out;
    for (std::size_t i = 0; i < line.size(); ++i) {
        if (line[i] != '\\') {
            out += line[i];
            continue;
        }
        char next = i + 1 < line.size() ? line[i + 1] : '\0';
        if (next == 'n') out += "\r\n";
        else if (next == '\\') out += '\\';
        else throw std::invalid_argument("Message line " + std::to_string(lineNo) + ": unknown escape after '\\'");
        ++i;
    }
    return out;
}

bool Has(const TMsgDlgButtons& buttons, TMsgDlgBtn b) {
    return std::find(buttons.begin(), buttons.end(), b) != buttons.end();
}

}  // namespace

void TMessages::SetItems(const std::vector<std::string>& items) {
    std::vector<std::pair<std::string, std::string>> entries;
    for (const auto& item : items) {
        auto entry = SplitItem(item);
        for (const auto& e : entries)
            if (e.first == entry.first) throw std::invalid_argument("Message key given twice: \"" + entry.first + "\"");
        entries.push_back(std::move(entry));
    }
    items_ = items;
    entries_ = std::move(entries);
}

void TMessages::LoadFromText(const std::string& text) {
    std::vector<std::string> items;
    std::size_t pos = 0;
    int lineNo = 0;
    while (pos <= text.size()) {
        auto eol = text.find('\n', pos);
        std::string line = text.substr(pos, eol == std::string::npos ? std::string::npos : eol - pos);
        ++lineNo;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (!line.empty()) {
            if (line.find('|') == std::string::npos)
                throw std::invalid_argument("Message line " + std::to_string(lineNo) + " has no '|'");
            items.push_back(Unescape(line, lineNo));
        }
        if (eol == std::string::npos) break;
        pos = eol + 1;
    }
    SetItems(items);
}

bool TMessages::HasMsg(const std::string& key) const {
    return std::any_of(entries_.begin(), entries_.end(), [&](const auto& e) { return e.first == key; });
}

std::string TMessages::Msg(const std::string& key) const {
    for (const auto& e : entries_)
        if (e.first == key) return e.second;
    return key;
}

int TMessages::ShowMsg(const std::string& key, TMsgDlgType kind, const TMsgDlgButtons& buttons, int helpContext,
                       TMsgDlgBtn defaultButton) const {
    return MessageDlg(Msg(key), kind, buttons, helpContext, defaultButton);
}

int MessageDlg(const std::string& text, TMsgDlgType, const TMsgDlgButtons& buttons, int, TMsgDlgBtn defaultButton) {
    const bool yesNo = buttons.size() == 2 && Has(buttons, mbYes) && Has(buttons, mbNo);
    const bool yesNoCancel = buttons.size() == 3 && Has(buttons, mbYes) && Has(buttons, mbNo) && Has(buttons, mbCancel);
    const bool okOnly = buttons.size() == 1 && buttons[0] == mbOK;
    if (!yesNo && !yesNoCancel && !okOnly)
        throw std::invalid_argument("MessageDlg(\"" + text + "\"): only Yes/No and Yes/No/Cancel questions and OK messages can be shown");
    if (okOnly) {
        HostServices().ShowError(text);
        return mrOk;
    }
    if (!Has(buttons, defaultButton))
        throw std::invalid_argument("MessageDlg(\"" + text + "\"): the default button is not one of the buttons");
    const int defaultAnswer = defaultButton == mbYes ? mrYes : defaultButton == mbNo ? mrNo : mrCancel;
    const int answer = HostServices().Ask(text, yesNo ? TAskButtons::YesNo : TAskButtons::YesNoCancel, defaultAnswer);
    if (answer != mrYes && answer != mrNo && !(yesNoCancel && answer == mrCancel))
        throw std::logic_error("The host answered a question with " + std::to_string(answer));
    return answer;
}

std::string QuestionAbout(const std::string& question, const std::string& what) {
    if (what.empty()) return question;
    std::string start = question;
    if (!start.empty() && start.back() == '?') start.pop_back();
    while (!start.empty() && start.back() == ' ') start.pop_back();
    return start + " " + what + "?";
}

}  // namespace hlv
