#include "platform/hostlib/testing/ScriptedHostServices.h"

#include <stdexcept>

#include "platform/data/DataSet.h"
#include "platform/data/DataSource.h"

namespace hlv {

namespace {

// One log line per event: a line break inside a text is written as "\n".
std::string OneLine(const std::string& text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
        if (text[i] == '\n' || text[i] == '\r') out += "\\n";
        else out += text[i];
    }
    return out;
}

}  // namespace

void ScriptedHostServices::QueueAnswer(int answer) {
    if (answer != mrYes && answer != mrNo && answer != mrCancel)
        throw std::invalid_argument("A scripted answer must be Yes (6), No (7) or Cancel (2), got " +
                                    std::to_string(answer));
    answers_.push_back(answer);
}

void ScriptedHostServices::QueuePick(int rowIndex) {
    if (rowIndex < 0) throw std::invalid_argument("A scripted pick needs a row position from 0");
    pickChoices_.push_back(PickChoice{rowIndex, {}, {}});
}

void ScriptedHostServices::QueuePickWhere(const std::string& fieldName, const std::string& text) {
    if (fieldName.empty()) throw std::invalid_argument("A scripted pick by field needs a field name");
    pickChoices_.push_back(PickChoice{std::nullopt, fieldName, text});
}

void ScriptedHostServices::QueuePickNone() { pickChoices_.push_back(PickChoice{}); }

std::string ScriptedHostServices::Log() const {
    std::string out;
    for (const auto& l : lines_) {
        if (!out.empty()) out += '\n';
        out += l;
    }
    return out;
}

void ScriptedHostServices::ClearLog() {
    lines_.clear();
    errors_.clear();
    questions_.clear();
    picks_.clear();
    busyShows_.clear();
    busyHides_ = 0;
    cacheRefreshes_.clear();
}

void ScriptedHostServices::ShowError(const std::string& text) {
    errors_.push_back(text);
    Record("error: " + OneLine(text));
}

int ScriptedHostServices::Ask(const std::string& text, TAskButtons buttons, int defaultAnswer) {
    const bool threeWay = buttons == TAskButtons::YesNoCancel;
    Question q{text, threeWay ? mrCancel : mrNo, !answers_.empty(), buttons, defaultAnswer};
    if (q.queued) {
        q.answer = answers_.front();
        answers_.pop_front();
    }
    questions_.push_back(q);
    auto name = [](int answer) { return answer == mrYes ? "Yes" : answer == mrNo ? "No" : "Cancel"; };
    std::string kind;
    if (threeWay || defaultAnswer != mrYes)
        kind = std::string(" [") + (threeWay ? "Yes/No/Cancel" : "Yes/No") + ", default " + name(defaultAnswer) + "]";
    Record("question" + kind + ": " + OneLine(text) + " -> " + name(q.answer) + (q.queued ? "" : " (no answer queued)"));
    return q.answer;
}

bool ScriptedHostServices::PickRow(TDataSource& source, const std::string& title) {
    TDataSet* set = source.DataSet();
    const int rows = set && set->Active() ? set->RecordCount() : 0;
    Pick pick{title, rows, std::nullopt, !pickChoices_.empty()};
    PickChoice choice;
    if (pick.queued) {
        choice = pickChoices_.front();
        pickChoices_.pop_front();
    }
    std::string line = "pick: " + OneLine(title) + " (" + std::to_string(rows) + " rows) -> ";

    std::optional<int> row = choice.row;
    if (!choice.field.empty()) {
        for (int i = 0; i < rows && !row; ++i) {
            TDisplayRecord at(*set, i);
            if (set->FieldByName(choice.field).DisplayText() == choice.text) row = i;
        }
        if (!row) {
            picks_.push_back(pick);
            Record(line + "no row with " + choice.field + " \"" + choice.text + "\"");
            throw std::out_of_range("Scripted pick: no row of \"" + title + "\" shows \"" + choice.text + "\" in " +
                                    choice.field);
        }
    } else if (row && *row >= rows) {
        picks_.push_back(pick);
        Record(line + "row " + std::to_string(*row) + " (not in the list)");
        throw std::out_of_range("Scripted pick of row " + std::to_string(*row) + " but \"" + title + "\" has " +
                                std::to_string(rows) + " rows");
    }

    pick.pickedRow = row;
    picks_.push_back(pick);
    if (!row) {
        Record(line + "none" + (pick.queued ? "" : " (no pick queued)"));
        return false;
    }
    Record(line + "row " + std::to_string(*row));
    set->SetRecNo(*row + 1);
    return true;
}

void ScriptedHostServices::ShowBusy(TComponent*, int kind, const std::optional<std::string>& caption) {
    busyShows_.push_back(Busy{kind, caption});
    busyOnScreen_ = true;
    Record("busy: show kind " + std::to_string(kind) + (caption ? " \"" + OneLine(*caption) + "\"" : ""));
}

void ScriptedHostServices::HideBusy() {
    ++busyHides_;
    busyOnScreen_ = false;
    Record("busy: hide");
}

void ScriptedHostServices::SetCursor(THostCursor cursor) {
    cursor_ = cursor;
    Record(std::string("cursor: ") + (cursor == THostCursor::crHourGlass ? "hourglass" : "default"));
}

std::optional<TCredentials> ScriptedHostServices::AskLogin(const TLoginRequest& request) {
    std::string line = "login: " + OneLine(request.server) +
                       (request.problem.empty() ? "" : " (" + OneLine(request.problem) + ")") + " -> ";
    if (logins_.empty()) {
        Record(line + "cancelled (no login queued)");
        return std::nullopt;
    }
    TCredentials c = std::move(logins_.front());
    logins_.pop_front();
    Record(line + OneLine(c.user));
    return c;
}

void ScriptedHostServices::RefreshLocalCache(const std::vector<std::string>& tableNames) {
    cacheRefreshes_.push_back(tableNames);
    std::string names;
    for (const auto& n : tableNames) names += (names.empty() ? "" : ", ") + n;
    Record("cache: " + names);
}

}  // namespace hlv
