// The renderer over a form built here: one widget per control at the
// model's bounds, properties that follow the model at once, keys and clicks
// that go into the model (which decides), the grid with the screen's cell
// drawing, the merged menus, and a form that goes away under its view.
#include <QApplication>
#include <QMenuBar>
#include <QClipboard>
#include <QTest>
#include <QHelpEvent>
#include <QToolTip>
#include <stdexcept>

#include "platform/data/DataError.h"
#include "desktop/ButtonWidgets.h"
#include "desktop/ControlWidget.h"
#include "desktop/DesktopApp.h"
#include "desktop/EditWidget.h"
#include "desktop/Fonts.h"
#include "desktop/FormView.h"
#include "desktop/GridWidget.h"
#include "desktop/MenuBridge.h"
#include "desktop/PageControlWidget.h"
#include "desktop/Palette.h"
#include "desktop/QtHostServices.h"
#include "desktop/TextWidgets.h"
#include "platform/data/ClientDataSet.h"
#include "platform/data/DataSource.h"
#include "platform/data/FormatSettings.h"
#include "platform/ui/Ui.h"
#include "tests/desktop/DialogDriver.h"

using namespace hlv;
using namespace hlv::desktop;
using hlv::desktop::test::TDialogDriver;

namespace {

// A small screen: a header panel with a label, an edit, a masked edit and
// a flat button; a page control with a grid on one page and an edit on the
// other; a menu.
struct TTestForm {
    TForm form{nullptr, "frmTest"};
    TPanel& panTop = form.Own<TPanel>(&form, "panTop");
    TLabel& lblName = form.Own<TLabel>(&form, "lblName");
    TEdit& edtName = form.Own<TEdit>(&form, "edtName");
    TMaskEdit& medCode = form.Own<TMaskEdit>(&form, "medCode");
    TFlatButton& sbtGo = form.Own<TFlatButton>(&form, "sbtGo");
    TPageControl& pgc = form.Own<TPageControl>(&form, "pgc");
    TTabSheet& tshA = form.Own<TTabSheet>(&form, "tshA");
    TTabSheet& tshB = form.Own<TTabSheet>(&form, "tshB");
    TDBGrid& dbg = form.Own<TDBGrid>(&form, "dbg");
    TEdit& edtB = form.Own<TEdit>(&form, "edtB");
    TClientDataSet& cds = form.Own<TClientDataSet>(&form, "cds");
    TDataSource& dts = form.Own<TDataSource>(&form, "dts");
    TMainMenu& menu = form.Own<TMainMenu>(&form, "mnu");
    TMenuItem& mnuTop = form.Own<TMenuItem>(&form, "mnuTop");
    TMenuItem& mnuCheck = form.Own<TMenuItem>(&form, "mnuCheck");
    TMenuItem& mnuLine = form.Own<TMenuItem>(&form, "mnuLine");
    TMenuItem& mnuOff = form.Own<TMenuItem>(&form, "mnuOff");
    TBitmap mark{4, 4, clRed};
    int goClicks = 0;
    int editButtonClicks = 0;

