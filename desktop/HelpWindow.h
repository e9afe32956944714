#pragma once
// Ajuda › Guia do usuário (F1): the user guide (docs/user-guide.md, built
// into the program as a resource) in a window of its own beside the main
// window, left open while the user works.

#include <QDialog>

class QTextBrowser;

namespace hlv::desktop {

class THelpWindow : public QDialog {
public:
    explicit THelpWindow(QWidget* parent = nullptr);
    QTextBrowser* Browser() const { return browser_; }
    // The guide's text as built into the program (Markdown).
    static QString GuideText();

private:
    QTextBrowser* browser_;
};

}  // namespace hlv::desktop
