#include "desktop/HelpWindow.h"

#include <QFile>
#include <QTextBrowser>
#include <QVBoxLayout>

// The guide is a resource of a static library: it is registered by hand,
// from outside any namespace, as Qt asks.
static void RegisterHelpResource() { Q_INIT_RESOURCE(help); }

namespace hlv::desktop {

QString THelpWindow::GuideText() {
    RegisterHelpResource();
    QFile f(":/help/user-guide.md");
    if (!f.open(QIODevice::ReadOnly)) return QString::fromUtf8("O guia do usuário não está disponível nesta instalação.");
    return QString::fromUtf8(f.readAll());
}

THelpWindow::THelpWindow(QWidget* parent) : QDialog(parent), browser_(new QTextBrowser(this)) {
    setObjectName("helpWindow");
    setWindowTitle(QString::fromUtf8("Guia do usuário — Cálculo Receita Bruta (Simples Nacional)"));
    setModal(false);
    browser_->setObjectName("helpBrowser");
    browser_->setOpenExternalLinks(false);
    browser_->setMarkdown(GuideText());
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(browser_);
    resize(640, 560);
}

}  // namespace hlv::desktop