    TTestForm() {
        form.SetBounds(0, 0, 420, 300);
        panTop.SetParent(&form);
        panTop.SetAlign(alTop);
        panTop.SetHeight(40);
        lblName.SetParent(&panTop);
        lblName.SetBounds(6, 10, 40, 13);
        lblName.SetCaption("Nome");
        lblName.SetFocusControl(&edtName);
        edtName.SetParent(&panTop);
        edtName.SetBounds(60, 8, 120, 21);
        edtName.SetColor(clInfoBk);
        medCode.SetParent(&panTop);
        medCode.SetBounds(200, 8, 30, 21);
        medCode.SetEditMask("99;0; ");
        sbtGo.SetParent(&panTop);
        sbtGo.SetBounds(250, 8, 21, 21);
        sbtGo.SetHint("Executar");
        sbtGo.SetShowHint(true);
        TBitmap glyph(32, 16, clOlive);
        for (int y = 4; y < 12; ++y)
            for (int x = 4; x < 12; ++x) {
                glyph.SetPixel(x, y, clBlue);       // enabled picture
                glyph.SetPixel(x + 16, y, clGray);  // disabled picture
            }
        sbtGo.SetGlyph(glyph);
        sbtGo.SetNumGlyphs(2);
        sbtGo.OnClick = [this](TObject*) { ++goClicks; };

        pgc.SetParent(&form);
        pgc.SetAlign(alClient);
        tshA.SetPageControl(&pgc);
        tshA.SetCaption("Página &A");
        tshB.SetPageControl(&pgc);
        tshB.SetCaption("Página B");
        dbg.SetParent(&tshA);
        dbg.SetBounds(0, 0, 300, 150);
        edtB.SetParent(&tshB);
        edtB.SetBounds(10, 10, 100, 21);

        cds.AddField("CODE", TFieldType::ftString, 2).SetDisplayLabel("Código");
        cds.AddField("AMOUNT", TFieldType::ftFloat).SetDisplayFormat("#,##0.00");
        cds.AddField("STATUS", TFieldType::ftString, 1);
        DataPacket p;
        p.columns = {{"CODE", TFieldType::ftString, 2}, {"AMOUNT", TFieldType::ftFloat, 0},
                     {"STATUS", TFieldType::ftString, 1}};
        p.rows = {{Value("01"), Value(1234.5), Value("X")}, {Value("02"), Value(0.0), Value("P")}};
        cds.SetData(p);
        dts.SetDataSet(&cds);
        dbg.SetDataSource(&dts);
        for (const char* f : {"CODE", "AMOUNT", "STATUS"}) dbg.Columns().Add().SetFieldName(f);
        dbg.Columns()[0].SetButtonStyle(cbsEllipsis);
        dbg.OnEditButtonClick = [this](TObject*) { ++editButtonClicks; };
        // As the status column does: cover the letter, then a picture 8
        // pixels in for "X".
        dbg.OnDrawColumnCell = [this](TObject*, const TRect& r, int, TColumn& column, TGridDrawState) {
            if (column.FieldName() != "STATUS") return;
            TCanvas& canvas = dbg.Canvas();
            canvas.FillRect(r);
            if (column.Field()->AsString() == "X")
                canvas.BrushCopy(Bounds(r.Left + 8, r.Top, 4, 4), mark, Rect(0, 0, 4, 4), clOlive);
        };

        form.SetMenu(&menu);
        mnuTop.SetCaption("&Ações");
        menu.Items().Add(&mnuTop);
        mnuCheck.SetCaption("&Marcar");
        mnuCheck.OnClick = [this](TObject*) { mnuCheck.SetChecked(!mnuCheck.Checked()); };
        mnuLine.SetCaption("-");
        mnuOff.SetCaption("&Desligado");
        mnuOff.SetEnabled(false);
        mnuTop.Add(&mnuCheck);
        mnuTop.Add(&mnuLine);
        mnuTop.Add(&mnuOff);
    }
};

QPoint Center(QWidget* w) { return w->rect().center(); }

}  // namespace

class RenderTest : public QObject {
    Q_OBJECT

    std::unique_ptr<TTestForm> t_;
    std::unique_ptr<TFormView> view_;
    std::unique_ptr<TQtHostServices> host_;
    std::unique_ptr<THostServicesScope> scope_;

    template <class W = TControlWidget>
    W* Widget(const char* name) {
        auto* w = view_->WidgetAs<W>(name);
        if (!w) qFatal("no widget %s", name);
        return w;
    }
    TForm& Form() { return t_->form; }

private slots:
    void initTestCase() {
        ApplyDesktopStyle();
        SetFormatLocale("pt_BR");
    }
    void cleanupTestCase() { SetFormatLocale("C"); }

    void init() {
        host_ = std::make_unique<TQtHostServices>(THostConfig{});
        scope_ = std::make_unique<THostServicesScope>(*host_);
        Application().SetShowExceptionHook([this](const std::string& m, std::exception_ptr) { host_->ShowError(m); });
        t_ = std::make_unique<TTestForm>();
        t_->form.Show();
        view_ = std::make_unique<TFormView>(t_->form);
        view_->resize(view_->sizeHint());
        host_->SetMainWindow(view_.get());
        view_->show();
        view_->activateWindow();
        view_->setFocus();
        QVERIFY(QTest::qWaitForWindowExposed(view_.get()));
    }

