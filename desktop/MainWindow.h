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

#include "desktop/HelpWindow.h"
#include <QPointer>
#include <memory>
#include <string>
#include <utility>

class QAction;
class QMdiArea;
class QMenu;

namespace hlv {
class TForm;
}

namespace hlv::desktop {

class TMenuBridge;
class TStatusLine;
class THelpWindow;
class TQtHostServices;
class TScreenModule;
class TScreenWindow;
class TReportWindow;
class TCfopTableWindow;

struct TMainWindowOptions {
    std::string modulePath;         // empty: TScreenModule::Find()
    std::string serverDescription;  // shown in the status line
    std::string serverAddress;      // HOST:PORT, for Ajuda > Sobre
    std::string user;               // the user logged in, shown in the status line
    // The file of what is remembered (RememberedState.h); empty: nothing.
    std::string statePath;
    // Restore what was remembered (false: start clean, still remember).
    bool restore = true;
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
    QAction* HelpAction() const { return helpAction_; }
    QAction* AboutAction() const { return aboutAction_; }
    TStatusLine& StatusLine() const { return *statusLine_; }
    // The help window once F1 opened it, else null.
    THelpWindow* HelpWindow() const { return help_.data(); }
    // The text Ajuda > Sobre shows.
    QString AboutText() const;
    // The server Ajuda > Sobre names from now on (the embedded server moved
    // to another port, or stopped).
    void SetServerAddress(std::string address) { options_.serverAddress = std::move(address); }
    // Restores the window's remembered place and size (when asked and
    // remembered); otherwise a size that fits the screen it opens on.
    void PlaceAtStart();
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

    // "Fiscal › Tabela de CFOP e filiais...": opens the window of the
    // import's tables, showing the screen's company when the screen is open.
    TCfopTableWindow* OpenCfopTable();
    QAction* CfopTableAction() const { return cfopTable_; }

    // Closes the screens (their close rules may refuse: false) and frees
    // them with the module's finalization.
    bool CloseScreens();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void BuildMenus();
    void ShowHelp();
    void ScreenClosed(TScreenWindow* window);

    TMainWindowOptions options_;
    QMdiArea* mdi_;
    QAction* openScreen_ = nullptr;
    QAction* openReport_ = nullptr;
    QAction* importNfe_ = nullptr;
    QAction* cfopTable_ = nullptr;
    QAction* windowMenu_ = nullptr;
    QAction* helpAction_ = nullptr;
    QAction* aboutAction_ = nullptr;
    TStatusLine* statusLine_ = nullptr;
    QPointer<THelpWindow> help_;
    std::unique_ptr<TForm> mainForm_;
    std::unique_ptr<TScreenModule> module_;
    QPointer<TScreenWindow> screenWindow_;
    std::unique_ptr<TMenuBridge> menus_;
};

}  // namespace hlv::desktop
