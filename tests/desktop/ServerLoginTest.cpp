// The desktop against a department's server: users with passwords and
// rights (--auth password), in the clear and over TLS with the desktop's TLS
// settings. The screen, the report window, the NF-e import and the window of
// the CFOP table and branches log in once,
// through the host's login dialog, and share that login; a wrong password is
// asked again, a user without the right reads the server's reason, and a
// certificate of another authority is refused before any password is sent.
#include <QAction>
#include <QApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <deque>
#include <filesystem>
#include <optional>

#include "desktop/CfopTableWindow.h"
#include "desktop/MainWindow.h"
#include "desktop/NfeImport.h"
#include "desktop/QtHostServices.h"
#include "desktop/ReportWindow.h"
#include "desktop/ScreenWindow.h"
#include "desktop/StatusLine.h"
#include "tests/support/ProtectedServer.h"

using namespace hlv;
using namespace hlv::desktop;

namespace {

namespace fs = std::filesystem;

const fs::path kNfeDir = HLV_NFE_DIR;

// Answers the login dialogs as they show, in order: a user and a password
// typed and "Entrar", or "Cancelar" when no answer is left. Any message box
// is read and closed, so a test that meets one fails instead of hanging.
class TLoginAnswers : public QObject {
public:
    struct TAnswer {
        QString user, password;
    };
    TLoginAnswers() { qApp->installEventFilter(this); }
    ~TLoginAnswers() override { qApp->removeEventFilter(this); }

    std::deque<TAnswer> answers;
    int shown = 0;
    QStringList problems;      // each dialog's reason for asking ("" the first time)
    QStringList usersOffered;  // the name each dialog offered
    QStringList boxes;         // message boxes that showed

protected:
    bool eventFilter(QObject* o, QEvent* e) override {
        if (e->type() != QEvent::Show) return false;
        if (auto* box = qobject_cast<QMessageBox*>(o)) {
            boxes << box->text();
            QPointer<QMessageBox> b(box);
            QTimer::singleShot(0, box, [b] {
                if (b) b->done(0);
            });
            return false;
        }
        auto* dialog = qobject_cast<QDialog*>(o);
        if (!dialog || dialog->objectName() != "loginDialog") return false;
        ++shown;
        auto* problem = dialog->findChild<QLabel*>("loginProblem");
        problems << (problem ? problem->text() : QString());
        usersOffered << dialog->findChild<QLineEdit*>("loginUser")->text();
        std::optional<TAnswer> answer;
        if (!answers.empty()) {
            answer = answers.front();
            answers.pop_front();
        }
        QPointer<QDialog> d(dialog);
        QTimer::singleShot(0, dialog, [d, answer] {
            if (!d) return;
            if (!answer) {
                d->findChild<QPushButton*>("loginCancel")->click();
                return;
            }
            auto* user = d->findChild<QLineEdit*>("loginUser");
            user->clear();
            QTest::keyClicks(user, answer->user);
            QTest::keyClicks(d->findChild<QLineEdit*>("loginPassword"), answer->password);
            d->findChild<QPushButton*>("loginOk")->click();
        });
        return false;
    }
};

}  // namespace