    void cleanup() {
        host_->SetMainWindow(nullptr);
        view_.reset();
        t_.reset();
        Application().SetShowExceptionHook(nullptr);
        scope_.reset();
        host_.reset();
    }

    void everyControlHasAWidgetAtTheModelsPlace() {
        for (TControl* c : Form().AllControls()) {
            TControlWidget* w = view_->WidgetFor(c);
            QVERIFY2(w, c->Name().c_str());
            QCOMPARE(w->pos(), QPoint(c->Left(), c->Top()));
            if (!dynamic_cast<TLabel*>(c)) QCOMPARE(w->size(), QSize(c->Width(), c->Height()));
            QWidget* parent = c->Parent() == &Form() ? static_cast<QWidget*>(view_.get()) : view_->WidgetFor(c->Parent());
            QCOMPARE(w->parentWidget(), parent);
            QCOMPARE(w->focusPolicy(), Qt::NoFocus);
        }
        QCOMPARE(view_->size(), QSize(420, 300));
        // The aligned page control fills the form under the header.
        QCOMPARE(Widget("pgc")->geometry(), QRect(0, 40, 420, 260));
        QCOMPARE(Widget("sbtGo")->toolTip(), QString("Executar"));
    }

    void propertiesFollowTheModelAtOnce() {
        TControlWidget* edit = Widget("edtName");
        t_->edtName.SetVisible(false);
        QVERIFY(edit->isHidden());
        t_->edtName.SetVisible(true);
        QVERIFY(!edit->isHidden());

        t_->panTop.SetEnabled(false);
        QVERIFY(!Widget("medCode")->ModelEnabled());  // through its container
        t_->panTop.SetEnabled(true);
        QVERIFY(Widget("medCode")->ModelEnabled());

        t_->edtName.SetBounds(70, 9, 90, 22);
        QCOMPARE(edit->geometry(), QRect(70, 9, 90, 22));
        t_->panTop.SetHeight(50);  // the aligned page control follows
        QCOMPARE(Widget("pgc")->geometry(), QRect(0, 50, 420, 250));

        t_->sbtGo.SetHint("Outro");
        QCOMPARE(Widget("sbtGo")->toolTip(), QString("Outro"));
        t_->lblName.SetCaption("Um nome bem mais comprido");
        QVERIFY(Widget("lblName")->width() > 100);  // an auto-sized label grows with its caption
    }

    void textsAreDrawnAsTheModelHoldsThem() {
        t_->edtName.SetText("Ação");
        QCOMPARE(Widget<TEditWidget>("edtName")->ShownText(), QString::fromUtf8("Ação"));
        t_->medCode.SetText("1");
        QCOMPARE(Widget<TEditWidget>("medCode")->ShownText(), QString("1 "));  // the mask's blank shown
    }

    // The view keeps the keyboard; each key reaches whatever the model has
    // focused, and Tab moves the model's focus in its tab order.
    void keysGoToTheModelsFocusedControl() {
        QCOMPARE(Form().ActiveControl(), &t_->edtName);
        hlv::desktop::test::TypeUnicode(view_.get(), QString::fromUtf8("Joãozinho"));
        QCOMPARE(t_->edtName.Text(), std::string("Joãozinho"));
        QTest::keyClick(view_.get(), Qt::Key_Backspace);
        QCOMPARE(t_->edtName.Text(), std::string("Joãozinh"));

        QTest::keyClick(view_.get(), Qt::Key_Tab);
        QCOMPARE(Form().ActiveControl(), &t_->medCode);
        QCOMPARE(QApplication::focusWidget(), view_.get());
        QVERIFY(Widget("medCode")->ModelFocused());
        QVERIFY(!Widget("edtName")->ModelFocused());

        QTest::keyClicks(view_.get(), "1x23");  // the mask takes two digits
        QCOMPARE(t_->medCode.Text(), std::string("12"));

        QTest::keyClick(view_.get(), Qt::Key_Tab, Qt::ShiftModifier);
        QCOMPARE(Form().ActiveControl(), &t_->edtName);
    }

