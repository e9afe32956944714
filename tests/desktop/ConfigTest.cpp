// The desktop's command line, configuration (settings file, environment,
// command line), key translation, pictures and font fitting.
#include <QFile>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <QTest>
#include <map>

#include "desktop/DesktopConfig.h"
#include "desktop/DesktopOptions.h"
#include "desktop/Fonts.h"
#include "desktop/Keys.h"
#include "platform/data/FormatSettings.h"
#include "desktop/Palette.h"

using namespace hlv;
using namespace hlv::desktop;

namespace {

TDesktopOptions Parse(std::vector<std::string> args) { return ParseDesktopOptions(args); }

TEnvLookup Env(std::map<std::string, std::string> vars) {
    return [vars](const std::string& name) -> std::optional<std::string> {
        auto it = vars.find(name);
        if (it == vars.end()) return std::nullopt;
        return it->second;
    };
}

std::string UsageErrorOf(const std::function<void()>& f) {
    try {
        f();
    } catch (const EUsageError& e) {
        return e.what();
    }
    return "(no error)";
}

}  // namespace

class ConfigTest : public QObject {
    Q_OBJECT

    QTemporaryDir dir_;

    std::string WriteSettings(const QByteArray& text) {
        const QString path = dir_.filePath("desktop.ini");
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) qFatal("cannot write the settings file");
        f.write(text);
        return path.toStdString();
    }

