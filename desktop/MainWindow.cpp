#include "desktop/MainWindow.h"

#include <QAction>
#include <QCloseEvent>
#include <QLabel>
#include <QMdiArea>
#include <QMenuBar>
#include <QMessageBox>
#include <QStatusBar>
#include <QGuiApplication>
#include <QScreen>

#include "desktop/FormView.h"
#include "desktop/HelpWindow.h"
#include "desktop/RememberedState.h"
#include "desktop/StatusLine.h"
#include "desktop/MenuBridge.h"
#include "desktop/CfopTableWindow.h"
#include "desktop/NfeImport.h"
#include "desktop/ReportWindow.h"
#include "desktop/ScreenModule.h"
#include "desktop/ScreenWindow.h"
#include "platform/hostlib/HostServices.h"
#include "platform/hosting/ModuleInterface.h"
#include "platform/ui/Application.h"
#include "platform/ui/Form.h"
#include "platform/ui/Spin.h"
#include "platform/ui/StdCtrls.h"

namespace hlv::desktop {

namespace {
const char* kScreenTitle = "Cálculo Receita Bruta (Simples Nacional)";
}

TMainWindow::TMainWindow(TMainWindowOptions options, QWidget* parent)
    : QMainWindow(parent),
      options_(std::move(options)),
      mdi_(new QMdiArea(this)),
      mainForm_(std::make_unique<TForm>(nullptr, "frmPrincipal")),
      module_(std::make_unique<TScreenModule>()) {
    setObjectName("mainWindow");
    setWindowTitle(QString::fromUtf8("Sistema Fiscal"));
    mainForm_->SetFormStyle(fsMDIForm);
    mainForm_->SetCaption("Sistema Fiscal");
    // The screens are forms of the host application: they are owned by,
    // and shown over, this window.
    Application().SetMainForm(mainForm_.get());

    mdi_->setObjectName("mdiArea");
    mdi_->setBackground(QColor(128, 128, 128));
    setCentralWidget(mdi_);
    BuildMenus();

    // A screen larger than the area scrolls instead of being cut off.
    mdi_->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    mdi_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);

    statusLine_ = new TStatusLine(*statusBar());
    statusLine_->SetServer(QString::fromStdString(options_.serverDescription));
    statusLine_->SetUser(QString::fromStdString(options_.user));
    resize(1180, 740);
}

void TMainWindow::PlaceAtStart() {
    if (options_.restore && TRememberedState(QString::fromStdString(options_.statePath)).RestoreMainWindow(*this)) return;
    // The first start: as large as planned, but never larger than the
    // screen, so the window and its status bar are seen whole.
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect avail = screen->availableGeometry();
        resize(std::min(width(), avail.width() - 40), std::min(height(), avail.height() - 60));
        move(avail.topLeft() + QPoint(std::max(0, (avail.width() - width()) / 2), std::max(0, (avail.height() - height()) / 2)));
    }
}

QString TMainWindow::AboutText() const {
    QString module = QString::fromUtf8("não carregado (abre com Fiscal › %1)").arg(QString::fromUtf8(kScreenTitle));
    if (module_->Loaded())
        module = QString("PKG_HLV30512 %1, interface %2").arg(HLV_VERSION).arg(kModuleInterfaceVersion);
    const QString server = options_.serverAddress.empty() ? QString::fromStdString(options_.serverDescription)
                                                          : QString::fromStdString(options_.serverAddress);
    return QString::fromUtf8("Sistema Fiscal\n%1\n\nVersão %2\nServidor de aplicação: %3\nMódulo da tela: %4")
        .arg(QString::fromUtf8(kScreenTitle), HLV_VERSION, server, module);
}

void TMainWindow::ShowHelp() {
    if (!help_) help_ = new THelpWindow(this);
    help_->show();
    help_->raise();
    help_->activateWindow();
}

TMainWindow::~TMainWindow() {
    menus_.reset();
    module_->Finalize();
    if (Application().MainForm() == mainForm_.get()) Application().SetMainForm(nullptr);
    mainForm_.reset();
}

void TMainWindow::BuildMenus() {
    QMenu* file = menuBar()->addMenu(QString::fromUtf8("&Arquivo"));
    QAction* quit = file->addAction(QString::fromUtf8("&Sair"));
    quit->setObjectName("quitAction");
    quit->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
    connect(quit, &QAction::triggered, this, &QWidget::close);

    QMenu* fiscal = menuBar()->addMenu(QString::fromUtf8("&Fiscal"));
    openScreen_ = fiscal->addAction(QString::fromUtf8(kScreenTitle));
    openScreen_->setObjectName("openScreenAction");
    connect(openScreen_, &QAction::triggered, this, [this] { OpenScreen(); });
    importNfe_ = fiscal->addAction(QString::fromUtf8(kImportNfeMenu));
    importNfe_->setObjectName("importNfeAction");
    connect(importNfe_, &QAction::triggered, this, [this] { TNfeImport(this).Run(); });
    cfopTable_ = fiscal->addAction(QString::fromUtf8(kCfopTableMenu));
    cfopTable_->setObjectName("cfopTableAction");
    connect(cfopTable_, &QAction::triggered, this, [this] { OpenCfopTable(); });

    QMenu* reports = menuBar()->addMenu(QString::fromUtf8("&Relatórios"));
    openReport_ = reports->addAction(QString::fromUtf8("Receita Bruta e RBT12..."));
    openReport_->setObjectName("openReportAction");
    connect(openReport_, &QAction::triggered, this, [this] { OpenReport(); });

    QMenu* window = menuBar()->addMenu(QString::fromUtf8("&Janela"));
    windowMenu_ = window->menuAction();
    connect(window->addAction(QString::fromUtf8("&Cascata")), &QAction::triggered, mdi_, &QMdiArea::cascadeSubWindows);
    connect(window->addAction(QString::fromUtf8("&Lado a lado")), &QAction::triggered, mdi_, &QMdiArea::tileSubWindows);

    QMenu* help = menuBar()->addMenu(QString::fromUtf8("Aj&uda"));
    helpAction_ = help->addAction(QString::fromUtf8("&Guia do usuário"));
    helpAction_->setObjectName("helpAction");
    helpAction_->setShortcut(QKeySequence(Qt::Key_F1));
    helpAction_->setShortcutContext(Qt::ApplicationShortcut);
    connect(helpAction_, &QAction::triggered, this, [this] { ShowHelp(); });
    aboutAction_ = help->addAction(QString::fromUtf8("&Sobre"));
    aboutAction_->setObjectName("aboutAction");
    connect(aboutAction_, &QAction::triggered, this,
            [this] { QMessageBox::about(this, QString::fromUtf8("Sobre"), AboutText()); });
}

