// The real main window over the screen module and an embedded demonstration
// server, driven with keys and mouse clicks as a user drives it.
#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QMdiArea>
#include <QTemporaryDir>
#include <QTest>

#include "desktop/BusyIndicator.h"
#include "desktop/DesktopApp.h"
#include "desktop/EditWidget.h"
#include "desktop/FormView.h"
#include "desktop/GridWidget.h"
#include "desktop/LookupDialog.h"
#include "desktop/MainWindow.h"
#include "desktop/MenuBridge.h"
#include "desktop/PageControlWidget.h"
#include "desktop/Palette.h"
#include "desktop/QtHostServices.h"
#include "desktop/ScreenWindow.h"
#include "platform/data/DataSet.h"
#include "platform/data/FormatSettings.h"
#include "platform/hosting/EmbeddedServer.h"
#include "platform/hostlib/HostButtons.h"
#include "platform/ui/Ui.h"
#include "tests/desktop/DialogDriver.h"

using namespace hlv;
using namespace hlv::desktop;
using hlv::desktop::test::TDialogDriver;

namespace {

// The Qt host, also noting the cursor the screen asks for and the one Qt shows then.
class TCursorNotingHost : public TQtHostServices {
public:
    using TQtHostServices::TQtHostServices;
    void SetCursor(THostCursor cursor) override {
        TQtHostServices::SetCursor(cursor);
        const QCursor* shown = QGuiApplication::overrideCursor();
        seen.push_back({cursor, shown ? shown->shape() : Qt::ArrowCursor});
    }
    std::vector<std::pair<THostCursor, Qt::CursorShape>> seen;
};

}  // namespace

class WindowTest : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> dir_;
    std::unique_ptr<TEmbeddedServer> server_;
    std::unique_ptr<TCursorNotingHost> host_;
    std::unique_ptr<THostServicesScope> scope_;
    TMainWindow* window_ = nullptr;

    TScreenWindow* Open() {
        window_->OpenScreenAction()->trigger();
        return window_->ScreenWindow();
    }
    TFormView& View() { return window_->ScreenWindow()->View(); }
    TForm& Screen() { return *View().Form(); }
    template <class T>
    T& Model(const char* name) {
        auto* c = dynamic_cast<T*>(Screen().FindComponent(name));
        if (!c) qFatal("the screen has no %s", name);
        return *c;
    }
    template <class W = TControlWidget>
    W* Widget(const char* name) {
        auto* w = View().WidgetAs<W>(name);
        if (!w) qFatal("no widget for %s", name);
        return w;
    }
    std::string Focused() { return Screen().ActiveControl() ? Screen().ActiveControl()->Name() : "(none)"; }
    void Keys(const QString& text) { QTest::keyClicks(&View(), text); }
    void Key(Qt::Key key) { QTest::keyClick(&View(), key); }
    void Click(const char* name) { QTest::mouseClick(Widget(name), Qt::LeftButton, {}, Widget(name)->rect().center()); }

    // Company 01 and its table 00001, then out of the header.
    void FillHeader() {
        Keys("1");
        Key(Qt::Key_Tab);
        Keys("1");
        Key(Qt::Key_Tab);
    }

    // The months of 2023 (none in the demonstration data), the months grid focused.
    void GoToTheMonthsOf2023() {
        FillHeader();
        auto* pages = Widget<TPageControlWidget>("pgcPadrao");
        QTest::mouseClick(pages, Qt::LeftButton, {}, pages->TabRect(&Model<TTabSheet>("tshReceita")).center());
        QCOMPARE(Model<TPageControl>("pgcPadrao").ActivePage(), &Model<TTabSheet>("tshReceita"));
        Key(Qt::Key_Tab);
        QCOMPARE(Focused(), std::string("spinAno"));
        Keys("2023");
        Key(Qt::Key_Tab);
        QCOMPARE(Focused(), std::string("dbgReceitaBruta"));
    }

    // A new March 2023 typed into the months grid, ready to confirm.
    void TypeNewMarch() {
        GoToTheMonthsOf2023();
        QCOMPARE(Model<TDBGrid>("dbgReceitaBruta").RowCount(), 0);
        Click("sbtIncluir");
        QCOMPARE(Model<TDBGrid>("dbgReceitaBruta").DataSet()->State(), dsInsert);
        Keys("3");
        Key(Qt::Key_Tab);
        Keys("1000");
        Key(Qt::Key_Tab);
        Keys("200");
        Key(Qt::Key_Tab);
    }