private slots:
    void optionsAreRead() {
        auto o = Parse({"--server", "fiscal.example:4055", "--locale=pt_BR", "--keys", "01\\t", "--page", "Receita Bruta",
                        "--screenshot", "out.png"});
        QCOMPARE(*o.serverHost, std::string("fiscal.example"));
        QCOMPARE(*o.serverPort, 4055);
        QCOMPARE(*o.locale, std::string("pt_BR"));
        QCOMPARE(o.screenshot, std::string("out.png"));
        QVERIFY(o.open);  // implied by the start-up steps
        QCOMPARE(o.actions.size(), std::size_t(2));
        QCOMPARE(o.actions[0].kind, TStartupAction::Keys);
        QCOMPARE(o.actions[0].argument, std::string("01\\t"));
        QCOMPARE(o.actions[1].kind, TStartupAction::Page);

        auto v6 = Parse({"--server=[::1]:80"});
        QCOMPARE(*v6.serverHost, std::string("::1"));
        QVERIFY(Parse({"--open"}).open);
        QVERIFY(!Parse({}).open);
        QVERIFY(Parse({"--no-restore"}).noRestore);
        QVERIFY(!Parse({"--no-restore"}).open);
        QVERIFY(!Parse({}).noRestore);
        QVERIFY(Parse({"-h"}).help);
        QVERIFY(Parse({"--version"}).version);
    }

    void badOptionsAreRefused_data() {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("message");
        QTest::newRow("unknown") << QStringList{"--frobnicate"} << "opção desconhecida \"--frobnicate\"";
        QTest::newRow("no value") << QStringList{"--server"} << "precisa de um valor";
        QTest::newRow("no port") << QStringList{"--server", "host"} << "HOST:PORT";
        QTest::newRow("empty host") << QStringList{"--server", ":4055"} << "HOST:PORT";
        QTest::newRow("port zero") << QStringList{"--server", "h:0"} << "fora do intervalo de 1 a 65535";
        QTest::newRow("port too big") << QStringList{"--server", "h:65536"} << "fora do intervalo de 1 a 65535";
        QTest::newRow("port not a number") << QStringList{"--server", "h:40a"} << "não é um número de porta";
        QTest::newRow("blank in host") << QStringList{"--server", "a b:1"} << "tem espaços ou caracteres de controle";
        QTest::newRow("flag with value") << QStringList{"--open=yes"} << "não aceita valor";
        QTest::newRow("no-restore with value") << QStringList{"--no-restore=1"} << "não aceita valor";
        QTest::newRow("db with server") << QStringList{"--server", "h:1", "--db", "x.db"} << "não combina com --server";
        QTest::newRow("empty page") << QStringList{"--page", ""} << "--page precisa do nome de uma página";
        QTest::newRow("pin not a fingerprint") << QStringList{"--tls-pin", "abc"} << "SHA-256";
        QTest::newRow("empty CA file") << QStringList{"--tls-ca", ""} << "informe o arquivo das autoridades certificadoras";
    }
    void badOptionsAreRefused() {
        QFETCH(QStringList, args);
        QFETCH(QString, message);
        std::vector<std::string> a;
        for (const QString& s : args) a.push_back(s.toStdString());
        const std::string what = UsageErrorOf([&] { ParseDesktopOptions(a); });
        QVERIFY2(QString::fromStdString(what).contains(message), what.c_str());
    }

    void noServerConfiguredRunsTheEmbeddedOne() {
        auto c = ResolveConfig(Parse({}), Env({{"HOME", "/home/ana"}}));
        QVERIFY(c.embedded);
        QCOMPARE(c.configFile, std::string("/home/ana/.config/hlv30512/desktop.ini"));
        QCOMPARE(c.dataDir, std::string("/home/ana/.local/share/hlv30512"));
        QCOMPARE(c.dbPath, std::string("/home/ana/.local/share/hlv30512/demo.db"));
        QCOMPARE(c.statePath, std::string("/home/ana/.local/share/hlv30512/state.ini"));
        QCOMPARE(c.locale, std::string("pt_BR"));  // no locale anywhere: the product users' own

        auto x = ResolveConfig(Parse({"--db", "/tmp/other.db"}),
                               Env({{"HOME", "/home/ana"}, {"XDG_CONFIG_HOME", "/cfg"}, {"XDG_DATA_HOME", "/data"}}));
        QCOMPARE(x.configFile, std::string("/cfg/hlv30512/desktop.ini"));
        QCOMPARE(x.dataDir, std::string("/data/hlv30512"));
        QCOMPARE(x.dbPath, std::string("/tmp/other.db"));

        // A relative XDG folder is ignored, as the server ignores it.
        auto r = ResolveConfig(Parse({}), Env({{"HOME", "/home/ana"}, {"XDG_CONFIG_HOME", "cfg"}, {"XDG_DATA_HOME", "data"}}));
        QCOMPARE(r.configFile, std::string("/home/ana/.config/hlv30512/desktop.ini"));
        QCOMPARE(r.dataDir, std::string("/home/ana/.local/share/hlv30512"));

        QVERIFY(QString::fromStdString(UsageErrorOf([] { ResolveConfig(Parse({}), Env({})); })).contains("HOME"));
    }

    // Each value comes from the strongest source that gives one: the
    // command line, then the environment, then the settings file.
    void sourcesOverrideEachOther() {
        const std::string ini = WriteSettings("[server]\nhost=file-host\nport=1111\n[display]\nlocale=de_DE\n");
        const auto base = std::map<std::string, std::string>{{"HOME", "/h"}};

        auto fromFile = ResolveConfig(Parse({"--config", ini}), Env(base));
        QVERIFY(!fromFile.embedded);
        QCOMPARE(fromFile.serverHost, std::string("file-host"));
        QCOMPARE(fromFile.serverPort, 1111);
        QCOMPARE(fromFile.locale, std::string("de_DE"));

        auto env = base;
        env["HLV_SERVER_HOST"] = "env-host";
        env["HLV_SERVER_PORT"] = "2222";
        env["LANG"] = "pt_BR.UTF-8";
        auto fromEnv = ResolveConfig(Parse({"--config", ini}), Env(env));
        QCOMPARE(fromEnv.serverHost, std::string("env-host"));
        QCOMPARE(fromEnv.serverPort, 2222);
        QCOMPARE(fromEnv.locale, std::string("de_DE"));  // the file names one; the environment's is the fallback

        auto fromArgs = ResolveConfig(Parse({"--config", ini, "--server", "cli-host:3333", "--locale", "pt_BR"}), Env(env));
        QCOMPARE(fromArgs.serverHost, std::string("cli-host"));
        QCOMPARE(fromArgs.serverPort, 3333);
        QCOMPARE(fromArgs.locale, std::string("pt_BR"));

        // A host from the environment with the port of the file.
        auto mixedEnv = base;
        mixedEnv["HLV_SERVER_HOST"] = "env-host";
        auto mixed = ResolveConfig(Parse({"--config", ini}), Env(mixedEnv));
        QCOMPARE(mixed.serverHost, std::string("env-host"));
        QCOMPARE(mixed.serverPort, 1111);

        // An empty variable counts as unset.
        auto emptyEnv = base;
        emptyEnv["HLV_SERVER_HOST"] = "";
        QCOMPARE(ResolveConfig(Parse({"--config", ini}), Env(emptyEnv)).serverHost, std::string("file-host"));
    }

    // TLS from the command line over the settings file; never for the embedded server.
    void tlsSettings() {
        const auto base = std::map<std::string, std::string>{{"HOME", "/h"}};
        const std::string plain = WriteSettings("[server]\nhost=srv\nport=1\n");
        QVERIFY(!ResolveConfig(Parse({"--config", plain}), Env(base)).tls.enabled);

        const std::string ca = WriteSettings("[server]\nhost=srv\nport=1\ntls-ca=/etc/ca.pem\n");
        auto fromFile = ResolveConfig(Parse({"--config", ca}), Env(base));
        QVERIFY(fromFile.tls.enabled);
        QCOMPARE(fromFile.tls.caFile, std::string("/etc/ca.pem"));
        auto fromArgs = ResolveConfig(Parse({"--config", ca, "--tls-pin", "AB:AB:AB:AB:AB:AB:AB:AB:AB:AB:AB:AB:AB:AB:AB:AB:AB:AB:AB:AB:AB:AB:AB:AB:AB:AB:AB:AB:AB:AB:AB:AB"}), Env(base));
        QVERIFY(fromArgs.tls.enabled);
        QVERIFY(fromArgs.tls.caFile.empty());
        QCOMPARE(fromArgs.tls.pinSha256, std::string("abababababababababababababababababababababababababababababababab"));

        const std::string yes = WriteSettings("[server]\nhost=srv\nport=1\ntls=yes\n");
        QVERIFY(ResolveConfig(Parse({"--config", yes}), Env(base)).tls.enabled);

        const std::string bad = WriteSettings("[server]\nhost=srv\nport=1\ntls=maybe\n");
        QVERIFY(QString::fromStdString(UsageErrorOf([&] { ResolveConfig(Parse({"--config", bad}), Env(base)); }))
                    .contains("tls é yes ou no, não \"maybe\""));
        const std::string badPin = WriteSettings("[server]\nhost=srv\nport=1\ntls-pin=12\n");
        QVERIFY(QString::fromStdString(UsageErrorOf([&] { ResolveConfig(Parse({"--config", badPin}), Env(base)); }))
                    .contains("SHA-256"));
        const std::string none = WriteSettings("");
        QVERIFY(QString::fromStdString(UsageErrorOf([&] { ResolveConfig(Parse({"--config", none, "--tls"}), Env(base)); }))
                    .contains("servidor embutido roda em loopback"));
    }

    void incompleteOrWrongServerSettingsAreRefused_data() {
        QTest::addColumn<QByteArray>("ini");
        QTest::addColumn<QString>("host");
        QTest::addColumn<QString>("port");
        QTest::addColumn<QString>("message");
        QTest::newRow("host, no port") << QByteArray("") << "srv" << "" << "nenhuma porta está configurada";
        QTest::newRow("port, no host") << QByteArray("") << "" << "4055" << "nenhum servidor está configurado";
        QTest::newRow("file host, no port") << QByteArray("[server]\nhost=srv\n") << "" << "" << "nenhuma porta";
        QTest::newRow("env port out of range") << QByteArray("") << "srv" << "70000" << "fora do intervalo de 1 a 65535";
        QTest::newRow("file port not a number") << QByteArray("[server]\nhost=srv\nport=http\n") << "" << ""
                                                << "não é um número de porta";
        QTest::newRow("file host with blanks") << QByteArray("[server]\nhost=a b\nport=1\n") << "" << "" << "tem espaços ou caracteres de controle";
        QTest::newRow("file locale unknown") << QByteArray("[display]\nlocale=xx_YY\n") << "" << "" << "locale desconhecido";
    }
    void incompleteOrWrongServerSettingsAreRefused() {
        QFETCH(QByteArray, ini);
        QFETCH(QString, host);
        QFETCH(QString, port);
        QFETCH(QString, message);
        const std::string path = WriteSettings(ini);
        std::map<std::string, std::string> env{{"HOME", "/h"}};
        if (!host.isEmpty()) env["HLV_SERVER_HOST"] = host.toStdString();
        if (!port.isEmpty()) env["HLV_SERVER_PORT"] = port.toStdString();
        const std::string what = UsageErrorOf([&] { ResolveConfig(Parse({"--config", path}), Env(env)); });
        QVERIFY2(QString::fromStdString(what).contains(message), what.c_str());
    }

    void localeFromTheEnvironment() {
        QCOMPARE(ResolveConfig(Parse({}), Env({{"HOME", "/h"}, {"LANG", "pt_BR.UTF-8"}})).locale, std::string("pt_BR.UTF-8"));
        // LC_ALL first, then LC_NUMERIC, then LANG.
        QCOMPARE(ResolveConfig(Parse({}), Env({{"HOME", "/h"}, {"LC_ALL", "de_DE"}, {"LANG", "pt_BR"}})).locale,
                 std::string("de_DE"));
        QCOMPARE(ResolveConfig(Parse({}), Env({{"HOME", "/h"}, {"LC_NUMERIC", "en_US"}, {"LANG", "pt_BR"}})).locale,
                 std::string("en_US"));
        // One the number format does not know, and C or POSIX: pt_BR, not a
        // refusal to start.
        QCOMPARE(ResolveConfig(Parse({}), Env({{"HOME", "/h"}, {"LANG", "tlh_KX"}})).locale, std::string("pt_BR"));
        QCOMPARE(ResolveConfig(Parse({}), Env({{"HOME", "/h"}, {"LANG", "C.UTF-8"}})).locale, std::string("pt_BR"));
        QCOMPARE(ResolveConfig(Parse({}), Env({{"HOME", "/h"}, {"LC_ALL", "POSIX"}})).locale, std::string("pt_BR"));
        // C named on the command line is the user's choice.
        QCOMPARE(ResolveConfig(Parse({"--locale", "C"}), Env({{"HOME", "/h"}})).locale, std::string("C"));
        QVERIFY(QString::fromStdString(UsageErrorOf([] { ResolveConfig(Parse({"--locale", "tlh"}), Env({{"HOME", "/h"}})); }))
                    .contains("locale desconhecido"));
        QVERIFY(QString::fromStdString(
                    UsageErrorOf([] { ResolveConfig(Parse({"--config", "/nonexistent/x.ini"}), Env({{"HOME", "/h"}})); }))
                    .contains("não existe"));
    }

    void keysBecomeModelInput_data() {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("vk");
        QTest::addColumn<unsigned>("shift");
        QTest::addColumn<QString>("typed");
        const int none = Qt::NoModifier;
        QTest::newRow("tab") << int(Qt::Key_Tab) << none << "\t" << int(TKeyInput::Key) << int(VK_TAB) << 0u << "";
        QTest::newRow("backtab") << int(Qt::Key_Backtab) << int(Qt::ShiftModifier) << "" << int(TKeyInput::Key)
                                 << int(VK_TAB) << unsigned(ssShift) << "";
        QTest::newRow("enter") << int(Qt::Key_Return) << none << "\r" << int(TKeyInput::Key) << int(VK_RETURN) << 0u << "";
        QTest::newRow("keypad enter") << int(Qt::Key_Enter) << int(Qt::KeypadModifier) << "\r" << int(TKeyInput::Key)
                                      << int(VK_RETURN) << 0u << "";
        QTest::newRow("escape") << int(Qt::Key_Escape) << none << "\x1b" << int(TKeyInput::Key) << int(VK_ESCAPE) << 0u
                                << "";
        QTest::newRow("backspace") << int(Qt::Key_Backspace) << none << "\b" << int(TKeyInput::Key) << int(VK_BACK) << 0u
                                   << "";
        QTest::newRow("ctrl+delete") << int(Qt::Key_Delete) << int(Qt::ControlModifier) << "" << int(TKeyInput::Key)
                                     << int(VK_DELETE) << unsigned(ssCtrl) << "";
        QTest::newRow("insert") << int(Qt::Key_Insert) << none << "" << int(TKeyInput::Key) << int(VK_INSERT) << 0u << "";
        QTest::newRow("page down") << int(Qt::Key_PageDown) << none << "" << int(TKeyInput::Key) << int(VK_NEXT) << 0u
                                   << "";
        QTest::newRow("f2") << int(Qt::Key_F2) << none << "" << int(TKeyInput::Key) << int(VK_F2) << 0u << "";
        QTest::newRow("digit") << int(Qt::Key_3) << none << "3" << int(TKeyInput::Text) << 0 << 0u << "3";
        QTest::newRow("capital") << int(Qt::Key_A) << int(Qt::ShiftModifier) << "A" << int(TKeyInput::Text) << 0
                                 << unsigned(ssShift) << "A";
        QTest::newRow("accented") << 0 << none << QString::fromUtf8("ç") << int(TKeyInput::Text) << 0 << 0u
                                  << QString::fromUtf8("ç");
        QTest::newRow("space") << int(Qt::Key_Space) << none << " " << int(TKeyInput::Text) << 0 << 0u << " ";
        QTest::newRow("ctrl+c") << int(Qt::Key_C) << int(Qt::ControlModifier) << "\x03" << int(TKeyInput::Key) << int('C')
                                << unsigned(ssCtrl) << "";
        QTest::newRow("shift alone") << int(Qt::Key_Shift) << int(Qt::ShiftModifier) << "" << int(TKeyInput::None) << 0
                                     << unsigned(ssShift) << "";
    }
    void keysBecomeModelInput() {
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QFETCH(QString, text);
        QFETCH(int, kind);
        QFETCH(int, vk);
        QFETCH(unsigned, shift);
        QFETCH(QString, typed);
        const TKeyInput in = TranslateKey(key, Qt::KeyboardModifiers(modifiers), text);
        QCOMPARE(int(in.kind), kind);
        if (in.kind == TKeyInput::Key) QCOMPARE(int(in.key), vk);
        QCOMPARE(in.shift.Bits(), shift);
        QCOMPARE(QString::fromStdString(in.text), typed);
    }

    // The keypad's decimal key types the decimal separator of the number
    // format, whatever the keyboard layout puts on it; the main keyboard's
    // point stays a point.
    void theKeypadDecimalKeyTypesTheLocalesSeparator() {
        const TFormatSettings saved = FormatSettings();
        struct Case {
            const char* locale;
            int key;
            int modifiers;
            const char* text;
            const char* typed;
        };
        for (const Case& c : {Case{"pt_BR", Qt::Key_Period, Qt::KeypadModifier, ".", ","},
                              Case{"pt_BR", Qt::Key_Comma, Qt::KeypadModifier, ",", ","},
                              Case{"C", Qt::Key_Comma, Qt::KeypadModifier, ",", "."},
                              Case{"pt_BR", Qt::Key_Period, Qt::NoModifier, ".", "."}}) {
            SetFormatLocale(c.locale);
            const TKeyInput in = TranslateKey(c.key, Qt::KeyboardModifiers(c.modifiers), c.text);
            QCOMPARE(int(in.kind), int(TKeyInput::Text));
            QCOMPARE(in.text, std::string(c.typed));
        }
        SetFormatSettings(saved);
    }

    void picturesKeepTheirPixels() {
        TBitmap b(3, 2, clOlive);
        b.SetPixel(1, 0, clRed);
        b.SetPixel(2, 1, RGBColor(0, 128, 128));
        const QImage opaque = ToQImage(b);
        QCOMPARE(opaque.size(), QSize(3, 2));
        QCOMPARE(QColor(opaque.pixel(1, 0)), QColor(255, 0, 0));
        QCOMPARE(QColor(opaque.pixel(2, 1)), QColor(0, 128, 128));
        QCOMPARE(qAlpha(opaque.pixel(0, 0)), 255);

        const QImage see = ToQImage(b, clOlive);
        QCOMPARE(qAlpha(see.pixel(0, 0)), 0);
        QCOMPARE(qAlpha(see.pixel(1, 0)), 255);
        QVERIFY(ToQImage(TBitmap()).isNull());
    }

    void captionsAreFittedToTheirWidth() {
        const QFont f = ToQFont(TFont{"MS Sans Serif", 12, true});
        QCOMPARE(f.pixelSize(), 12);
        QVERIFY(f.bold());
        QCOMPARE(f.family(), SansFamily());
        const QString text = QString::fromUtf8("Tabela Simples Nacional");
        const int natural = QFontMetrics(f).horizontalAdvance(text);
        QCOMPARE(FitFont(f, text, natural + 5), f);  // fits: untouched
        const QFont fitted = FitFont(f, text, natural * 85 / 100);
        QVERIFY(QFontMetrics(fitted).horizontalAdvance(text) <= natural * 85 / 100);
    }
};

QTEST_MAIN(ConfigTest)
#include "ConfigTest.moc"