    // Ctrl+V and Shift+Insert type the clipboard's first line into the
    // model's focused control, through its own rules (the mask keeps digits).
    void pastingTypesTheClipboardsFirstLine() {
        struct Case {
            QKeyCombination keys;
            const char* clipboard;
            const char* name;
            const char* code;
        };
        const Case cases[] = {
            {Qt::ControlModifier | Qt::Key_V, "  Maria da Silva\t \r\nsegunda linha", "Maria da Silva", "12"},
            {Qt::ShiftModifier | Qt::Key_Insert, "João\n", "João", "12"},
            {Qt::ControlModifier | Qt::Key_V, "", "", ""},
        };
        for (const Case& c : cases) {
            Form().SetActiveControl(&t_->edtName);
            t_->edtName.SetText("");
            t_->medCode.SetText("");
            QGuiApplication::clipboard()->setText(QString::fromUtf8(c.clipboard));
            QTest::keyClick(view_.get(), c.keys.key(), c.keys.keyboardModifiers());
            QCOMPARE(t_->edtName.Text(), std::string(c.name));
            // The masked edit takes what its mask allows of a pasted text.
            QTest::keyClick(view_.get(), Qt::Key_Tab);
            QCOMPARE(Form().ActiveControl(), &t_->medCode);
            QGuiApplication::clipboard()->setText(QString::fromUtf8(*c.clipboard ? "1x23" : ""));
            QTest::keyClick(view_.get(), c.keys.key(), c.keys.keyboardModifiers());
            QCOMPARE(t_->medCode.Text(), std::string(c.code));
        }
    }

    void clicksGoToTheModel() {
        QTest::mouseClick(Widget("medCode"), Qt::LeftButton, {}, Center(Widget("medCode")));
        QCOMPARE(Form().ActiveControl(), &t_->medCode);
        // A label does not take the focus.
        QTest::mouseClick(Widget("lblName"), Qt::LeftButton, {}, QPoint(3, 3));
        QCOMPARE(Form().ActiveControl(), &t_->medCode);
    }

    // An exit handler that refuses: its message is shown once and the focus
    // stays where it was.
    void aRefusedExitShowsItsErrorAndKeepsTheFocus() {
        t_->edtName.OnExit = [](TObject*) { throw hlv::EUserError("Nome deve ser informado."); };
        TDialogDriver dialogs;
        dialogs.Press("OK");
        QTest::keyClick(view_.get(), Qt::Key_Tab);
        QCOMPARE(dialogs.texts, QStringList{"Nome deve ser informado."});
        QVERIFY2(dialogs.unexpected.isEmpty(), qPrintable(dialogs.unexpected.join("; ")));
        QCOMPARE(Form().ActiveControl(), &t_->edtName);
    }

    void aFlatButtonRunsOnlyWhenTheModelHasItEnabled() {
        auto* button = Widget<TFlatButtonWidget>("sbtGo");
        QImage image = button->grab().toImage();
        QCOMPARE(QColor(image.pixel(10, 10)), QColor(0, 0, 255));  // the enabled picture
        QTest::mouseClick(button, Qt::LeftButton, {}, Center(button));
        QCOMPARE(t_->goClicks, 1);
        QCOMPARE(Form().ActiveControl(), &t_->edtName);  // a flat button never takes the focus

        t_->sbtGo.SetEnabled(false);
        image = button->grab().toImage();
        QCOMPARE(QColor(image.pixel(10, 10)), QColor(128, 128, 128));  // the disabled picture
        QTest::mouseClick(button, Qt::LeftButton, {}, Center(button));
        QCOMPARE(t_->goClicks, 1);
    }

    void aClickOnATabChangesThePageWhenTheModelAllows() {
        auto* pc = Widget<TPageControlWidget>("pgc");
        QTest::mouseClick(pc, Qt::LeftButton, {}, pc->TabRect(&t_->tshB).center());
        QCOMPARE(t_->pgc.ActivePage(), &t_->tshB);
        QVERIFY(Widget("tshA")->isHidden());
        QVERIFY(!Widget("tshB")->isHidden());

        t_->pgc.OnChanging = [](TObject*, bool& allow) { allow = false; };
        QTest::mouseClick(pc, Qt::LeftButton, {}, pc->TabRect(&t_->tshA).center());
        QCOMPARE(t_->pgc.ActivePage(), &t_->tshB);
        QVERIFY(!Widget("tshB")->isHidden());
    }

