// hlv-desktop as a program: --help, --version, refused command lines and
// configurations, and the screenshot run over the embedded demo server.
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <csignal>

#include "tests/support/LoopbackLines.h"

class ProgramTest : public QObject {
    Q_OBJECT

    struct TRun {
        int code = -1;
        QString out, err;
    };

    // Runs the program with a home of its own, so nothing of the user's is read or written.
    TRun Run(const QStringList& args, const QString& home, const QStringList& extraEnv = {}) {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const char* v : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "HLV_SERVER_HOST", "HLV_SERVER_PORT", "LC_ALL",
                              "LC_NUMERIC"})
            env.remove(v);
        env.insert("HOME", home);
        env.insert("QT_QPA_PLATFORM", "offscreen");
        env.insert("LANG", "C.UTF-8");
        for (const QString& kv : extraEnv) env.insert(kv.section('=', 0, 0), kv.section('=', 1));
        p.setProcessEnvironment(env);
        p.start(HLV_TEST_PROGRAM, args);
        if (!p.waitForFinished(120000)) {
            p.kill();
            p.waitForFinished();
        }
        return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1, QString::fromUtf8(p.readAllStandardOutput()),
                QString::fromUtf8(p.readAllStandardError())};
    }

private slots:
    void helpAndVersion() {
        QTemporaryDir home;
        TRun help = Run({"--help"}, home.path());
        QCOMPARE(help.code, 0);
        QVERIFY(help.out.startsWith("Uso: hlv-desktop"));
        QVERIFY(help.out.contains("--server HOST:PORT"));
        TRun version = Run({"--version"}, home.path());
        QCOMPARE(version.code, 0);
        QVERIFY(version.out.startsWith("hlv-desktop "));
    }

    // Started where there is no display (a display that is not there): a
    // message of ours and status 1, not the toolkit's abort.
    void withoutADisplayItSaysWhyAndStopsWithStatusOne() {
        QTemporaryDir home;
        TRun r = Run({}, home.path(), {"QT_QPA_PLATFORM=xcb", "DISPLAY=:9999", "WAYLAND_DISPLAY="});
        QVERIFY2(r.code == 1, qPrintable(QString("status %1: %2").arg(r.code).arg(r.err)));
        QVERIFY2(r.err.contains(QString::fromUtf8("hlv-desktop: não foi possível abrir a janela: não há uma tela "
                                                  "gráfica disponível")),
                 qPrintable(r.err));
        QVERIFY2(!r.err.contains("failed to start"), qPrintable(r.err));
    }

    void badCommandLinesAndConfigurationsStopWithStatusTwo_data() {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QStringList>("env");
        QTest::addColumn<QString>("message");
        QTest::newRow("unknown option") << QStringList{"--bogus"} << QStringList{} << "opção desconhecida";
        QTest::newRow("bad server") << QStringList{"--server", "nowhere"} << QStringList{} << "HOST:PORT";
        QTest::newRow("host without port") << QStringList{} << QStringList{"HLV_SERVER_HOST=srv"} << "nenhuma porta";
        QTest::newRow("unknown page") << QStringList{"--page", "Nada", "--screenshot", "x.png"} << QStringList{}
                                      << "a tela não tem a página \"Nada\"";
    }
    void badCommandLinesAndConfigurationsStopWithStatusTwo() {
        QFETCH(QStringList, args);
        QFETCH(QStringList, env);
        QFETCH(QString, message);
        QTemporaryDir home;
        TRun r = Run(args, home.path(), env);
        QVERIFY2(r.code == 2, qPrintable(QString("status %1: %2").arg(r.code).arg(r.err)));
        QVERIFY2(r.err.contains(message), qPrintable(r.err));
    }

    // With no server configured the program starts its own over demo.db in
    // the user's data folder, opens the screen, plays the keys and pages,
    // saves the picture, exits, and the server stops with it.
    void theScreenshotRunOverTheEmbeddedDemoServer() {
        QTemporaryDir home;
        const QString png = home.filePath("shot.png");
        TRun r = Run({"--locale", "pt_BR", "--keys", "1\\t1\\t", "--page", "Receita Bruta", "--keys", "\\t2024\\t",
                      "--screenshot", png},
                     home.path());
        QVERIFY2(r.code == 0, qPrintable(r.err));
        QImage shot(png);
        QVERIFY(!shot.isNull());
        QVERIFY(shot.width() >= 555 && shot.height() >= 638);
        const QString data = home.filePath(".local/share/hlv30512");
        QVERIFY(QFile::exists(data + "/demo.db"));
        QFile log(data + "/server.log");
        QVERIFY(log.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(log.readAll());
        QVERIFY2(text.contains("demonstration data written"), qPrintable(text));
        QVERIFY2(text.trimmed().endsWith("stopped"), qPrintable(text));

        // A second run keeps the data of the first.
        TRun again = Run({"--screenshot", png}, home.path());
        QVERIFY2(again.code == 0, qPrintable(again.err));
        QFile log2(data + "/server.log");
        QVERIFY(log2.open(QIODevice::ReadOnly));
        QVERIFY(QString::fromUtf8(log2.readAll()).contains("already holds companies"));
    }

    // Ended by the session (SIGTERM), the program closes as Arquivo › Sair
    // does: what the user typed is remembered, the embedded server stopped,
    // status 0, instead of dying on the spot.
    void aStopSignalClosesTheWindowAndRemembers() {
        QTemporaryDir home;
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const char* v : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "HLV_SERVER_HOST", "HLV_SERVER_PORT"}) env.remove(v);
        env.insert("HOME", home.path());
        env.insert("QT_QPA_PLATFORM", "offscreen");
        p.setProcessEnvironment(env);
        p.start(HLV_TEST_PROGRAM, {"--locale", "pt_BR", "--no-restore", "--open", "--keys", "1\\t1\\t"});
        QVERIFY(p.waitForStarted());
        // The embedded server listening: the program catches the signal by then.
        const QString data = home.filePath(".local/share/hlv30512");
        const auto said = [&](const char* what) {
            QFile log(data + "/server.log");
            return log.open(QIODevice::ReadOnly) && log.readAll().contains(what);
        };
        QTRY_VERIFY_WITH_TIMEOUT(said("listening on"), 60000);
        QCOMPARE(::kill(static_cast<pid_t>(p.processId()), SIGTERM), 0);
        QVERIFY(p.waitForFinished(60000));
        QCOMPARE(p.exitStatus(), QProcess::NormalExit);
        QCOMPARE(p.exitCode(), 0);
        QVERIFY2(said("stopped"), "the embedded server was not stopped");
        QSettings state(data + "/state.ini", QSettings::IniFormat);
        QVERIFY2(state.contains("main/geometry"), qPrintable(state.allKeys().join(", ")));
        // The start-up steps ran before the signal was taken: their company is remembered.
        QCOMPARE(state.value("screens/frmReceitaBruta/fields/medEmpresa").toString(), QString("01"));
    }

    // A configured server that is not there: the screen cannot be created,
    // the reason is reported, the status is 1.
    void anUnreachableServerIsReported() {
        const int port = hlv::test::UnusedLoopbackPort();
        QTemporaryDir home;
        TRun r = Run({"--server", QString("127.0.0.1:%1").arg(port), "--screenshot", home.filePath("x.png")}, home.path());
        QVERIFY2(r.code == 1, qPrintable(QString("status %1: %2").arg(r.code).arg(r.err)));
        QVERIFY2(r.err.contains("a tela mostrou um erro"), qPrintable(r.err));
    }
};

QTEST_GUILESS_MAIN(ProgramTest)
#include "ProgramTest.moc"
