// The Qt host services as the user meets them: real message boxes and
// questions with "Sim" and "Não", the lookup dialog, the busy window, the
// cursor, and the responder that answers in the user's place.
#include <QApplication>
#include <QKeyEvent>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QMainWindow>
#include <QMessageBox>
#include <QTableWidget>
#include <QTest>

#include "desktop/BusyIndicator.h"
#include "desktop/Fonts.h"
#include "desktop/Palette.h"
#include "desktop/DesktopApp.h"
#include "desktop/LookupDialog.h"
#include "desktop/QtHostServices.h"
#include "platform/data/Abort.h"
#include "platform/data/ClientDataSet.h"
#include "platform/data/DataSource.h"
#include "platform/hostlib/Busy.h"
#include "platform/hostlib/Errors.h"
#include "platform/hostlib/HostServices.h"
#include "platform/hostlib/Pesquisar.h"
#include "tests/desktop/DialogDriver.h"

using namespace hlv;
using namespace hlv::desktop;
using hlv::desktop::test::TDialogDriver;

namespace {

// A list of companies as a lookup shows it: two labelled columns and one
// hidden field.
struct TCompanies {
    TComponent owner;
    TClientDataSet& cds = owner.Own<TClientDataSet>(&owner, "cdsEmpresa");
    TDataSource& dts = owner.Own<TDataSource>(&owner, "dtsEmpresa");
    TCompanies() {
        cds.AddField("CDEMPRESA", TFieldType::ftString, 2).SetDisplayLabel("Código");
        cds.AddField("NMEMPRESA", TFieldType::ftString, 40).SetDisplayLabel("Nome");
        cds.AddField("SECRET", TFieldType::ftString, 5).SetVisible(false);
        DataPacket p;
        p.columns = {{"CDEMPRESA", TFieldType::ftString, 2}, {"NMEMPRESA", TFieldType::ftString, 40},
                     {"SECRET", TFieldType::ftString, 5}};
        p.rows = {{Value("01"), Value("COMERCIAL SANTOS & FILHOS LTDA"), Value("x")},
                  {Value("02"), Value("PADARIA E CONFEITARIA BOM SABOR LTDA"), Value("y")},
                  {Value("03"), Value("AUTO PEÇAS E SERVIÇOS RIO GRANDE LTDA"), Value("z")}};
        cds.SetData(p);
        dts.SetDataSet(&cds);
    }
    std::string Current() { return cds.FieldByName("CDEMPRESA").AsString(); }
};

struct TScripted : IDialogResponder {
    std::vector<std::string> errors, questions;
    int answer = mrYes;
    std::optional<int> pick;
    void Error(const std::string& t) override { errors.push_back(t); }
    int Question(const std::string& t, TAskButtons, int) override {
        questions.push_back(t);
        return answer;
    }
    std::optional<int> Pick(TDataSource&, const std::string&) override { return pick; }
};

}  // namespace

class HostServicesTest : public QObject {
    Q_OBJECT

    QMainWindow* main_ = nullptr;
    std::unique_ptr<TQtHostServices> host_;
    std::unique_ptr<THostServicesScope> scope_;

private slots:
    void initTestCase() { ApplyDesktopStyle(); }

    void init() {
        main_ = new QMainWindow;
        main_->resize(800, 600);
        main_->show();
        host_ = std::make_unique<TQtHostServices>(THostConfig{"127.0.0.1", 4055});
        host_->SetMainWindow(main_);
        scope_ = std::make_unique<THostServicesScope>(*host_);
    }

    void cleanup() {
        scope_.reset();
        host_->SetMainWindow(nullptr);
        host_.reset();
        delete main_;
        main_ = nullptr;
    }

    void errorsAreMessageBoxesShownOnce() {
        TDialogDriver dialogs;
        dialogs.Press("OK");
        bool aborted = false;
        try {
            MensErro("Empresa não cadastrada.", true);
        } catch (const EAbort&) {
            aborted = true;
        }
        QVERIFY(aborted);  // the handler ends, silently
        QCOMPARE(dialogs.texts, QStringList{QString::fromUtf8("Empresa não cadastrada.")});
        QCOMPARE(dialogs.buttonsSeen, QStringList{"OK"});
        QVERIFY2(dialogs.unexpected.isEmpty(), qPrintable(dialogs.unexpected.join("; ")));
        QCOMPARE(host_->ErrorsShown().size(), std::size_t(1));
    }

