#pragma once
// The login dialog: the application server wants to know who the user is.
// The user name is offered (the last one used, remembered by the host); the
// password is typed each time and never kept.

#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;

namespace hlv::desktop {

class TLoginDialog : public QDialog {
public:
    // server: "HOST:PORT"; problem: why it asks again, empty the first time.
    TLoginDialog(const QString& server, const QString& user, const QString& problem, QWidget* parent = nullptr);

    QString User() const;
    QString Password() const;

private:
    void UpdateOk();

    QLineEdit* user_;
    QLineEdit* password_;
    QPushButton* ok_;
};

}  // namespace hlv::desktop
