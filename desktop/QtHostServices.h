#pragma once
// The host library's user-facing services in Qt: error message boxes,
// questions with the buttons "Sim" and "Não" (and "Cancelar" for a three-way
// one; Enter presses the question's default button), the lookup dialog, the
// busy animation over the main window, the mouse cursor, the server's
// address, and the local cache (this host keeps none).
//
// Message boxes and the lookup dialog are modal and real. Tests drive them as
// a user would (find the active modal widget, press its button); a host
// that must not stop for the user (the screenshot run) installs a responder
// that answers in their place.

#include <QPointer>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/hostlib/HostServices.h"

class QWidget;

namespace hlv::desktop {

class TBusyIndicator;

// Answers in place of the user when installed.
class IDialogResponder {
public:
    virtual ~IDialogResponder() = default;
    virtual void Error(const std::string& text) = 0;
    // mrYes, mrNo or (for YesNoCancel) mrCancel.
    virtual int Question(const std::string& text, TAskButtons buttons, int defaultAnswer) = 0;
    // Picks a row of the source's set (0-based) or none.
    virtual std::optional<int> Pick(TDataSource& source, const std::string& title) = 0;
    // Answers the login question; by default the user gives up.
    virtual std::optional<TCredentials> Login(const TLoginRequest&) { return std::nullopt; }
};

class TQtHostServices : public IHostServices {
public:
    explicit TQtHostServices(THostConfig config);
    ~TQtHostServices() override;

    // The window the dialogs and the busy animation belong to (may be null).
    void SetMainWindow(QWidget* mainWindow);

    void SetResponder(IDialogResponder* responder) { responder_ = responder; }
    // The INI file where the user name of the last login is remembered
    // (never the password); empty: nothing is remembered.
    void SetRememberedUserFile(QString path) { userFile_ = std::move(path); }
    // The user name of the last login a server accepted.
    QString RememberedUser() const;
    // Told the user name each time a server accepts the login the dialog
    // gave (the main window's status bar shows it).
    std::function<void(const QString& user)> OnUserGiven;
    void SetConfiguration(THostConfig config) { config_ = std::move(config); }
    // Called each time the server's address is asked for (at every connect),
    // before it is answered: the desktop restarts its embedded server there
    // when it has died and sets the new address.
    std::function<void()> BeforeConnect;
    TBusyIndicator& Busy();
    bool HourGlass() const { return hourGlass_; }
    // Every error shown, in order (also what a responder answered).
    const std::vector<std::string>& ErrorsShown() const { return errors_; }
    const std::vector<std::string>& QuestionsAsked() const { return questions_; }

    // The box texts as the user sees them: the model's CR LF line breaks as
    // line breaks.
    static QString BoxText(const std::string& text);

    void ShowError(const std::string& text) override;
    int Ask(const std::string& text, TAskButtons buttons, int defaultAnswer) override;
    bool PickRow(TDataSource& source, const std::string& title) override;
    void ShowBusy(TComponent* window, int kind, const std::optional<std::string>& caption) override;
    void HideBusy() override;
    void SetCursor(THostCursor cursor) override;
    THostConfig Configuration() override {
        if (BeforeConnect) BeforeConnect();
        return config_;
    }
    void RefreshLocalCache(const std::vector<std::string>& tableNames) override;
    // A real dialog (TLoginDialog) asks for the user and the password.
    std::optional<TCredentials> AskLogin(const TLoginRequest& request) override;
    void LoginAccepted(const std::string& server, const std::string& user) override;

private:
    // While a dialog is up: no busy window over it, the arrow cursor.
    class TModal;
    QWidget* DialogParent() const;

    QPointer<QWidget> mainWindow_;
    THostConfig config_;
    IDialogResponder* responder_ = nullptr;
    // Owned by the main window when there is one, else by this host.
    QPointer<TBusyIndicator> busy_;
    bool hourGlass_ = false;
    std::vector<std::string> errors_;
    std::vector<std::string> questions_;
    QString userFile_;
};

}  // namespace hlv::desktop