    void theGridShowsTheModelsCellsAndTheDrawingHandlersPictures() {
        auto* grid = Widget<TGridWidget>("dbg");
        (void)grid->grab();
        QCOMPARE(grid->LastTitles(), (QStringList{QString::fromUtf8("Código"), "AMOUNT", "STATUS"}));
        auto shown = [&](int row, int col) -> const TGridWidget::TShownText* {
            for (const auto& s : grid->LastTexts())
                if (s.row == row && s.col == col) return &s;
            return nullptr;
        };
        QVERIFY(shown(0, 1));
        QCOMPARE(shown(0, 1)->text, QString("1.234,50"));  // the field's display text, pt_BR separators
        QVERIFY(!shown(0, 1)->covered);
        QVERIFY(shown(0, 2) && shown(0, 2)->covered);  // the letter is under the handler's drawing
        QVERIFY(shown(1, 2) && shown(1, 2)->covered);  // covered also where no picture goes

        // The picture 8 pixels in from the cell's left edge, on the cell's
        // background around it.
        const TRect cell = t_->dbg.CellRect(0, 2);
        const QImage& cells = grid->LastCells();
        QCOMPARE(QColor(cells.pixel(cell.Left + 8, cell.Top)), QColor(255, 0, 0));
        QCOMPARE(QColor(cells.pixel(cell.Left + 11, cell.Top + 3)), QColor(255, 0, 0));
        QCOMPARE(QColor(cells.pixel(cell.Left + 7, cell.Top)), ToQColor(t_->dbg.Color()));
        QCOMPARE(QColor(cells.pixel(cell.Left + 8, cell.Top + 4)), ToQColor(t_->dbg.Color()));
        const TRect other = t_->dbg.CellRect(1, 2);
        QCOMPARE(QColor(cells.pixel(other.Left + 8, other.Top)), ToQColor(t_->dbg.Color()));
    }

    // An amount wider than its cell shows an ellipsis, never fewer digits
    // cut at the left; its tool tip shows it whole; typing it, the editor
    // widens over the neighbours so every digit stays in sight.
    void aNumberTooWideForItsCellIsShortenedNeverCut() {
        t_->dbg.Columns()[1].SetWidth(83);
        t_->cds.First();
        t_->cds.Edit();
        t_->cds.FieldByName("AMOUNT").SetAsFloat(9999999999.99);
        t_->cds.Post();
        auto* grid = Widget<TGridWidget>("dbg");
        (void)grid->grab();
        const TGridWidget::TShownText* cell = nullptr;
        for (const auto& s : grid->LastTexts())
            if (s.row == 0 && s.col == 1) cell = &s;
        QVERIFY(cell);
        QCOMPARE(cell->text, QString("9.999.999.999,99"));
        QVERIFY2(cell->shown.endsWith(QChar(0x2026)), qPrintable(cell->shown));
        QVERIFY(cell->text.startsWith(cell->shown.chopped(1)));  // the leading digits, not the trailing ones
        QVERIFY(QFontMetrics(cell->font).horizontalAdvance(cell->shown) <= cell->box.width());
        // A number that fits is drawn whole.
        for (const auto& s : grid->LastTexts())
            if (s.row == 1 && s.col == 1) QCOMPARE(s.shown, s.text);

        const QPoint at = grid->CellViewRect(0, 1).center();
        QHelpEvent tip(QEvent::ToolTip, at, grid->mapToGlobal(at));
        QApplication::sendEvent(grid, &tip);
        QTRY_COMPARE(QToolTip::text(), QString("9.999.999.999,99"));
        QToolTip::hideText();

        QTest::mouseClick(grid, Qt::LeftButton, {}, grid->CellViewRect(0, 1).center());
        QCOMPARE(t_->dbg.SelectedIndex(), 1);
        QTest::keyClicks(view_.get(), "99999999999999");
        QVERIFY(t_->dbg.InplaceEditor());
        (void)grid->grab();
        const QRect editor = grid->LastEditorRect();
        const QFontMetrics fm(ToQFont(t_->dbg.Font()));
        QVERIFY(editor.width() > t_->dbg.Columns()[1].Width());
        QVERIFY(editor.width() >= fm.horizontalAdvance(QString::fromStdString(t_->dbg.InplaceEditor()->Text())) + 4);
        QCOMPARE(editor.right(), QRect(t_->dbg.CellRect(0, 1).Left, 0, t_->dbg.Columns()[1].Width(), 1).right());
    }

