#include "desktop/MainWindow.h"

#include <QAction>
#include <QCloseEvent>
#include <QLabel>
#include <QMdiArea>
#include <QMenuBar>
#include <QMessageBox>
#include <QStatusBar>

#include "desktop/FormView.h"
#include "desktop/MenuBridge.h"
#include "desktop/NfeImport.h"
#include "desktop/ReportWindow.h"
#include "desktop/ScreenModule.h"
#include "desktop/ScreenWindow.h"
#include "platform/hostlib/HostServices.h"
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

    auto* server = new QLabel(QString::fromStdString(options_.serverDescription), this);
    server->setObjectName("serverLabel");
    statusBar()->addPermanentWidget(server);
    resize(1180, 740);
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
    connect(quit, &QAction::triggered, this, &QWidget::close);

    QMenu* fiscal = menuBar()->addMenu(QString::fromUtf8("&Fiscal"));
    openScreen_ = fiscal->addAction(QString::fromUtf8(kScreenTitle));
    openScreen_->setObjectName("openScreenAction");
    connect(openScreen_, &QAction::triggered, this, [this] { OpenScreen(); });
    importNfe_ = fiscal->addAction(QString::fromUtf8(kImportNfeMenu));
    importNfe_->setObjectName("importNfeAction");
    connect(importNfe_, &QAction::triggered, this, [this] { TNfeImport(this).Run(); });

    QMenu* reports = menuBar()->addMenu(QString::fromUtf8("&Relatórios"));
    openReport_ = reports->addAction(QString::fromUtf8("Receita Bruta e RBT12..."));
    openReport_->setObjectName("openReportAction");
    connect(openReport_, &QAction::triggered, this, [this] { OpenReport(); });

    QMenu* window = menuBar()->addMenu(QString::fromUtf8("&Janela"));
    windowMenu_ = window->menuAction();
    connect(window->addAction(QString::fromUtf8("&Cascata")), &QAction::triggered, mdi_, &QMdiArea::cascadeSubWindows);
    connect(window->addAction(QString::fromUtf8("&Lado a lado")), &QAction::triggered, mdi_, &QMdiArea::tileSubWindows);

    QMenu* help = menuBar()->addMenu(QString::fromUtf8("Aj&uda"));
    connect(help->addAction(QString::fromUtf8("&Sobre")), &QAction::triggered, this, [this] {
        QMessageBox::about(this, QString::fromUtf8("Sobre"),
                           QString::fromUtf8("Sistema Fiscal — hlv-desktop %1\n%2\n\nMódulo: %3")
                               .arg(HLV_VERSION, QString::fromUtf8(kScreenTitle),
                                    QString::fromStdString(module_->Loaded() ? module_->Path() : "não carregado")));
    });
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
        w->ShowFirstTime(mdi_->viewport()->size());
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

void TMainWindow::ScreenClosed(TScreenWindow* window) {
    // The menus belong to the current screen's window; a window closed
    // after a new screen was opened leaves them alone.
    if (screenWindow_.data() == window) menus_.reset();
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
    if (CloseScreens()) event->accept();
    else event->ignore();
}

}  // namespace hlv::desktop