private slots:
    void initTestCase() {
        ApplyDesktopStyle();
        SetFormatLocale("pt_BR");
    }
    void cleanupTestCase() { SetFormatLocale("C"); }

    void init() {
        dir_ = std::make_unique<QTemporaryDir>();
        server_ = std::make_unique<TEmbeddedServer>();
        TEmbeddedServerOptions so;
        so.serverPath = HLV_TEST_SERVER;
        so.arguments = {"--db", dir_->filePath("demo.db").toStdString(), "--demo"};
        so.logFile = dir_->filePath("server.log").toStdString();
        server_->Start(so);
        host_ = std::make_unique<TCursorNotingHost>(THostConfig{server_->Host(), server_->Port()});
        scope_ = std::make_unique<THostServicesScope>(*host_);
        Application().SetShowExceptionHook([this](const std::string& m, std::exception_ptr) { host_->ShowError(m); });
        window_ = new TMainWindow({HLV_TEST_MODULE, "test"});
        host_->SetMainWindow(window_);
        window_->show();
        window_->activateWindow();
        QVERIFY(QTest::qWaitForWindowExposed(window_));
    }

    void cleanup() {
        host_->SetMainWindow(nullptr);
        delete window_;
        window_ = nullptr;
        Application().SetShowExceptionHook(nullptr);
        scope_.reset();
        host_.reset();
        server_->Stop();
        server_.reset();
        dir_.reset();
    }

    void theScreenOpensInItsWindowWithItsMenus() {
        TScreenWindow* w = Open();
        QVERIFY(w);
        // The hourglass while the module created the screen, the arrow after.
        QVERIFY(!host_->seen.empty());
        QCOMPARE(host_->seen.front().first, THostCursor::crHourGlass);
        QCOMPARE(host_->seen.front().second, Qt::WaitCursor);
        QCOMPARE(host_->seen.back().first, THostCursor::crDefault);
        QCOMPARE(QGuiApplication::overrideCursor(), nullptr);
        QCOMPARE(w->windowTitle(), QString::fromUtf8("Cálculo Receita Bruta (Simples Nacional)"));
        QCOMPARE(window_->MdiArea()->activeSubWindow(), w);
        QCOMPARE(Focused(), std::string("medEmpresa"));
        QVERIFY(Widget("medEmpresa")->ModelFocused());
        // The window is the form's size; the bands fill its client area.
        QCOMPARE(w->size(), QSize(555, 638));
        QCOMPARE(Screen().Width(), View().width());
        QCOMPARE(Model<TPanel>("panEmpresa").Width(), View().width());
        QCOMPARE(Widget("panEmpresa")->width(), View().width());
        // The user's resize reaches the model, whose bands follow.
        w->resize(700, 660);
        QTRY_COMPARE(Screen().Width(), View().width());
        QCOMPARE(Screen().Height(), View().height());
        QCOMPARE(Model<TPanel>("panEmpresa").Width(), View().width());
        QCOMPARE(Widget("pgcPadrao")->width(), View().width());
        QCOMPARE(Widget("panNavigator")->geometry().bottom(), View().height() - 1);
        // The screen's menus join the main window's while it is open.
        QVERIFY(window_->ScreenMenus());
        QAction* tipoOper = window_->ScreenMenus()->ActionFor(&Model<TMenuItem>("mnuTipoOper"));
        QVERIFY(tipoOper && tipoOper->isChecked());
        QCOMPARE(tipoOper->text(), QString::fromUtf8("&Tipo de Operação"));
    }

    void leavingTheHeaderFillsBothOperationTypeGrids() {
        Open();
        FillHeader();
        QCOMPARE(Widget<TEditWidget>("edtNMEmpresa")->ShownText(), QString("COMERCIAL SANTOS & FILHOS LTDA"));
        QCOMPARE(Widget<TEditWidget>("medTabelaSN")->ShownText(), QString("00001"));
        QCOMPARE(Model<TDBGrid>("dbgPadrao").RowCount(), 3);
        QCOMPARE(Model<TDBGrid>("dbgDeduzRec").RowCount(), 2);

        // What the grids draw.
        auto texts = [](TGridWidget* g) {
            (void)g->grab();
            QStringList out;
            for (const auto& s : g->LastTexts()) out << s.text;
            return out;
        };
        const QStringList compoe = texts(Widget<TGridWidget>("dbgPadrao"));
        QVERIFY2(compoe.contains("VENDA DE MERCADORIAS"), qPrintable(compoe.join("|")));
        QVERIFY(compoe.contains(QString::fromUtf8("Saída")));
        const QStringList deduz = texts(Widget<TGridWidget>("dbgDeduzRec"));
        QVERIFY2(deduz.contains(QString::fromUtf8("DEVOLUÇÃO DE VENDA")), qPrintable(deduz.join("|")));
        QVERIFY(deduz.contains("Entrada"));
        QCOMPARE(Widget<TGridWidget>("dbgPadrao")->LastTitles(),
                 (QStringList{QString::fromUtf8("Código"), "Nome", QString::fromUtf8("Entrada/Saída")}));

        // The server was called under the busy window, which is gone again.
        QVERIFY(host_->Busy().Shows() > 0);
        QVERIFY(!host_->Busy().isVisible());
        QCOMPARE(QGuiApplication::overrideCursor(), nullptr);
    }

    void anUnknownCompanyIsRefusedAndTheFocusGoesBack() {
        Open();
        TDialogDriver dialogs;
        dialogs.Press("OK");
        Keys("9");
        Key(Qt::Key_Tab);
        QCOMPARE(dialogs.texts, QStringList{QString::fromUtf8("Empresa não cadastrada.")});
        QVERIFY2(dialogs.unexpected.isEmpty(), qPrintable(dialogs.unexpected.join("; ")));
        QCOMPARE(Focused(), std::string("medEmpresa"));
        QVERIFY(Widget("medEmpresa")->ModelFocused());
        QVERIFY(!host_->Busy().isVisible());
    }

    void theLookupButtonPicksACompany() {
        Open();
        TDialogDriver dialogs;
        QString title;
        dialogs.Queue([&](QWidget* w) {
            auto* d = dynamic_cast<TLookupDialog*>(w);
            QVERIFY(d);
            title = d->windowTitle();
            QTest::keyClicks(d->Filter(), "padaria");
            QTest::keyClick(d->Filter(), Qt::Key_Return);
        });
        Click("sbtEmpresa");
        QCOMPARE(title, QString("Empresa"));
        QVERIFY2(dialogs.unexpected.isEmpty(), qPrintable(dialogs.unexpected.join("; ")));
        QCOMPARE(Model<TMaskEdit>("medEmpresa").Text(), std::string("02"));
        QCOMPARE(Widget<TEditWidget>("edtNMEmpresa")->ShownText(), QString("PADARIA E CONFEITARIA BOM SABOR LTDA"));
    }

    void aNewMonthIsSavedAndShowsItsStatusPicture() {
        Open();
        TypeNewMarch();
        TDBGrid& grid = Model<TDBGrid>("dbgReceitaBruta");
        QCOMPARE(grid.CellText(0, 3), std::string("800,00"));  // worked out while typing

        TDialogDriver dialogs;
        dialogs.Press("Sim");
        Click("sbtConfirmar");
        QCOMPARE(dialogs.texts.size(), 1);
        QVERIFY2(dialogs.texts[0].startsWith(QString::fromUtf8("Atenção! Ao confirmar esta operação")),
                 qPrintable(dialogs.texts[0]));
        QVERIFY2(dialogs.unexpected.isEmpty(), qPrintable(dialogs.unexpected.join("; ")));

        QCOMPARE(grid.DataSet()->State(), dsBrowse);
        QCOMPARE(grid.RowCount(), 1);
        QCOMPARE(grid.CellText(0, 0), std::string("3 - Março"));
        QCOMPARE(grid.CellText(0, 1), std::string("1.000,00"));
        QCOMPARE(grid.CellText(0, 2), std::string("200,00"));

        // The calculated mark, drawn by the screen, 8 pixels into the status cell.
        auto* widget = Widget<TGridWidget>("dbgReceitaBruta");
        (void)widget->grab();
        const TBitmap& mark = Model<TImage>("imgCalculado").Picture();
        QCOMPARE(mark.Width(), 16);
        const TRect cell = grid.CellRect(0, 5);
        const QImage& cells = widget->LastCells();
        int differing = 0;
        for (int y = 0; y < std::min(16, cell.Height()); ++y)
            for (int x = 0; x < 16; ++x)
                if (QColor(cells.pixel(cell.Left + 8 + x, cell.Top + y)).rgb() != ToQColor(mark.Pixel(x, y)).rgb())
                    ++differing;
        QCOMPARE(differing, 0);
        bool letterCovered = false;
        for (const auto& s : widget->LastTexts())
            if (s.row == 0 && s.col == 5) letterCovered = s.covered;
        QVERIFY(letterCovered);
    }

    void aQuestionAnsweredNaoLeavesTheRowOpen() {
        Open();
        TypeNewMarch();
        TDialogDriver dialogs;
        dialogs.Press(QString::fromUtf8("Não"));
        Click("sbtConfirmar");
        QCOMPARE(dialogs.texts.size(), 1);
        QVERIFY2(dialogs.unexpected.isEmpty(), qPrintable(dialogs.unexpected.join("; ")));
        TDBGrid& grid = Model<TDBGrid>("dbgReceitaBruta");
        QCOMPARE(grid.DataSet()->State(), dsInsert);
        QCOMPARE(grid.CellText(0, 0), std::string("3 - Março"));
        QVERIFY(Model<TButtonFlat>("sbtConfirmar").Enabled());
        QVERIFY(!Model<TMaskEdit>("medEmpresa").Enabled());  // the header stays closed while the row is open
        QVERIFY(!Widget("medEmpresa")->ModelEnabled());

        // Cancelling asks too; "Não" again keeps the row.
        dialogs.Press(QString::fromUtf8("Não"));
        Click("sbtCancelar");
        QCOMPARE(dialogs.texts.last(), QString("Confirma cancelamento?"));
        QCOMPARE(grid.DataSet()->State(), dsInsert);
    }

    void theMenuItemsOfTheScreenRunInIt() {
        Open();
        QAction* recBruta = window_->ScreenMenus()->ActionFor(&Model<TMenuItem>("mnuRecBruta"));
        QAction* tipoOper = window_->ScreenMenus()->ActionFor(&Model<TMenuItem>("mnuTipoOper"));
        QVERIFY(recBruta && tipoOper);
        recBruta->trigger();
        QCOMPARE(Model<TPageControl>("pgcPadrao").ActivePage(), &Model<TTabSheet>("tshReceita"));
        QVERIFY(recBruta->isChecked());
        QVERIFY(!tipoOper->isChecked());
        QVERIFY(!Widget("tshReceita")->isHidden());
        QVERIFY(Widget("tshPadrao")->isHidden());
    }

    // Opening again brings the same screen back in normal state; after it
    // was closed, opening makes a new one.
    void openingAgainAndAfterClosing() {
        TScreenWindow* first = Open();
        TForm* form = &Screen();
        bool destroyed = false;
        form->AddDestroyListener([&](TComponent&) { destroyed = true; });

        first->showMinimized();
        QCOMPARE(form->WindowState(), wsMinimized);
        QCOMPARE(Open(), first);
        QCOMPARE(&Screen(), form);
        QVERIFY(!first->isMinimized());
        QCOMPARE(form->WindowState(), wsNormal);

        first->close();  // the window's close button: the model closes and frees the screen
        QVERIFY(destroyed);
        QTRY_VERIFY(!window_->ScreenWindow());
        QTRY_VERIFY(window_->MdiArea()->subWindowList().isEmpty());
        QVERIFY(!window_->ScreenMenus());

        TScreenWindow* second = Open();
        QVERIFY(second);
        QCOMPARE(Focused(), std::string("medEmpresa"));
        QCOMPARE(window_->MdiArea()->subWindowList().size(), 1);
    }

    void theCloseButtonOfTheToolbarClosesTheScreen() {
        Open();
        Click("sbtFechar");
        QTRY_VERIFY(!window_->ScreenWindow());
        QVERIFY(!window_->ScreenMenus());
    }
};

QTEST_MAIN(WindowTest)
#include "WindowTest.moc"
