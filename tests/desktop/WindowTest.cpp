// The real main window over the screen module and an embedded demonstration
// server, driven with keys and mouse clicks as a user drives it.
#include <QAbstractButton>
#include <QAction>
#include <QMenuBar>
#include <QApplication>
#include <QLineEdit>
#include <QMdiArea>
#include <QTemporaryDir>
#include <QTest>
#include <QHelpEvent>
#include <QMessageBox>
#include <QScrollBar>
#include <QTextBrowser>
#include <QStatusBar>
#include <QToolTip>
#include <arpa/inet.h>
#include <csignal>
#include <fstream>
#include <optional>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include "desktop/BusyIndicator.h"
#include "desktop/CfopTableWindow.h"
#include "desktop/DesktopApp.h"
#include "desktop/EditWidget.h"
#include "desktop/Fonts.h"
#include "desktop/HelpWindow.h"
#include "desktop/StatusLine.h"
#include "desktop/TextWidgets.h"
#include "desktop/FormView.h"
#include "desktop/GridWidget.h"
#include "desktop/LookupDialog.h"
#include "desktop/MainWindow.h"
#include "desktop/MenuBridge.h"
#include "desktop/PageControlWidget.h"
#include "desktop/Palette.h"
#include "desktop/QtHostServices.h"
#include "desktop/ReportWindow.h"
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

// Listens on 127.0.0.1:port while it lives, so no one else can.
class TPortHeld {
public:
    explicit TPortHeld(int port) : fd_(::socket(AF_INET, SOCK_STREAM, 0)) {
        const int on = 1;
        ::setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(static_cast<std::uint16_t>(port));
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        held_ = ::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 && ::listen(fd_, 1) == 0;
    }
    ~TPortHeld() { ::close(fd_); }
    TPortHeld(const TPortHeld&) = delete;
    TPortHeld& operator=(const TPortHeld&) = delete;
    bool Held() const { return held_; }

private:
    int fd_;
    bool held_ = false;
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