    void lineBreaksOfTheCatalogueShowAsLineBreaks() {
        TDialogDriver dialogs;
        dialogs.Press("OK");
        host_->ShowError("primeira linha\r\nsegunda linha");
        QCOMPARE(dialogs.texts, QStringList{"primeira linha\nsegunda linha"});
    }

    void questionsHaveSimAndNao_data() {
        QTest::addColumn<QString>("press");
        QTest::addColumn<int>("answer");
        QTest::newRow("Sim") << QString::fromUtf8("Sim") << mrYes;
        QTest::newRow("Não") << QString::fromUtf8("Não") << mrNo;
    }
    void questionsHaveSimAndNao() {
        QFETCH(QString, press);
        QFETCH(int, answer);
        TDialogDriver dialogs;
        dialogs.Press(press);
        QCOMPARE(host_->Ask("Confirma exclusão?", TAskButtons::YesNo, mrYes), answer);
        QCOMPARE(dialogs.texts, QStringList{QString::fromUtf8("Confirma exclusão?")});
        QCOMPARE(dialogs.buttonsSeen, (QStringList{"Sim", QString::fromUtf8("Não")}));
    }

    void escapeAnswersNao() {
        TDialogDriver dialogs;
        dialogs.Queue([](QWidget* w) { QTest::keyClick(w, Qt::Key_Escape); });
        QCOMPARE(host_->Ask("Confirma cancelamento?", TAskButtons::YesNo, mrYes), mrNo);
        QCOMPARE(dialogs.Pending(), std::size_t(0));
    }

    // Enter presses the question's default button: Não for a destructive
    // question; Escape changes nothing (Não, or Cancelar where offered).
    void enterPressesTheDefaultAndEscapeChangesNothing_data() {
        QTest::addColumn<int>("buttons");
        QTest::addColumn<int>("defaultAnswer");
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("answer");
        const int yesNo = int(TAskButtons::YesNo), threeWay = int(TAskButtons::YesNoCancel);
        QTest::newRow("Enter, default Sim") << yesNo << mrYes << int(Qt::Key_Return) << mrYes;
        QTest::newRow("Enter, default Não") << yesNo << mrNo << int(Qt::Key_Return) << mrNo;
        QTest::newRow("Enter, three-way default Sim") << threeWay << mrYes << int(Qt::Key_Return) << mrYes;
        QTest::newRow("Escape, three-way") << threeWay << mrYes << int(Qt::Key_Escape) << mrCancel;
        QTest::newRow("Escape, default Não") << yesNo << mrNo << int(Qt::Key_Escape) << mrNo;
    }
    void enterPressesTheDefaultAndEscapeChangesNothing() {
        QFETCH(int, buttons);
        QFETCH(int, defaultAnswer);
        QFETCH(int, key);
        QFETCH(int, answer);
        TDialogDriver dialogs;
        dialogs.Queue([key](QWidget* w) { QTest::keyClick(w, Qt::Key(key)); });
        QCOMPARE(host_->Ask("Confirma exclusão do mês 03/2024?", TAskButtons(buttons), defaultAnswer), answer);
        QCOMPARE(dialogs.Pending(), std::size_t(0));
    }

    void aThreeWayQuestionHasSimNaoAndCancelar() {
        TDialogDriver dialogs;
        dialogs.Press("Cancelar");
        QCOMPARE(host_->Ask("Salvar?", TAskButtons::YesNoCancel, mrYes), mrCancel);
        QStringList seen = dialogs.buttonsSeen;  // in the platform's order
        seen.sort();
        QCOMPARE(seen, (QStringList{"Cancelar", QString::fromUtf8("Não"), "Sim"}));
    }

    void theLookupListsTheVisibleFieldsWithTheirLabels() {
        TCompanies list;
        TDialogDriver dialogs;
        QStringList headers;
        int rows = 0;
        dialogs.Queue([&](QWidget* w) {
            auto* d = dynamic_cast<TLookupDialog*>(w);
            QVERIFY(d);
            QCOMPARE(d->windowTitle(), QString("Empresa"));
            for (int c = 0; c < d->Table()->columnCount(); ++c) headers << d->Table()->horizontalHeaderItem(c)->text();
            rows = d->Table()->rowCount();
            QTest::keyClick(d->Filter(), Qt::Key_Escape);
        });
        QVERIFY(!host_->PickRow(list.dts, "Empresa"));
        QCOMPARE(headers, (QStringList{QString::fromUtf8("Código"), "Nome"}));
        QCOMPARE(rows, 3);
    }

