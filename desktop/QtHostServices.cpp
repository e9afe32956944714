#include "desktop/QtHostServices.h"

#include <QApplication>
#include <QGuiApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QSettings>

#include "desktop/BusyIndicator.h"
#include "desktop/LoginDialog.h"
#include "desktop/LookupDialog.h"
#include "platform/data/DataSet.h"
#include "platform/data/DataSource.h"

namespace hlv::desktop {

class TQtHostServices::TModal {
public:
    explicit TModal(TQtHostServices& host) : host_(host), busyWasShown_(host.busy_ && host.busy_->isVisible()) {
        if (busyWasShown_) host_.busy_->hide();
        QGuiApplication::setOverrideCursor(Qt::ArrowCursor);
    }
    ~TModal() {
        QGuiApplication::restoreOverrideCursor();
        if (busyWasShown_ && host_.busy_) host_.busy_->show();
    }
    TModal(const TModal&) = delete;
    TModal& operator=(const TModal&) = delete;

private:
    TQtHostServices& host_;
    bool busyWasShown_;
};

TQtHostServices::TQtHostServices(THostConfig config) : config_(std::move(config)) {}

TQtHostServices::~TQtHostServices() {
    if (hourGlass_) QGuiApplication::restoreOverrideCursor();
    if (busy_ && !busy_->parent()) delete busy_.data();
}

void TQtHostServices::SetMainWindow(QWidget* mainWindow) {
    if (busy_ && !busy_->parent()) delete busy_.data();
    else if (busy_) busy_->hide();
    busy_ = nullptr;
    mainWindow_ = mainWindow;
}

TBusyIndicator& TQtHostServices::Busy() {
    if (!busy_) busy_ = new TBusyIndicator(mainWindow_.data());
    return *busy_;
}

QString TQtHostServices::BoxText(const std::string& text) {
    QString s = QString::fromStdString(text);
    s.replace("\r\n", "\n");
    return s;
}

QWidget* TQtHostServices::DialogParent() const {
    if (QWidget* active = QApplication::activeWindow()) return active;
    return mainWindow_.data();
}

namespace {
const char* const kUserKey = "login/user";
}  // namespace

QString TQtHostServices::RememberedUser() const {
    if (userFile_.isEmpty()) return {};
    return QSettings(userFile_, QSettings::IniFormat).value(kUserKey).toString();
}

std::optional<TCredentials> TQtHostServices::AskLogin(const TLoginRequest& request) {
    if (responder_) return responder_->Login(request);
    TModal modal(*this);
    const QString user = request.user.empty() ? RememberedUser() : QString::fromStdString(request.user);
    TLoginDialog dialog(QString::fromStdString(request.server), user, QString::fromStdString(request.problem),
                        DialogParent());
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    return TCredentials{dialog.User().toStdString(), dialog.Password().toStdString()};
}

void TQtHostServices::LoginAccepted(const std::string&, const std::string& user) {
    // Only a login the server took is remembered and shown: a mistyped name
    // is neither offered at the next start nor named as the user in the
    // status bar.
    const QString name = QString::fromStdString(user);
    if (!userFile_.isEmpty()) {
        QSettings settings(userFile_, QSettings::IniFormat);
        settings.setValue(kUserKey, name);
    }
    if (OnUserGiven) OnUserGiven(name);
}

void TQtHostServices::ShowError(const std::string& text) {
    errors_.push_back(text);
    if (responder_) {
        responder_->Error(text);
        return;
    }
    TModal modal(*this);
    QMessageBox box(QMessageBox::Critical, QString::fromUtf8("Erro"), BoxText(text), QMessageBox::Ok, DialogParent());
    box.setObjectName("errorBox");
    box.button(QMessageBox::Ok)->setText("OK");
    box.exec();
}

int TQtHostServices::Ask(const std::string& text, TAskButtons buttons, int defaultAnswer) {
    questions_.push_back(text);
    const bool threeWay = buttons == TAskButtons::YesNoCancel;
    if (responder_) {
        const int answer = responder_->Question(text, buttons, defaultAnswer);
        if (answer == mrYes || answer == mrNo || (threeWay && answer == mrCancel)) return answer;
        return threeWay ? mrCancel : mrNo;
    }
    TModal modal(*this);
    QMessageBox box(QMessageBox::Question, QString::fromUtf8("Confirmação"), BoxText(text), QMessageBox::NoButton,
                    DialogParent());
    box.setObjectName("questionBox");
    QPushButton* yes = box.addButton(QString::fromUtf8("&Sim"), QMessageBox::YesRole);
    QPushButton* no = box.addButton(QString::fromUtf8("&Não"), QMessageBox::NoRole);
    QPushButton* cancel = threeWay ? box.addButton(QString::fromUtf8("&Cancelar"), QMessageBox::RejectRole) : nullptr;
    yes->setObjectName("yesButton");
    no->setObjectName("noButton");
    if (cancel) cancel->setObjectName("cancelButton");
    box.setDefaultButton(defaultAnswer == mrNo ? no : defaultAnswer == mrCancel && cancel ? cancel : yes);
    // Escape changes nothing: No to a question, Cancel where it is offered.
    box.setEscapeButton(cancel ? cancel : no);
    box.exec();
    if (box.clickedButton() == yes) return mrYes;
    if (box.clickedButton() == no) return mrNo;
    return cancel ? mrCancel : mrNo;
}

bool TQtHostServices::PickRow(TDataSource& source, const std::string& title) {
    if (responder_) {
        const auto row = responder_->Pick(source, title);
        TDataSet* set = source.DataSet();
        if (!row || !set || !set->Active() || *row < 0 || *row >= set->RecordCount()) return false;
        set->SetRecNo(*row + 1);
        return true;
    }
    TModal modal(*this);
    return TLookupDialog::Pick(source, title, DialogParent());
}

void TQtHostServices::ShowBusy(TComponent*, int kind, const std::optional<std::string>& caption) {
    Busy().ShowBusy(caption ? QString::fromStdString(*caption) : TBusyIndicator::DefaultCaption(kind));
}

void TQtHostServices::HideBusy() {
    if (busy_) busy_->HideBusy();
}

void TQtHostServices::SetCursor(THostCursor cursor) {
    const bool wanted = cursor == THostCursor::crHourGlass;
    if (wanted == hourGlass_) return;
    hourGlass_ = wanted;
    if (wanted) QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    else QGuiApplication::restoreOverrideCursor();
}

// This host keeps no copy of the server's tables, so there is nothing to
// refresh.
void TQtHostServices::RefreshLocalCache(const std::vector<std::string>&) {}

}  // namespace hlv::desktop