class ServerLoginTest : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> dir_;
    std::optional<test_server::TTlsFiles> tls_;
    std::unique_ptr<TEmbeddedServer> server_;
    std::unique_ptr<TQtHostServices> host_;
    std::unique_ptr<THostServicesScope> scope_;
    TMainWindow* window_ = nullptr;
    QString address_;

    template <class W>
    W* Find(QWidget* in, const char* name) {
        auto* w = in->findChild<W*>(name);
        if (!w) qFatal("no %s", name);
        return w;
    }

    // The import fixture, its table given an annex so the report has its rates.
    fs::path Fixture() {
        QFile in(QString::fromStdString((kNfeDir / "fixture.json").string()));
        if (!in.open(QIODevice::ReadOnly)) qFatal("no fixture");
        QJsonObject doc = QJsonDocument::fromJson(in.readAll()).object();
        QJsonArray tables;
        for (const auto& t : doc["tables"].toArray()) {
            QJsonObject table = t.toObject();
            table["CDANEXOSN"] = "I";
            tables.append(table);
        }
        doc["tables"] = tables;
        const QString path = dir_->filePath("fixture.json");
        QFile out(path);
        if (!out.open(QIODevice::WriteOnly)) qFatal("cannot write the fixture");
        out.write(QJsonDocument(doc).toJson());
        return path.toStdString();
    }

    // A server with maria (reads and keeps the months of 01) and joao (reads
    // 02 only), TLS when asked; the desktop configured for it, TLS checked
    // against `ca` (the server's own authority when empty).
    void Start(bool tls, const std::string& ca = {}) {
        const fs::path base = dir_->path().toStdString();
        test_server::MakeDatabase(HLV_TEST_SERVER, HLV_ADMIN_EXE, base / "dados.db", Fixture(),
                                  {{"maria", "senha-da-maria", {{"ler", "01"}, {"meses", "01"}}},
                                   {"joao", "senha-do-joao", {{"ler", "02"}}}});
        TTlsSettings settings;
        if (tls) {
            tls_ = test_server::MakeTlsFiles(base / "certs");
            settings.enabled = true;
            settings.caFile = ca.empty() ? tls_->ca.string() : ca;
        }
        server_ = std::make_unique<TEmbeddedServer>();
        test_server::StartProtected(*server_, HLV_TEST_SERVER, base / "dados.db", tls_ ? &*tls_ : nullptr,
                                    base / "server.log");
        address_ = QString("127.0.0.1:%1").arg(server_->Port());
        host_ = std::make_unique<TQtHostServices>(THostConfig{server_->Host(), server_->Port(), settings});
        scope_ = std::make_unique<THostServicesScope>(*host_);
        window_ = new TMainWindow([] {
            TMainWindowOptions o;
            o.modulePath = HLV_TEST_MODULE;
            o.serverDescription = "test";
            return o;
        }());
        host_->SetMainWindow(window_);
        // As the program does: the user remembered and named in the status bar.
        host_->SetRememberedUserFile(dir_->filePath("state.ini"));
        host_->OnUserGiven = [this](const QString& user) { window_->StatusLine().SetUser(user); };
        window_->show();
        QVERIFY(QTest::qWaitForWindowExposed(window_));
    }

    bool Tls() const { return QTest::currentDataTag() && QByteArray(QTest::currentDataTag()) == "tls"; }

    TReportWindow* Report(const QString& company) {
        window_->OpenReportAction()->trigger();
        auto* report = dynamic_cast<TReportWindow*>(window_->MdiArea()->activeSubWindow());
        if (!report) qFatal("no report window");
        Find<QLineEdit>(report, "reportCompany")->setText(company);
        Find<QLineEdit>(report, "reportTableCode")->setText("00001");
        Find<QSpinBox>(report, "reportYear")->setValue(2024);
        return report;
    }

    TCfopTableWindow* CfopTable(const QString& company) {
        window_->CfopTableAction()->trigger();
        auto* tables = dynamic_cast<TCfopTableWindow*>(window_->MdiArea()->activeSubWindow());
        if (!tables) qFatal("no CFOP table window");
        Find<QLineEdit>(tables, "cfopCompany")->setText(company);
        return tables;
    }

    import::RunResult ImportSale() {
        TNfeImport import(window_);
        return import.Import({QString::fromStdString((kNfeDir / "01-venda.xml").string())});
    }

    std::string ServerLog() const {
        QFile f(dir_->filePath("server.log"));
        return f.open(QIODevice::ReadOnly) ? f.readAll().toStdString() : std::string();
    }

    void Connections_data() {
        QTest::addColumn<bool>("unused");
        QTest::newRow("plain") << false;
        QTest::newRow("tls") << true;
    }