    // Type in the filter, Enter picks the first row still listed; that row is
    // then the set's current row.
    void filterAndEnterPick() {
        TCompanies list;
        TDialogDriver dialogs;
        int shown = -1;
        dialogs.Queue([&](QWidget* w) {
            auto* d = dynamic_cast<TLookupDialog*>(w);
            hlv::desktop::test::TypeUnicode(d->Filter(), QString::fromUtf8("peças"));
            shown = d->VisibleRowCount();
            QTest::keyClick(d->Filter(), Qt::Key_Return);
        });
        QVERIFY(host_->PickRow(list.dts, "Empresa"));
        QCOMPARE(shown, 1);
        QCOMPARE(list.Current(), std::string("03"));
    }

    void downInTheFilterMovesTheSelectionAndDoubleClickPicks() {
        TCompanies list;
        TDialogDriver dialogs;
        dialogs.Queue([&](QWidget* w) {
            auto* d = dynamic_cast<TLookupDialog*>(w);
            QTest::keyClick(d->Filter(), Qt::Key_Down);
            QCOMPARE(d->Table()->currentRow(), 1);
            const QRect cell = d->Table()->visualItemRect(d->Table()->item(2, 1));
            QTest::mouseDClick(d->Table()->viewport(), Qt::LeftButton, {}, cell.center());
        });
        QVERIFY(host_->PickRow(list.dts, "Empresa"));
        QCOMPARE(list.Current(), std::string("03"));
    }

    // Escape picks nothing; Pesquisar puts the row that was current back.
    void escapeCancelsAndKeepsTheRow() {
        TCompanies list;
        list.cds.SetRecNo(2);
        TDialogDriver dialogs;
        dialogs.Queue([](QWidget* w) {
            auto* d = dynamic_cast<TLookupDialog*>(w);
            QTest::keyClick(d->Filter(), Qt::Key_Down);
            QTest::keyClick(d->Filter(), Qt::Key_Escape);
        });
        QVERIFY(!Pesquisar(list.dts, "Empresa", false, true));
        QCOMPARE(list.Current(), std::string("02"));
    }

    void enterWithNothingListedPicksNothing() {
        TCompanies list;
        TDialogDriver dialogs;
        bool stillOpen = false;
        dialogs.Queue([&](QWidget* w) {
            auto* d = dynamic_cast<TLookupDialog*>(w);
            QTest::keyClicks(d->Filter(), "zzz");
            QTest::keyClick(d->Filter(), Qt::Key_Return);
            stillOpen = d->isVisible();
            QTest::keyClick(d->Filter(), Qt::Key_Escape);
        });
        QVERIFY(!host_->PickRow(list.dts, "Empresa"));
        QVERIFY(stillOpen);
    }

    // Without a caption of its own the window says what the kind is doing.
    void theBusyWindowCaptionFollowsTheKind_data() {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("caption");
        QTest::newRow("connecting") << 0 << QString::fromUtf8("Conectando ao servidor de aplicação...");
        QTest::newRow("updating") << 1 << QString::fromUtf8("Gravando no servidor de aplicação...");
        QTest::newRow("querying") << 6 << QString::fromUtf8("Consultando o servidor de aplicação...");
        QTest::newRow("another kind") << 3 << QString::fromUtf8("Aguarde...");
    }
    void theBusyWindowCaptionFollowsTheKind() {
        QFETCH(int, kind);
        QFETCH(QString, caption);
        ActiveShowAvi(nullptr, kind);
        QCOMPARE(host_->Busy().Caption(), caption);
        DeactiveShowAvi();
    }

    void theBusyWindowShowsOverTheMainWindowWithItsCaption() {
        ActiveShowAvi(nullptr, 6);
        TBusyIndicator& busy = host_->Busy();
        // Painted already, before the caller goes on to block on the server.
        const int paints = busy.Paints();
        QVERIFY(paints > 0);
        QVERIFY(busy.isVisible());
        QVERIFY(busy.isWindow());
        QCOMPARE(busy.parentWidget(), main_);
        QCOMPARE(busy.Caption(), TBusyIndicator::DefaultCaption(6));
        QVERIFY(main_->frameGeometry().contains(busy.geometry().center()));
        QVERIFY(host_->HourGlass());

        // A show while shown replaces the caption; one hide takes it away.
        ActiveShowAvi(nullptr, 1, "Processando o cálculo da receita bruta no servidor..");
        QCOMPARE(busy.Caption(), QString::fromUtf8("Processando o cálculo da receita bruta no servidor.."));
        QVERIFY(busy.Paints() > paints);  // repainted with the new caption at once
        DeactiveShowAvi();
        QVERIFY(!busy.isVisible());
        QVERIFY(!host_->HourGlass());
    }

