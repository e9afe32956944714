#pragma once
// The desktop's main window: an MDI area for the screens, the host's menus
// (the screen's own menus join them while it is the current screen), and a
// status line with the application server in use.
//
// "Cálculo Receita Bruta (Simples Nacional)" loads PKG_HLV30512 (once) and
// calls its IniProc: the first call creates the screen and a window for it;
// a later call brings the same screen to the front in normal state; after
// the screen was closed the next call creates a new one.

#include <QMainWindow>
#include <QPointer>
#include <memory>
#include <string>

class QAction;
class QMdiArea;
class QMenu;

namespace hlv {
class TForm;
}

namespace hlv::desktop {

class TMenuBridge;
class TQtHostServices;
class TScreenModule;
class TScreenWindow;
class TReportWindow;

struct TMainWindowOptions {
    std::string modulePath;         // empty: TScreenModule::Find()
    std::string serverDescription;  // shown in the status line
};

class TMainWindow : public QMainWindow {
public:
    explicit TMainWindow(TMainWindowOptions options, QWidget* parent = nullptr);
    ~TMainWindow() override;

    // The menu command that opens the screen. Returns the screen's window,
    // or null when it could not be opened (the reason was shown).
    TScreenWindow* OpenScreen();
    // The screen's window now, or null.
    TScreenWindow* ScreenWindow() const { return screenWindow_.data(); }
    QMdiArea* MdiArea() const { return mdi_; }
    QAction* OpenScreenAction() const { return openScreen_; }
    // "Importar notas fiscais (NF-e)..." (desktop/NfeImport.h).
    QAction* ImportNfeAction() const { return importNfe_; }
    TMenuBridge* ScreenMenus() const { return menus_.get(); }
    // The model's main window, which owns the screens.
    TForm& MainForm() const { return *mainForm_; }

    // "Relatórios › Receita Bruta e RBT12...": opens the report window with
    // the company, table and year the screen shows (when it is open), and
    // fetches the report when both are there.
    TReportWindow* OpenReport();
    QAction* OpenReportAction() const { return openReport_; }

    // Closes the screens (their close rules may refuse: false) and frees
    // them with the module's finalization.
    bool CloseScreens();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void BuildMenus();
    void ScreenClosed(TScreenWindow* window);

    TMainWindowOptions options_;
    QMdiArea* mdi_;
    QAction* openScreen_ = nullptr;
    QAction* openReport_ = nullptr;
    QAction* importNfe_ = nullptr;
    QAction* windowMenu_ = nullptr;
    std::unique_ptr<TForm> mainForm_;
    std::unique_ptr<TScreenModule> module_;
    QPointer<TScreenWindow> screenWindow_;
    std::unique_ptr<TMenuBridge> menus_;
};

}  // namespace hlv::desktop
