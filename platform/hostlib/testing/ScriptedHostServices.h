#pragma once
// A host for tests and scripted sessions: it records everything the library
// shows, in order, and answers questions and picks from queues filled in
// advance. A question with no queued answer gets its safe answer (No for a
// Yes/No question, Cancel for a Yes/No/Cancel one), a pick with no queued
// choice picks nothing; both are recorded as such.

#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "platform/hostlib/HostServices.h"

namespace hlv {

class ScriptedHostServices : public IHostServices {
public:
    struct Question {
        std::string text;
        int answer = mrNo;
        bool queued = false;  // false when no answer was queued and the safe answer was assumed
        TAskButtons buttons = TAskButtons::YesNo;
        int defaultAnswer = mrYes;
    };
    struct Pick {
        std::string title;
        int rowCount = 0;
        std::optional<int> pickedRow;  // 0-based, in the set's current order
        bool queued = false;
    };
    struct Busy {
        int kind = 0;
        std::optional<std::string> caption;
    };

    // Answers, taken in order by the next questions.
    void QueueAnswer(int answer);  // mrYes, mrNo or mrCancel; anything else throws std::invalid_argument
    void QueueYes() { QueueAnswer(mrYes); }
    void QueueNo() { QueueAnswer(mrNo); }
    void QueueCancel() { QueueAnswer(mrCancel); }
    // Choices, taken in order by the next picks: a row by its 0-based position
    // in the set's current order, the first row whose field shows that text,
    // or no row (the user closed the list). A choice that names no row of the
    // list throws std::out_of_range when the pick happens, after recording it.
    void QueuePick(int rowIndex);
    void QueuePickWhere(const std::string& fieldName, const std::string& text);
    void QueuePickNone();

    void SetConfiguration(THostConfig config) { config_ = std::move(config); }
    // Answers to the login question, taken in order; with none queued the
    // user gives up.
    void QueueLogin(TCredentials credentials) { logins_.push_back(std::move(credentials)); }

    // What was shown, in order, one line per event:
    //   error: <text>                      question: <text> -> Yes | No | Cancel [(no answer queued)]
    //   (a question other than Yes/No with Yes the default: "question [Yes/No/Cancel, default No]: ...")
    //   pick: <title> (<n> rows) -> row <k> | none [(no pick queued)]
    //   busy: show kind <k> ["<caption>"]  busy: hide
    //   cursor: hourglass | default        cache: <name>, <name>
    //   login: <server> [(<problem>)] -> <user> | cancelled [(no login queued)]   (never the password)
    // Line breaks inside a text are written as "\n".
    const std::vector<std::string>& Lines() const { return lines_; }
    std::string Log() const;  // the lines joined by '\n'
    const std::vector<std::string>& Errors() const { return errors_; }
    const std::vector<Question>& Questions() const { return questions_; }
    const std::vector<Pick>& Picks() const { return picks_; }
    const std::vector<Busy>& BusyShows() const { return busyShows_; }
    int BusyHides() const { return busyHides_; }
    bool BusyOnScreen() const { return busyOnScreen_; }
    THostCursor Cursor() const { return cursor_; }
    const std::vector<std::vector<std::string>>& CacheRefreshes() const { return cacheRefreshes_; }
    // Queued answers and choices not used yet.
    std::size_t PendingAnswers() const { return answers_.size(); }
    std::size_t PendingPicks() const { return pickChoices_.size(); }
    // Forgets what was recorded (the queues are kept).
    void ClearLog();

    // IHostServices
    void ShowError(const std::string& text) override;
    int Ask(const std::string& text, TAskButtons buttons, int defaultAnswer) override;
    bool PickRow(TDataSource& source, const std::string& title) override;
    void ShowBusy(TComponent* window, int kind, const std::optional<std::string>& caption) override;
    void HideBusy() override;
    void SetCursor(THostCursor cursor) override;
    THostConfig Configuration() override { return config_; }
    void RefreshLocalCache(const std::vector<std::string>& tableNames) override;
    std::optional<TCredentials> AskLogin(const TLoginRequest& request) override;

private:
    struct PickChoice {
        std::optional<int> row;  // by position
        std::string field, text; // by a field's text, when field is not empty
    };

    void Record(std::string line) { lines_.push_back(std::move(line)); }

    std::deque<int> answers_;
    std::deque<TCredentials> logins_;
    std::deque<PickChoice> pickChoices_;
    THostConfig config_;
    std::vector<std::string> lines_;
    std::vector<std::string> errors_;
    std::vector<Question> questions_;
    std::vector<Pick> picks_;
    std::vector<Busy> busyShows_;
    int busyHides_ = 0;
    bool busyOnScreen_ = false;
    THostCursor cursor_ = THostCursor::crDefault;
    std::vector<std::vector<std::string>> cacheRefreshes_;
};

}  // namespace hlv