    // A shorter caption after a longer one leaves no ghost: the window keeps
    // its width while shown and paints all of it again, so nothing of the
    // old caption is left right of the new one.
    void aShorterCaptionLeavesNoGhostOfTheLongerOne() {
        const QString longer = QString::fromUtf8("Processando o cálculo da receita bruta no servidor de aplicação agora..");
        ActiveShowAvi(nullptr, 1, longer.toStdString());
        TBusyIndicator& busy = host_->Busy();
        const int wide = busy.width();
        ActiveShowAvi(nullptr, 6, "Aguarde");
        QCOMPARE(busy.width(), wide);
        const QImage shown = busy.grab().toImage();
        QFont font = ToQFont(TFont{});
        font.setPixelSize(12);
        const int textEnd = 56 + QFontMetrics(font).horizontalAdvance("Aguarde") + 4;
        int stale = 0;
        const QColor back = ToQColor(clInfoBk);
        for (int y = 2; y < shown.height() - 2; ++y)
            for (int x = textEnd; x < shown.width() - 2; ++x) stale += QColor(shown.pixel(x, y)) != back;
        QCOMPARE(stale, 0);
        DeactiveShowAvi();
        // Hidden and shown again, it takes the size of its new caption.
        ActiveShowAvi(nullptr, 6, "Aguarde");
        QVERIFY(busy.width() < wide);
        DeactiveShowAvi();
    }

    // A message box is never hidden under the busy window, and shows the arrow.
    void dialogsGoOverTheBusyWindow() {
        ActiveShowAvi(nullptr, 1);
        TDialogDriver dialogs;
        bool busyDuringBox = true;
        Qt::CursorShape cursor = Qt::WaitCursor;
        dialogs.Queue([&](QWidget* w) {
            busyDuringBox = host_->Busy().isVisible();
            cursor = QGuiApplication::overrideCursor()->shape();
            qobject_cast<QMessageBox*>(w)->button(QMessageBox::Ok)->click();
        });
        host_->ShowError("falhou");
        QVERIFY(!busyDuringBox);
        QCOMPARE(cursor, Qt::ArrowCursor);
        QVERIFY(host_->Busy().isVisible());
        QCOMPARE(QGuiApplication::overrideCursor()->shape(), Qt::WaitCursor);
        DeactiveShowAvi();
        QCOMPARE(QGuiApplication::overrideCursor(), nullptr);
    }

    void theCursorIsSetOnceAndRestored() {
        QCOMPARE(QGuiApplication::overrideCursor(), nullptr);
        host_->SetCursor(THostCursor::crHourGlass);
        host_->SetCursor(THostCursor::crHourGlass);
        QCOMPARE(QGuiApplication::overrideCursor()->shape(), Qt::WaitCursor);
        host_->SetCursor(THostCursor::crDefault);
        QCOMPARE(QGuiApplication::overrideCursor(), nullptr);
        host_->SetCursor(THostCursor::crDefault);
        QCOMPARE(QGuiApplication::overrideCursor(), nullptr);
    }

    void aResponderAnswersInsteadOfTheUser() {
        TScripted responder;
        host_->SetResponder(&responder);
        TCompanies list;
        TDialogDriver dialogs;  // records any dialog that would appear anyway
        host_->ShowError("erro");
        responder.answer = mrNo;
        QCOMPARE(host_->Ask("pergunta", TAskButtons::YesNo, mrYes), mrNo);
        responder.pick = 1;
        QVERIFY(host_->PickRow(list.dts, "Empresa"));
        QCOMPARE(list.Current(), std::string("02"));
        responder.pick = 7;  // no such row: nothing picked
        QVERIFY(!host_->PickRow(list.dts, "Empresa"));
        QCOMPARE(responder.errors, std::vector<std::string>{"erro"});
        QCOMPARE(responder.questions, std::vector<std::string>{"pergunta"});
        QVERIFY(dialogs.unexpected.isEmpty());
        host_->SetResponder(nullptr);
    }