    // The embedded server's process killed, and waited for until it has
    // exited (left for the server object to reap).
    static void KillServer(const TEmbeddedServer& server) {
        QVERIFY(server.Running());
        const pid_t pid = server.Pid();
        QCOMPARE(::kill(pid, SIGKILL), 0);
        siginfo_t info{};
        QCOMPARE(::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOWAIT), 0);
    }
    // The desktop's keeper of the embedded server, over the test's server.
    void KeepServer() {
        KeepEmbeddedServer(*server_, *host_, *window_, dir_->filePath("demo.db").toStdString(),
                           dir_->filePath("server.log").toStdString());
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
        NewWindow(true);
    }

    // The main window over the test's server, remembering in the test's folder.
    void NewWindow(bool restore) {
        TMainWindowOptions o;
        o.modulePath = HLV_TEST_MODULE;
        o.serverDescription = "test";
        o.serverAddress = server_->Host() + ":" + std::to_string(server_->Port());
        o.statePath = dir_->filePath("state.ini").toStdString();
        o.restore = restore;
        window_ = new TMainWindow(o);
        host_->SetMainWindow(window_);
        window_->PlaceAtStart();
        window_->show();
        window_->activateWindow();
        QVERIFY(QTest::qWaitForWindowExposed(window_));
    }

    void cleanup() {
        host_->BeforeConnect = nullptr;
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
        QCOMPARE(tipoOper->text(), QString::fromUtf8("&Tipo de Operação\tCtrl+1"));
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

    // Closing with a row open asks Sim / Não / Cancelar, Enter meaning Sim;
    // Cancelar keeps everything, from the screen's close box and from the
    // main window's; Não drops the row and closes.
    void closingWithARowOpenAsksFirst() {
        TScreenWindow* screen = Open();
        TypeNewMarch();
        TDBGrid& grid = Model<TDBGrid>("dbgReceitaBruta");
        TDialogDriver dialogs;
        dialogs.Press("Cancelar");
        screen->close();
        QCOMPARE(dialogs.texts.size(), 1);
        QCOMPARE(dialogs.texts[0], QString::fromUtf8("Há alterações não confirmadas. Deseja salvá-las antes de fechar?"));
        QStringList buttons = dialogs.buttonsSeen;
        buttons.sort();
        QCOMPARE(buttons, (QStringList{"Cancelar", QString::fromUtf8("Não"), "Sim"}));
        QCOMPARE(grid.DataSet()->State(), dsInsert);
        QVERIFY(window_->ScreenWindow());

        dialogs.Press("Cancelar");
        QVERIFY(!window_->close());  // Arquivo › Sair and the main window's close box
        QCOMPARE(dialogs.texts.size(), 2);
        QCOMPARE(grid.DataSet()->State(), dsInsert);
        QVERIFY(window_->isVisible());

        dialogs.Press(QString::fromUtf8("Não"));
        QVERIFY(window_->close());
        QCOMPARE(dialogs.texts.size(), 3);
        QVERIFY2(dialogs.unexpected.isEmpty(), qPrintable(dialogs.unexpected.join("; ")));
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

    // Every caption and column title fits its box in the font it is drawn
    // in, at its own size (run at 100 % and, as a second test, at 200 %).
    void everyLabelAndTitleFitsItsBox() {
        Open();
        FillHeader();
        QCOMPARE(SansFamily(), QString("Liberation Sans"));
        QStringList problems;
        int labels = 0, titles = 0;
        for (TControl* c : Screen().AllControls()) {
            if (auto* label = dynamic_cast<TLabel*>(c)) {
                auto* w = View().WidgetAs<TLabelWidget>(label->Name());
                if (!w || w->CaptionText().isEmpty()) continue;
                ++labels;
                QString text = w->CaptionText();
                text.remove('&');
                const QFont font = w->CaptionFont();
                const int advance = QFontMetrics(font, w).horizontalAdvance(text);
                // A label sized by hand keeps its box; an auto-sized one grows
                // to its caption and must not run into what sits beside it.
                const int box = label->AutoSize() ? w->width() : label->Width();
                if (advance > box)
                    problems << QString("%1: \"%2\" is %3 px in a box of %4").arg(w->objectName(), text).arg(advance).arg(box);
                if (font.pixelSize() != ToQFont(label->Font()).pixelSize())
                    problems << QString("%1: shrunk to %2 px").arg(w->objectName()).arg(font.pixelSize());
            } else if (auto* grid = dynamic_cast<TDBGrid*>(c)) {
                auto* w = View().WidgetAs<TGridWidget>(grid->Name());
                for (int col = 0; w && col < grid->Columns().Count(); ++col) {
                    if (!grid->Columns()[col].Visible()) continue;
                    ++titles;
                    const QString text = QString::fromStdString(grid->Columns()[col].TitleCaption());
                    const QFont font = w->TitleFontFor(col);
                    const int advance = QFontMetrics(font, w).horizontalAdvance(text);
                    if (advance > w->TitleTextRect(col).width())
                        problems << QString("%1 column %2: \"%3\" is %4 px in %5")
                                        .arg(w->objectName()).arg(col).arg(text).arg(advance).arg(w->TitleTextRect(col).width());
                    if (font.pixelSize() != ToQFont(grid->TitleFont()).pixelSize())
                        problems << QString("%1 column %2: shrunk to %3 px").arg(w->objectName()).arg(col).arg(font.pixelSize());
                }
            }
        }
        QVERIFY2(problems.isEmpty(), qPrintable(problems.join("; ")));
        QVERIFY(labels >= 6);
        QCOMPARE(titles, 12);
    }

    void theMenusShowTheShortcutsAndNoStrayDashes() {
        Open();
        TMenuBridge* menus = window_->ScreenMenus();
        const std::pair<const char*, const char*> shown[] = {
            {"mnuIncluir", "&Incluir\tIns"},          {"mnuAlterar", "&Alterar\tCtrl+E"},
            {"mnuExcluir", "&Excluir\tCtrl+D"},       {"mnuVerificar", "A&tualizar\tF5"},
            {"mnuConfirmar", "C&onfirmar\tCtrl+Enter"}, {"mnuCancelar", "&Cancelar\tCtrl+Z"},
            {"mnuCalc", "Calcular &Receita Bruta\tF9"}, {"mnuBloqueio", "&Bloquear / Desbloquear Receita Bruta\tCtrl+B"},
            {"mnuRecBruta", "Receita &Bruta\tCtrl+2"},
        };
        for (auto [name, text] : shown) {
            QAction* a = menus->ActionFor(&Model<TMenuItem>(name));
            QVERIFY2(a, name);
            QCOMPARE(a->text(), QString::fromUtf8(text));
            QVERIFY(a->shortcut().isEmpty());  // the model runs the key, not Qt
        }
        for (const char* line : {"mnuLinha1", "mnuLinha4"}) {
            QAction* a = menus->ActionFor(&Model<TMenuItem>(line));
            QVERIFY(a && a->isSeparator());
            QCOMPARE(a->text(), QString());
        }
        for (const char* hidden : {"mnuAuxiliar", "mnuAdicional"}) QVERIFY(!menus->ActionFor(&Model<TMenuItem>(hidden))->isVisible());
        for (const char* hidden : {"sbtAuxiliar", "sbtAdicional"}) QVERIFY(Widget(hidden)->isHidden());
        // The hint of a control goes to the status bar under the mouse; a
        // placeholder hint of a menu item does not.
        QCOMPARE(Widget("sbtIncluir")->statusTip(), QString("Incluir"));
        QCOMPARE(Widget("sbtEmpresa")->toolTip(), QString("Pesquisar (F2)"));
        QCOMPARE(Widget("btnTabelaSN")->statusTip(), QString("Pesquisar (F2)"));
        QCOMPARE(menus->ActionFor(&Model<TMenuItem>("mnuCalc"))->statusTip(), QString());
        // The lookup buttons: a 16 x 16 hand, and a greyed one when disabled.
        auto& lookup = Model<TFlatButton>("sbtEmpresa");
        QCOMPARE(lookup.CurrentGlyph().Width(), 16);
        QCOMPARE(lookup.CurrentGlyph().Height(), 16);
        int dark = 0;
        for (TColor p : lookup.Glyph().Pixels()) dark += p == clBlack;
        QVERIFY(dark > 20);
    }

    // Open, the header, both pages, a new month saved, the help: all by keys.
    void aWholeSessionByKeysOnly() {
        QTest::keyClick(window_, Qt::Key_F, Qt::AltModifier);
        QTRY_VERIFY(QApplication::activePopupWidget());
        QTest::keyClick(QApplication::activePopupWidget(), Qt::Key_Return);
        QTRY_VERIFY(window_->ScreenWindow());
        QTRY_COMPARE(Focused(), std::string("medEmpresa"));
        Keys("1");
        Key(Qt::Key_Return);
        QCOMPARE(Focused(), std::string("medTabelaSN"));
        Keys("1");
        Key(Qt::Key_Return);
        QCOMPARE(Model<TDBGrid>("dbgPadrao").RowCount(), 3);
        QTest::keyClick(&View(), Qt::Key_Tab, Qt::ControlModifier);
        QCOMPARE(Model<TPageControl>("pgcPadrao").ActivePage(), &Model<TTabSheet>("tshReceita"));
        Key(Qt::Key_Tab);
        QCOMPARE(Focused(), std::string("spinAno"));
        Keys("2023");
        Key(Qt::Key_Return);
        QCOMPARE(Focused(), std::string("dbgReceitaBruta"));
        QCOMPARE(window_->StatusLine().ScreenText(), QString::fromUtf8("Receita bruta do ano 2023: 0,00"));
        Key(Qt::Key_Insert);
        TDBGrid& grid = Model<TDBGrid>("dbgReceitaBruta");
        QCOMPARE(grid.DataSet()->State(), dsInsert);
        QCOMPARE(window_->StatusLine().StateText(), QString("Inserindo"));
        // F2 on the month opens the month list; the filter and Enter pick.
        TDialogDriver dialogs;
        dialogs.Queue([](QWidget* w) {
            auto* d = dynamic_cast<TLookupDialog*>(w);
            QVERIFY(d);
            QVERIFY(QTest::qWaitForWindowActive(w));
            QTest::keyClicks(d->Filter(), "mar");
            QTest::keyClick(d->Filter(), Qt::Key_Return);
        });
        Key(Qt::Key_F2);
        QCOMPARE(grid.GridText("DTREFRECEITABR"), std::string("3 - Março"));
        Key(Qt::Key_Tab);
        Keys("1000");
        Key(Qt::Key_Tab);
        Keys("200");
        Key(Qt::Key_Tab);
        // Confirmed with Ctrl+Enter; the question answered with Alt+S ("&Sim").
        dialogs.Queue([&dialogs](QWidget* w) {
            if (auto* box = qobject_cast<QMessageBox*>(w)) dialogs.texts << box->text();
            // A mnemonic reaches only the window Qt has made active, which on
            // a loaded machine may come a little after the box shows.
            QPointer<QWidget> box(w);
            for (int tries = 0; box && box->isVisible() && tries < 100; ++tries) {
                QTest::keyClick(box, Qt::Key_S, Qt::AltModifier);
                if (box && box->isVisible()) QTest::qWait(20);
            }
        });
        QTest::keyClick(&View(), Qt::Key_Return, Qt::ControlModifier);
        QTRY_VERIFY2(grid.DataSet()->State() == dsBrowse,
                     qPrintable("asked: " + dialogs.texts.join(" | ") + "; unexpected: " + dialogs.unexpected.join(" | ") +
                                "; pending " + QString::number(dialogs.Pending()) + "; focus " +
                                QString::fromStdString(Focused())));
        QVERIFY2(dialogs.unexpected.isEmpty(), qPrintable(dialogs.unexpected.join("; ")));
        QCOMPARE(dialogs.texts.size(), 1);
        QCOMPARE(grid.CellText(0, 0), std::string("3 - Março"));
        QCOMPARE(grid.CellText(0, 3), std::string("800,00"));
        QCOMPARE(window_->StatusLine().StateText(), QString());
        QCOMPARE(window_->StatusLine().ScreenText(), QString::fromUtf8("Receita bruta do ano 2023: 800,00"));
        // The status cell's tool tip says what its picture means.
        auto* widget = Widget<TGridWidget>("dbgReceitaBruta");
        const QPoint at = widget->CellViewRect(0, 5).center();
        QHelpEvent tip(QEvent::ToolTip, at, widget->mapToGlobal(at));
        QApplication::sendEvent(widget, &tip);
        QTRY_COMPARE(QToolTip::text(), QString("Calculado pelo servidor"));
        QToolTip::hideText();
        // F1: the user guide, from wherever the focus is.
        QTest::keyClick(&View(), Qt::Key_F1);
        QTRY_VERIFY(window_->HelpWindow() && window_->HelpWindow()->isVisible());
        QVERIFY(window_->HelpWindow()->Browser()->toPlainText().contains(QString::fromUtf8("Guia do usuário")));
        QVERIFY(window_->HelpWindow()->Browser()->toPlainText().contains("Ctrl+Enter"));
    }

    // Killed, the embedded server starts again on its port over the same
    // database (on another one when its port was taken meanwhile): noticed by
    // the next call or, with no call, by the watcher; the call is answered,
    // the status bar says it once, the status line and Sobre name the port.
    void aKilledEmbeddedServerStartsAgainAndTheNextCallIsAnswered_data() {
        QTest::addColumn<bool>("waitForTheWatcher");
        QTest::addColumn<bool>("portTaken");
        QTest::newRow("the next call notices") << false << false;
        QTest::newRow("the watcher notices") << true << false;
        QTest::newRow("its port taken, the next call notices") << false << true;
        QTest::newRow("its port taken, the watcher notices") << true << true;
    }
    void aKilledEmbeddedServerStartsAgainAndTheNextCallIsAnswered() {
        QFETCH(bool, waitForTheWatcher);
        QFETCH(bool, portTaken);
        KeepServer();
        Open();
        const int first = server_->Port();
        const pid_t firstPid = server_->Pid();
        KillServer(*server_);
        std::optional<TPortHeld> held;
        if (portTaken) {
            held.emplace(first);
            QVERIFY(held->Held());
        }
        const auto restartedAt = [](int port) {
            return QString::fromUtf8("O servidor de aplicação embutido parou e foi reiniciado em 127.0.0.1:%1.").arg(port);
        };
        if (waitForTheWatcher) {
            QTRY_VERIFY_WITH_TIMEOUT(window_->statusBar()->currentMessage().startsWith(restartedAt(0).chopped(2)), 10000);
        } else {
            QCOMPARE(window_->statusBar()->currentMessage(), QString());
        }

        TDialogDriver dialogs;
        FillHeader();
        QVERIFY2(dialogs.texts.isEmpty(), qPrintable(dialogs.texts.join("; ")));
        QVERIFY2(dialogs.unexpected.isEmpty(), qPrintable(dialogs.unexpected.join("; ")));
        QCOMPARE(Widget<TEditWidget>("edtNMEmpresa")->ShownText(), QString("COMERCIAL SANTOS & FILHOS LTDA"));
        QCOMPARE(Model<TDBGrid>("dbgPadrao").RowCount(), 3);

        QVERIFY(server_->Running());
        QVERIFY(server_->Pid() != firstPid);
        const int port = server_->Port();
        if (portTaken) {
            QVERIFY(port != first);
        } else {
            QCOMPARE(port, first);
        }
        QCOMPARE(host_->Configuration().serverPort, port);
        QCOMPARE(window_->statusBar()->currentMessage(), restartedAt(port));
        const QString shown = window_->StatusLine().ServerText();
        QVERIFY2(shown.startsWith(QString::fromUtf8("Servidor de aplicação: 127.0.0.1:%1 (demonstração, ").arg(port)),
                 qPrintable(shown));
        const QString about = window_->AboutText();
        QVERIFY2(about.contains(QString::fromUtf8("Servidor de aplicação: 127.0.0.1:%1\n").arg(port)), qPrintable(about));
    }

    // A server that dies at its restart (its database damaged meanwhile) is
    // given up: the status bar gives the reason, each call fails with the
    // usual message, and it is not started again.
    void anEmbeddedServerThatDiesAtRestartIsNotStartedAgainAndAgain() {
        KeepServer();
        Open();
        const int port = server_->Port();
        KillServer(*server_);
        for (const char* suffix : {"", "-wal", "-shm"}) QFile::remove(dir_->filePath(QString("demo.db") + suffix));
        std::ofstream(dir_->filePath("demo.db").toStdString()) << std::string(8192, 'x');
        const auto startsInLog = [this] {
            QFile log(dir_->filePath("server.log"));
            if (!log.open(QIODevice::ReadOnly)) return -1;
            return static_cast<int>(log.readAll().count("o servidor não foi iniciado"));
        };

        TDialogDriver dialogs;
        dialogs.Press("OK");
        Keys("1");
        Key(Qt::Key_Tab);
        QTRY_COMPARE(dialogs.texts.size(), 1);
        const QString notAnswering = QString::fromUtf8("O servidor de aplicação em 127.0.0.1:%1 não responde.").arg(port);
        QVERIFY2(dialogs.texts[0].startsWith(notAnswering), qPrintable(dialogs.texts[0]));
        QVERIFY(!server_->Running());
        const QString message = window_->statusBar()->currentMessage();
        QVERIFY2(message.startsWith(QString::fromUtf8(
                     "O servidor de aplicação embutido parou e não pôde ser reiniciado: O servidor de aplicação saiu "
                     "com o código 1 ao iniciar")),
                 qPrintable(message));
        QVERIFY2(message.contains("o servidor não foi iniciado"), qPrintable(message));  // its last words
        QCOMPARE(window_->StatusLine().ServerText(), QString::fromUtf8("Servidor de aplicação: parado"));
        const QString about = window_->AboutText();
        QVERIFY2(about.contains(QString::fromUtf8("Servidor de aplicação: parado\n")), qPrintable(about));
        // Its port, then a free one: two starts, both failed.
        QCOMPARE(startsInLog(), 2);

        // Later calls and the watcher start nothing more.
        dialogs.Press("OK");
        Keys("1");
        Key(Qt::Key_Tab);
        QTRY_COMPARE(dialogs.texts.size(), 2);
        QVERIFY2(dialogs.texts[1].startsWith(notAnswering), qPrintable(dialogs.texts[1]));
        QTest::qWait(1500);
        QCOMPARE(startsInLog(), 2);
        QVERIFY(!server_->Running());
        QVERIFY2(dialogs.unexpected.isEmpty(), qPrintable(dialogs.unexpected.join("; ")));
    }

    // Alt+letter of a button in the report or CFOP window presses that
    // button: no two of a window's buttons, and none of the menu bar's menus
    // (the screen's merged ones too), share a letter, or Alt+letter would open
    // the menu instead.
    void theWindowsButtonsAndTheMenusHaveTheirOwnLetters() {
        Open();
        QMap<QString, QString> menus;  // letter -> menu
        for (QAction* a : window_->menuBar()->actions()) {
            if (!a->isVisible()) continue;
            const QString key = QKeySequence::mnemonic(a->text()).toString();
            QVERIFY2(!key.isEmpty(), qPrintable(a->text()));
            QVERIFY2(!menus.contains(key), qPrintable(a->text() + " / " + menus.value(key)));
            menus[key] = a->text();
        }
        const std::vector<std::pair<const char*, QWidget*>> windows = {
            {"report", window_->OpenReport()}, {"CFOP", window_->OpenCfopTable()}};
        for (const auto& [name, w] : windows) {
            QVERIFY2(w, name);
            QMap<QString, QString> taken = menus;
            for (QAbstractButton* b : w->findChildren<QAbstractButton*>()) {
                const QString key = QKeySequence::mnemonic(b->text()).toString();
                if (key.isEmpty()) continue;
                QVERIFY2(!taken.contains(key),
                         qPrintable(QString("%1: %2 (%3) / %4").arg(name, b->text(), key, taken.value(key))));
                taken[key] = b->text();
            }
        }
    }

    void theStatusBarAndAboutNameTheServer() {
        QCOMPARE(window_->StatusLine().ServerText(), QString("test"));
        Open();
        const QString about = window_->AboutText();
        QVERIFY2(about.contains(QString::fromUtf8("Cálculo Receita Bruta (Simples Nacional)")), qPrintable(about));
        QVERIFY(about.contains(QString("Versão ") + HLV_VERSION));
        QVERIFY(about.contains(QString::fromStdString(server_->Host() + ":" + std::to_string(server_->Port()))));
        QVERIFY(about.contains("PKG_HLV30512"));
        QVERIFY2(!about.contains('/'), qPrintable(about));  // no build-folder path
    }

    // Company, table, year, page and places come back at the next start,
    // unless it starts clean.
    void theLastSessionIsRestoredAtTheNextStart() {
        TScreenWindow* w = Open();
        FillHeader();
        auto* pages = Widget<TPageControlWidget>("pgcPadrao");
        QTest::mouseClick(pages, Qt::LeftButton, {}, pages->TabRect(&Model<TTabSheet>("tshReceita")).center());
        Key(Qt::Key_Tab);
        Keys("2024");
        Key(Qt::Key_Tab);
        w->move(20, 10);
        w->resize(600, 640);
        const QRect placed = w->geometry();
        window_->resize(1000, 700);
        window_->close();
        QTRY_VERIFY(!window_->ScreenWindow());
        host_->SetMainWindow(nullptr);
        delete window_;

        NewWindow(true);
        QCOMPARE(window_->size(), QSize(1000, 700));
        w = Open();
        QCOMPARE(Model<TMaskEdit>("medEmpresa").Text(), std::string("01"));
        QCOMPARE(Model<TMaskEdit>("medTabelaSN").Text(), std::string("00001"));
        QCOMPARE(Model<TSpinEdit>("spinAno").Text(), std::string("2024"));
        QCOMPARE(Model<TPageControl>("pgcPadrao").ActivePage(), &Model<TTabSheet>("tshReceita"));
        QCOMPARE(Widget<TEditWidget>("edtNMEmpresa")->ShownText(), QString("COMERCIAL SANTOS & FILHOS LTDA"));
        QCOMPARE(w->geometry(), placed);
        QVERIFY(host_->ErrorsShown().empty());
        window_->close();
        host_->SetMainWindow(nullptr);
        delete window_;

        NewWindow(false);
        Open();
        QCOMPARE(Model<TMaskEdit>("medEmpresa").Text(), std::string());
        QCOMPARE(Model<TPageControl>("pgcPadrao").ActivePage(), &Model<TTabSheet>("tshPadrao"));
    }

    // Maximized, both lists take the width; too small, the area scrolls.
    void theListsUseTheSpaceAndASmallWindowScrolls() {
        TScreenWindow* w = Open();
        w->showMaximized();
        QTRY_VERIFY(Screen().Width() > 600);
        const int composing = Widget("dbgPadrao")->width();
        const int deducting = Widget("dbgDeduzRec")->width();
        QVERIFY2(composing > 600, qPrintable(QString::number(composing)));
        QVERIFY(std::abs(composing - deducting) <= 4);
        w->showNormal();
        window_->resize(800, 600);
        QTRY_VERIFY(window_->MdiArea()->verticalScrollBar()->isVisible() ||
                    window_->MdiArea()->horizontalScrollBar()->isVisible());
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