    void clicksAndTypingInTheGridGoToTheModel() {
        auto* grid = Widget<TGridWidget>("dbg");
        QTest::mouseClick(grid, Qt::LeftButton, {}, grid->CellViewRect(1, 1).center());
        QCOMPARE(Form().ActiveControl(), &t_->dbg);
        QCOMPARE(t_->dbg.Row(), 1);
        QCOMPARE(t_->dbg.SelectedIndex(), 1);

        QTest::keyClicks(view_.get(), "7");
        QVERIFY(t_->dbg.InplaceEditor());
        QCOMPARE(t_->dbg.DataSource()->State(), dsEdit);
        QTest::keyClick(view_.get(), Qt::Key_Return);
        QCOMPARE(t_->cds.FieldByName("AMOUNT").AsFloat(), 7.0);

        // The edit button of the selected cell of a column that has one.
        QVERIFY(grid->EditButtonViewRect().isEmpty());
        QTest::mouseClick(grid, Qt::LeftButton, {}, grid->CellViewRect(0, 0).center());
        QCOMPARE(t_->dbg.SelectedIndex(), 0);
        const QRect button = grid->EditButtonViewRect();
        QVERIFY(!button.isEmpty());
        QTest::mouseClick(grid, Qt::LeftButton, {}, button.center());
        QCOMPARE(t_->editButtonClicks, 1);
    }

    void aFailingDrawingHandlerIsShownOnceNotAtEveryPaint() {
        t_->dbg.OnDrawColumnCell = [](TObject*, const TRect&, int, TColumn&, TGridDrawState) {
            throw hlv::EUserError("desenho falhou");
        };
        TDialogDriver dialogs;
        dialogs.Press("OK");
        auto* grid = Widget<TGridWidget>("dbg");
        (void)grid->grab();
        (void)grid->grab();
        QTRY_COMPARE(dialogs.texts, QStringList{"desenho falhou"});
        (void)grid->grab();
        QTest::qWait(50);
        QCOMPARE(dialogs.texts.size(), 1);
        QVERIFY(dialogs.unexpected.isEmpty());
    }

    void theMenusFollowTheModelAndRunInIt() {
        QMenuBar bar;
        TMenuBridge menus(*view_, bar, nullptr);
        view_->OnMenuChanged = [&](TMenuItem* item, std::string_view property) { menus.ItemChanged(item, property); };
        QAction* top = menus.ActionFor(&t_->mnuTop);
        QAction* check = menus.ActionFor(&t_->mnuCheck);
        QAction* line = menus.ActionFor(&t_->mnuLine);
        QAction* off = menus.ActionFor(&t_->mnuOff);
        QVERIFY(top && check && line && off);
        QCOMPARE(top->text(), QString::fromUtf8("&Ações"));
        QVERIFY(line->isSeparator());
        QVERIFY(!off->isEnabled());
        QVERIFY(!check->isChecked());

        check->trigger();  // the model's handler checks it
        QVERIFY(t_->mnuCheck.Checked());
        QVERIFY(check->isChecked());
        check->trigger();
        QVERIFY(!t_->mnuCheck.Checked());
        QVERIFY(!check->isChecked());

        t_->mnuCheck.SetEnabled(false);
        QVERIFY(!check->isEnabled());
        t_->mnuOff.SetCaption("&Ligado");
        QCOMPARE(off->text(), QString("&Ligado"));
        view_->OnMenuChanged = nullptr;
    }

    void aFormDestroyedUnderItsViewLeavesNothingToTouch() {
        bool told = false;
        view_->OnFormDestroyed = [&] { told = true; };
        TControlWidget* grid = Widget("dbg");
        t_.reset();
        QVERIFY(told);
        QCOMPARE(view_->Form(), nullptr);
        QVERIFY(!grid->Attached());
        (void)view_->grab();  // paints without its controls
        QTest::mouseClick(grid, Qt::LeftButton, {}, QPoint(5, 5));
        QTest::keyClicks(view_.get(), "abc");
        QVERIFY(!view_->Act([] {}));
    }
};

QTEST_MAIN(RenderTest)
#include "RenderTest.moc"
