#include "automation/ScriptHostServices.h"

#include "automation/ScriptLanguage.h"
#include "platform/data/DataSet.h"
#include "platform/data/DataSource.h"

namespace hlv::script {

void TScriptHostServices::ShowError(const std::string& text) { transcript_.Line("error " + JsonText(text)); }

namespace {

const char* AnswerWord(int answer) { return answer == mrYes ? "yes" : answer == mrNo ? "no" : "cancel"; }

}  // namespace

int TScriptHostServices::Ask(const std::string& text, TAskButtons buttons, int defaultAnswer) {
    const bool threeWay = buttons == TAskButtons::YesNoCancel;
    // The buttons and the default are written only when they are not the
    // plain Yes/No question with Yes as its default.
    std::string line = "ask " + JsonText(text);
    if (threeWay || defaultAnswer != mrYes)
        line += std::string(" [") + (threeWay ? "yes/no/cancel" : "yes/no") + ", default " + AnswerWord(defaultAnswer) + "]";
    line += " -> ";
    if (answers_.empty()) {
        // The answer that changes nothing: No, or Cancel where it is offered.
        const int safe = threeWay ? mrCancel : mrNo;
        transcript_.Line(line + AnswerWord(safe) + " (none queued)");
        return safe;
    }
    int answer = answers_.front();
    answers_.pop_front();
    if (answer == mrCancel && !threeWay) answer = mrNo;
    transcript_.Line(line + AnswerWord(answer));
    return answer;
}

bool TScriptHostServices::PickRow(TDataSource& source, const std::string& title) {
    TDataSet* ds = source.DataSet();
    const int rows = ds && ds->Active() ? ds->RecordCount() : 0;
    std::string line = "pick " + JsonText(title) + " (" + std::to_string(rows) + " rows) -> ";
    if (picks_.empty()) {
        transcript_.Line(line + "none (none queued)");
        return false;
    }
    std::optional<int> choice = picks_.front();
    picks_.pop_front();
    if (!choice) {
        transcript_.Line(line + "none");
        return false;
    }
    transcript_.Line(line + std::to_string(*choice));
    if (*choice > rows)
        throw EScriptError(currentLine_, "pick " + std::to_string(*choice) + ": a lista \"" + title + "\" tem " +
                                             std::to_string(rows) + (rows == 1 ? " linha" : " linhas"));
    ds->First();
    ds->MoveBy(*choice - 1);
    return true;
}

void TScriptHostServices::ShowBusy(TComponent*, int kind, const std::optional<std::string>& caption) {
    if (!traceBusy_) return;
    transcript_.Line("busy " + std::to_string(kind) + (caption ? " " + JsonText(*caption) : std::string()));
}

void TScriptHostServices::HideBusy() {
    if (traceBusy_) transcript_.Line("unbusy");
}

void TScriptHostServices::RefreshLocalCache(const std::vector<std::string>& tableNames) {
    std::string names;
    for (const auto& n : tableNames) names += (names.empty() ? "" : ", ") + JsonText(n);
    transcript_.Line("cache " + names);
}

}  // namespace hlv::script