    // Qt's own dialogs (the exports' and the import's file dialog) speak
    // Portuguese as the program does, their labels and buttons.
    void qtsOwnDialogsSpeakPortuguese() {
        QVERIFY(InstallQtTranslations());
        QFileDialog dialog(nullptr, QString::fromUtf8("Exportar CSV"));
        dialog.setOption(QFileDialog::DontUseNativeDialog);
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        const auto text = [&](const char* name) {
            auto* label = dialog.findChild<QLabel*>(name);
            return label ? label->text() : QString("(sem %1)").arg(name);
        };
        QStringList buttons;
        for (QPushButton* b : dialog.findChildren<QPushButton*>()) buttons << b->text();
        const QString shown = text("lookInLabel") + " | " + text("fileNameLabel") + " | " + buttons.join(", ");
        QVERIFY2(!shown.contains("Look in") && !shown.contains("name:") && !buttons.contains("Cancel") &&
                     !buttons.contains("&Save"),
                 qPrintable(shown));
        QVERIFY2(buttons.contains("Cancelar") && buttons.contains("&Salvar"), qPrintable(shown));
    }

    void theConfigurationIsWhatTheHostWasGiven() {
        QCOMPARE(host_->Configuration().serverHost, std::string("127.0.0.1"));
        QCOMPARE(host_->Configuration().serverPort, 4055);
    }

    // The login dialog: typed into as a user does; once the server accepted
    // the login, the user name is remembered in the INI file for the next
    // time (the password never) and given to the status bar.
    void theLoginDialogAsksAndRemembersOnlyTheUserName() {
        QTemporaryDir dir;
        const QString ini = dir.filePath("state.ini");
        host_->SetRememberedUserFile(ini);
        QStringList usersGiven;  // for the status bar
        host_->OnUserGiven = [&](const QString& u) { usersGiven << u; };
        TDialogDriver dialogs;
        QString problemShown;
        dialogs.Queue([&](QWidget* w) {
            QCOMPARE(w->objectName(), QString("loginDialog"));
            auto* user = w->findChild<QLineEdit*>("loginUser");
            auto* password = w->findChild<QLineEdit*>("loginPassword");
            auto* ok = w->findChild<QPushButton*>("loginOk");
            QVERIFY(user && password && ok);
            QCOMPARE(password->echoMode(), QLineEdit::Password);
            QVERIFY(!ok->isEnabled());  // nothing typed yet
            QTest::keyClicks(user, "maria");
            QTest::keyClicks(password, "segredo 1");
            QVERIFY(ok->isEnabled());
            ok->click();
        });
        auto c = host_->AskLogin(TLoginRequest{"srv:5030", "", ""});
        QVERIFY(c.has_value());
        QCOMPARE(c->user, std::string("maria"));
        QCOMPARE(c->password, std::string("segredo 1"));
        // Not yet taken by the server: nothing remembered, nobody named.
        QCOMPARE(host_->RememberedUser(), QString());
        QCOMPARE(usersGiven, QStringList{});
        host_->LoginAccepted("srv:5030", c->user);
        QCOMPARE(host_->RememberedUser(), QString("maria"));
        QCOMPARE(usersGiven, QStringList{"maria"});
        QFile file(ini);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QVERIFY(!file.readAll().contains("segredo"));

        // Asked again after a refusal: the reason is shown, the name offered; cancelling gives up.
        dialogs.Queue([&](QWidget* w) {
            auto* problem = w->findChild<QLabel*>("loginProblem");
            if (problem) problemShown = problem->text();
            QCOMPARE(w->findChild<QLineEdit*>("loginUser")->text(), QString("maria"));
            w->findChild<QPushButton*>("loginCancel")->click();
        });
        QVERIFY(!host_->AskLogin(TLoginRequest{"srv:5030", "", "Usuário ou senha inválidos."}).has_value());
        QCOMPARE(problemShown, QString::fromUtf8("Usuário ou senha inválidos."));
        QCOMPARE(usersGiven, QStringList{"maria"});  // a cancelled dialog gives no user
        host_->OnUserGiven = nullptr;
        QVERIFY2(dialogs.unexpected.isEmpty(), qPrintable(dialogs.unexpected.join("; ")));
    }
};

QTEST_MAIN(HostServicesTest)
#include "HostServicesTest.moc"