private slots:
    void init() { dir_ = std::make_unique<QTemporaryDir>(); }

    void cleanup() {
        if (host_) host_->SetMainWindow(nullptr);
        if (window_) window_->CloseScreens();
        delete window_;
        window_ = nullptr;
        scope_.reset();
        host_.reset();
        if (server_) server_->Stop();
        server_.reset();
        tls_.reset();
        dir_.reset();
    }

    void theScreenTheReportAndTheImportLogInOnce_data() { Connections_data(); }
    void theScreenTheReportAndTheImportLogInOnce() {
        Start(Tls());
        TLoginAnswers login;
        login.answers = {{"maria", "senha-da-maria"}};
        window_->OpenScreenAction()->trigger();
        QVERIFY(window_->ScreenWindow());
        QCOMPARE(login.shown, 1);  // the screen's connection asked
        QCOMPARE(login.problems.front(), QString());

        TReportWindow* report = Report("01");
        QVERIFY2(report->Generate(), qPrintable(report->Message()));
        QCOMPARE(Find<QTableWidget>(report, "reportRows")->rowCount(), 13);

        import::RunResult r = ImportSale();
        QVERIFY2(!r.failure, r.failure ? r.failure->c_str() : "");
        QCOMPARE(r.files.size(), std::size_t(1));
        QVERIFY2(r.files[0].status == "I", r.files[0].message.c_str());

        TCfopTableWindow* tables = CfopTable("01");
        QVERIFY2(tables->Load(), qPrintable(tables->Message()));
        QCOMPARE(Find<QTableWidget>(tables, "cfopRows")->rowCount(), 4);

        QCOMPARE(login.shown, 1);  // the report, the import and the tables used the screen's login
        QVERIFY2(login.boxes.isEmpty(), qPrintable(login.boxes.join("; ")));
        QVERIFY(ServerLog().find("senha-da-maria") == std::string::npos);
    }

    void aWrongPasswordIsAskedAgainAndGivingUpSaysWhy_data() { Connections_data(); }
    void aWrongPasswordIsAskedAgainAndGivingUpSaysWhy() {
        Start(Tls());
        TLoginAnswers login;
        login.answers = {{"maria", "senha-errada"}};  // then Cancelar
        TReportWindow* report = Report("01");
        QVERIFY(!report->Generate());
        QCOMPARE(login.shown, 2);
        QCOMPARE(login.problems[1], QString::fromUtf8("Usuário ou senha inválidos."));
        QCOMPARE(login.usersOffered[1], QString("maria"));
        QCOMPARE(report->Message(),
                 QString::fromUtf8("Usuário ou senha inválidos para o servidor de aplicação em %1.").arg(address_));
        // Nobody logged in: no user named in the status bar, none remembered.
        QCOMPARE(window_->StatusLine().UserText(), QString());
        QCOMPARE(host_->RememberedUser(), QString());

        // The import asks again, as nobody is logged in yet; its login then serves the report.
        login.answers = {{"maria", "senha-da-maria"}};
        import::RunResult r = ImportSale();
        QCOMPARE(r.files.size(), std::size_t(1));
        QVERIFY2(r.files[0].status == "I", r.files[0].message.c_str());
        QCOMPARE(login.shown, 3);
        QCOMPARE(window_->StatusLine().UserText(), QString::fromUtf8("Usuário: maria"));
        QCOMPARE(host_->RememberedUser(), QString("maria"));
        QVERIFY2(report->Generate(), qPrintable(report->Message()));
        QCOMPARE(login.shown, 3);
        QVERIFY2(login.boxes.isEmpty(), qPrintable(login.boxes.join("; ")));
    }

    void aUserWithoutTheRightReadsTheServersReason_data() { Connections_data(); }
    void aUserWithoutTheRightReadsTheServersReason() {
        Start(Tls());
        TLoginAnswers login;
        login.answers = {{"joao", "senha-do-joao"}};
        TReportWindow* report = Report("01");
        QVERIFY(!report->Generate());
        QCOMPARE(report->Message(), QString::fromUtf8("Você não tem permissão para consultar a empresa \"01\"."));
        import::RunResult r = ImportSale();
        QCOMPARE(r.files.size(), std::size_t(1));
        QCOMPARE(r.files[0].status, std::string("R"));
        QCOMPARE(r.files[0].message, std::string("Você não tem permissão para alterar os meses da empresa \"01\"."));
        TCfopTableWindow* tables = CfopTable("01");
        QVERIFY(!tables->Load());
        QCOMPARE(tables->Message(), QString::fromUtf8("Você não tem permissão para consultar a empresa \"01\"."));
        tables->findChild<QLineEdit*>("cfopCompany")->setText("02");
        QVERIFY2(tables->Load(), qPrintable(tables->Message()));
        QCOMPARE(login.shown, 1);
    }

    void theCertificateIsCheckedBeforeAnyLogin() {
        const fs::path certs = dir_->filePath("certs").toStdString();
        try {
            Start(true, (certs / "other" / "ca.pem").string());  // trusts another authority only
        } catch (const std::exception& e) {
            QSKIP(e.what());
        }
        TLoginAnswers login;
        TReportWindow* report = Report("01");
        QVERIFY(!report->Generate());
        QVERIFY2(report->Message().startsWith(
                     QString::fromUtf8("A conexão segura com o servidor de aplicação em %1 foi recusada").arg(address_)),
                 qPrintable(report->Message()));
        import::RunResult r = ImportSale();
        QVERIFY(r.failure);
        QVERIFY2(QString::fromStdString(*r.failure).contains(QString::fromUtf8("A conexão segura")), r.failure->c_str());
        QCOMPARE(login.shown, 0);
    }
};

QTEST_MAIN(ServerLoginTest)
#include "ServerLoginTest.moc"