TScreenWindow* TMainWindow::OpenScreen() {
    if (!module_->Loaded()) {
        const std::string path = options_.modulePath.empty() ? TScreenModule::Find() : options_.modulePath;
        try {
            if (path.empty()) throw EModuleError("PKG_HLV30512.so não foi encontrado junto ao programa");
            module_->Load(path);
        } catch (const std::exception& e) {
            HostServices().ShowError(std::string("Não foi possível carregar o módulo da tela: ") + e.what());
            return nullptr;
        }
    }
    Application().Dispatch([this] { module_->IniProc(); });
    TForm* screen = module_->Screen();
    if (!screen) return nullptr;

    if (!screenWindow_ || screenWindow_->Form() != screen) {
        auto* w = new TScreenWindow(*screen);
        mdi_->addSubWindow(w);
        w->OnClosed = [this, w] { ScreenClosed(w); };
        screenWindow_ = w;
        menus_ = std::make_unique<TMenuBridge>(w->View(), *menuBar(), windowMenu_);
        w->View().OnMenuChanged = [this](TMenuItem* item, std::string_view property) {
            if (menus_) menus_->ItemChanged(item, property);
        };
        const TRememberedState memory(QString::fromStdString(options_.statePath));
        w->OnHiding = [memory, w](TForm& form) { memory.SaveScreen(form, *w); };
        w->ShowFirstTime(mdi_->viewport()->size());
        statusLine_->Watch(screen);
        if (options_.restore) memory.RestoreScreen(*w);
    }
    screenWindow_->BringToFront();
    return screenWindow_.data();
}

TReportWindow* TMainWindow::OpenReport() {
    // What the screen's header shows, when the screen is open.
    TReportChoice choice;
    if (TForm* screen = screenWindow_ ? screenWindow_->Form() : nullptr) {
        if (auto* e = dynamic_cast<TCustomEdit*>(screen->FindComponent("medEmpresa"))) choice.company = QString::fromStdString(e->Text()).trimmed();
        if (auto* e = dynamic_cast<TCustomEdit*>(screen->FindComponent("medTabelaSN"))) choice.table = QString::fromStdString(e->Text()).trimmed();
        if (auto* y = dynamic_cast<TSpinEdit*>(screen->FindComponent("spinAno"))) choice.year = y->Value();
    }
    auto* w = new TReportWindow(choice);
    mdi_->addSubWindow(w);
    w->show();
    mdi_->setActiveSubWindow(w);
    if (!choice.company.isEmpty() && !choice.table.isEmpty()) w->Generate();
    return w;
}

TCfopTableWindow* TMainWindow::OpenCfopTable() {
    QString company;
    if (TForm* screen = screenWindow_ ? screenWindow_->Form() : nullptr)
        if (auto* e = dynamic_cast<TCustomEdit*>(screen->FindComponent("medEmpresa")))
            company = QString::fromStdString(e->Text()).trimmed();
    auto* w = new TCfopTableWindow(company);
    mdi_->addSubWindow(w);
    w->show();
    mdi_->setActiveSubWindow(w);
    if (!company.isEmpty()) w->Load();
    return w;
}

void TMainWindow::ScreenClosed(TScreenWindow* window) {
    // The menus belong to the current screen's window; a window closed
    // after a new screen was opened leaves them alone.
    if (screenWindow_.data() == window) {
        menus_.reset();
        statusLine_->Watch(nullptr);
    }
}

bool TMainWindow::CloseScreens() {
    if (screenWindow_ && screenWindow_->Form()) {
        TForm* form = screenWindow_->Form();
        screenWindow_->View().Act([form] { form->Close(); });
        // A screen whose close rules kept it open stays, and so does this window.
        if (module_->Screen() && module_->Screen()->Visible()) return false;
    }
    menus_.reset();
    module_->Finalize();
    return true;
}

void TMainWindow::closeEvent(QCloseEvent* event) {
    if (CloseScreens()) {
        TRememberedState(QString::fromStdString(options_.statePath)).SaveMainWindow(*this);
        event->accept();
    } else {
        event->ignore();
    }
}

}  // namespace hlv::desktop
