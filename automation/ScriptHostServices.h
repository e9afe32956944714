#pragma once
// The host services of hlv-script: everything the host library shows to the
// user becomes a transcript line, and the user's answers to questions and
// lookup dialogs come from queues that the script fills in advance.

#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "automation/Transcript.h"
#include "platform/hostlib/HostServices.h"

namespace hlv::script {

class TScriptHostServices : public IHostServices {
public:
    explicit TScriptHostServices(TTranscript& transcript) : transcript_(transcript) {}

    // `answer yes|no|cancel`: the answer (mrYes, mrNo, mrCancel) to the next
    // question. Cancel answers only a question that offers it: given to a
    // Yes/No question it is taken as No.
    void QueueAnswer(int answer) { answers_.push_back(answer); }
    // `pick N` (1-based, as listed) or `pick none` (nullopt): the choice in
    // the next lookup dialog.
    void QueuePick(std::optional<int> row) { picks_.push_back(row); }
    std::size_t PendingAnswers() const { return answers_.size(); }
    std::size_t PendingPicks() const { return picks_.size(); }

    void SetConfiguration(THostConfig config) { config_ = std::move(config); }
    // --user and its password: the answer to the server's first login
    // question. A refused login is not tried again with the same password.
    void SetLogin(std::optional<TCredentials> login) { login_ = std::move(login); }
    // With --trace busy: "busy KIND ["CAPTION"]" and "unbusy" lines.
    void SetTraceBusy(bool on) { traceBusy_ = on; }
    // The script line being played, for the error of a pick that names no row.
    void SetCurrentLine(int line) { currentLine_ = line; }

    // IHostServices
    void ShowError(const std::string& text) override;
    int Ask(const std::string& text, TAskButtons buttons, int defaultAnswer) override;
    // A queued row beyond the list is a script error (EScriptError), raised
    // after the pick line is written.
    bool PickRow(TDataSource& source, const std::string& title) override;
    void ShowBusy(TComponent* window, int kind, const std::optional<std::string>& caption) override;
    void HideBusy() override;
    void SetCursor(THostCursor) override {}
    THostConfig Configuration() override { return config_; }
    void RefreshLocalCache(const std::vector<std::string>& tableNames) override;
    std::optional<TCredentials> AskLogin(const TLoginRequest& request) override {
        if (!request.problem.empty()) return std::nullopt;
        return login_;
    }

private:
    TTranscript& transcript_;
    std::deque<int> answers_;
    std::deque<std::optional<int>> picks_;
    THostConfig config_;
    std::optional<TCredentials> login_;
    bool traceBusy_ = false;
    int currentLine_ = 0;
};

}  // namespace hlv::script
