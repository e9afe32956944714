#include "desktop/LoginDialog.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace hlv::desktop {

TLoginDialog::TLoginDialog(const QString& server, const QString& user, const QString& problem, QWidget* parent)
    : QDialog(parent), user_(new QLineEdit(user, this)), password_(new QLineEdit(this)) {
    setObjectName("loginDialog");
    setWindowTitle(tr("Identificação"));
    setModal(true);

    auto* intro = new QLabel(tr("O servidor de aplicação em %1 pede a identificação do usuário.").arg(server), this);
    intro->setWordWrap(true);
    auto* form = new QFormLayout;
    user_->setObjectName("loginUser");
    user_->setMaxLength(64);
    password_->setObjectName("loginPassword");
    password_->setEchoMode(QLineEdit::Password);
    form->addRow(tr("&Usuário:"), user_);
    form->addRow(tr("&Senha:"), password_);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    ok_ = buttons->button(QDialogButtonBox::Ok);
    ok_->setText(tr("Entrar"));
    ok_->setObjectName("loginOk");
    buttons->button(QDialogButtonBox::Cancel)->setText(tr("Cancelar"));
    buttons->button(QDialogButtonBox::Cancel)->setObjectName("loginCancel");
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(intro);
    if (!problem.isEmpty()) {
        auto* why = new QLabel(problem, this);
        why->setObjectName("loginProblem");
        why->setStyleSheet("color: #b00020;");
        layout->addWidget(why);
    }
    layout->addLayout(form);
    layout->addWidget(buttons);

    connect(user_, &QLineEdit::textChanged, this, [this] { UpdateOk(); });
    connect(password_, &QLineEdit::textChanged, this, [this] { UpdateOk(); });
    UpdateOk();
    // The name is usually known already: the password is what is typed.
    if (user.isEmpty()) user_->setFocus();
    else password_->setFocus();
}

QString TLoginDialog::User() const { return user_->text().trimmed(); }
QString TLoginDialog::Password() const { return password_->text(); }

void TLoginDialog::UpdateOk() { ok_->setEnabled(!User().isEmpty() && !password_->text().isEmpty()); }

}  // namespace hlv::desktop
