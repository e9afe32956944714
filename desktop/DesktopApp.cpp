#include "desktop/DesktopApp.h"

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QLibraryInfo>
#include <QLocale>
#include <QMessageBox>
#include <QPalette>
#include <QPixmap>
#include <QSocketNotifier>
#include <QStatusBar>
#include <QStyleFactory>
#include <QTimer>
#include <QTranslator>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <tuple>
#include <iostream>
#include <string>
#include <vector>
#include <fcntl.h>
#include <unistd.h>

#include "desktop/AppIcon.h"
#include "desktop/DesktopConfig.h"
#include "desktop/DesktopOptions.h"
#include "desktop/Fonts.h"
#include "desktop/FormView.h"
#include "desktop/MainWindow.h"
#include "desktop/Palette.h"
#include "desktop/QtHostServices.h"
#include "desktop/ScreenWindow.h"
#include "desktop/StatusLine.h"
#include "platform/data/DataError.h"
#include "platform/data/FormatSettings.h"
#include "platform/net/NetError.h"
#include "platform/hosting/EmbeddedServer.h"
#include "platform/ui/Application.h"
#include "tools/report/QtMessages.h"

namespace hlv::desktop {

namespace {

constexpr int kExitOk = 0;
constexpr int kExitNoStart = 1;
constexpr int kExitUsage = 2;

void Complain(const std::string& message) { std::cerr << "hlv-desktop: " << message << std::endl; }

// While Qt opens the window system. Without a display it ends the program
// with a fatal message of its own (English, and a core dump); the user is
// told why instead. Its warnings on the way are kept back and shown only
// when the window system did open.
struct TOpeningMessages {
    QtMessageHandler previous = nullptr;
    std::vector<std::tuple<QtMsgType, QString, QString>> held;
};
TOpeningMessages* gOpening = nullptr;

void OpeningMessageHandler(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (type == QtFatalMsg) {
        Complain("não foi possível abrir a janela: não há uma tela gráfica disponível (confira a variável "
                 "DISPLAY ou WAYLAND_DISPLAY)");
        std::_Exit(kExitNoStart);
    }
    if (gOpening) gOpening->held.emplace_back(type, QString::fromUtf8(context.category ? context.category : ""), message);
}

// Answers for the screenshot run, which nobody watches: errors are reported
// on standard error, questions answered No, lookups closed.
class TUnattended : public IDialogResponder {
public:
    void Error(const std::string& text) override {
        ++errors;
        Complain("a tela mostrou um erro: " + TQtHostServices::BoxText(text).toStdString());
    }
    int Question(const std::string& text, TAskButtons buttons, int) override {
        const bool threeWay = buttons == TAskButtons::YesNoCancel;
        Complain(std::string("a tela perguntou (respondido ") + (threeWay ? "Cancelar" : "Não") +
                 "): " + TQtHostServices::BoxText(text).toStdString());
        return threeWay ? mrCancel : mrNo;
    }
    std::optional<int> Pick(TDataSource&, const std::string& title) override {
        Complain("uma pesquisa se abriu (fechada sem escolha): " + title);
        return std::nullopt;
    }
    int errors = 0;
};

// SIGTERM (the session ends, the system shuts down), SIGHUP (its terminal
// closed) and SIGINT (Ctrl+C) close the window as Arquivo › Sair does, so
// what is remembered is written and a row being typed is asked about,
// instead of the program dying on the spot. The handler only writes a byte
// to a pipe; the event loop reads it.
int gStopPipe[2] = {-1, -1};

void OnStopSignal(int) {
    const char byte = 1;
    [[maybe_unused]] const ssize_t n = ::write(gStopPipe[1], &byte, 1);
}

// Closes the window once no dialog is up and no user action runs (a
// question, a message box or a server call's busy animation is in the middle
// of a command, which runs on after it).
void CloseWhenNoDialog(QWidget& window) {
    if (QApplication::activeModalWidget() || QApplication::activePopupWidget() || Application().Dispatching()) {
        QTimer::singleShot(200, &window, [&window] { CloseWhenNoDialog(window); });
        return;
    }
    window.close();
}

// Early, before the embedded server starts: a signal that comes before the
// window exists waits in the pipe.
void CatchStopSignals() {
    if (gStopPipe[0] < 0 && ::pipe2(gStopPipe, O_CLOEXEC | O_NONBLOCK) != 0) return;
    struct sigaction action {};
    action.sa_handler = OnStopSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int sig : {SIGTERM, SIGHUP, SIGINT}) ::sigaction(sig, &action, nullptr);
}

void CloseOnStopSignals(QWidget& window) {
    if (gStopPipe[0] < 0) return;
    auto* notifier = new QSocketNotifier(gStopPipe[0], QSocketNotifier::Read, &window);
    QObject::connect(notifier, &QSocketNotifier::activated, &window, [&window] {
        char bytes[16];
        while (::read(gStopPipe[0], bytes, sizeof bytes) > 0) {
        }
        CloseWhenNoDialog(window);
    });
}

// The status line's text for the embedded server: where it listens and the
// database as the user knows it (under the home folder as "~").
std::string EmbeddedDescription(const TEmbeddedServer& server, std::string shown) {
    const QString home = QDir::homePath();
    if (!home.isEmpty() && home != "/" && shown.rfind(home.toStdString() + "/", 0) == 0)
        shown = "~" + shown.substr(home.toStdString().size());
    return "Servidor de aplicação: " + server.Host() + ":" + std::to_string(server.Port()) + " (demonstração, " +
           shown + ")";
}

}  // namespace

void ApplyDesktopStyle() {
    QApplication::setStyle(QStyleFactory::create("Fusion"));
    QPalette pal;
    const QColor face = ToQColor(clBtnFace);
    pal.setColor(QPalette::Window, face);
    pal.setColor(QPalette::Button, face);
    pal.setColor(QPalette::Base, QColor(255, 255, 255));
    pal.setColor(QPalette::AlternateBase, ToQColor(clInfoBk));
    pal.setColor(QPalette::WindowText, QColor(0, 0, 0));
    pal.setColor(QPalette::ButtonText, QColor(0, 0, 0));
    pal.setColor(QPalette::Text, QColor(0, 0, 0));
    pal.setColor(QPalette::Highlight, ToQColor(clHighlight));
    pal.setColor(QPalette::HighlightedText, QColor(255, 255, 255));
    pal.setColor(QPalette::ToolTipBase, ToQColor(clInfoBk));
    pal.setColor(QPalette::ToolTipText, QColor(0, 0, 0));
    pal.setColor(QPalette::Disabled, QPalette::WindowText, ToQColor(clGrayText));
    pal.setColor(QPalette::Disabled, QPalette::ButtonText, ToQColor(clGrayText));
    pal.setColor(QPalette::Disabled, QPalette::Text, ToQColor(clGrayText));
    QApplication::setPalette(pal);
    QFont font(SansFamily());
    font.setPixelSize(12);
    QApplication::setFont(font);
    QApplication::setWindowIcon(ApplicationIcon());
}

bool InstallQtTranslations() {
    auto* translator = new QTranslator(QCoreApplication::instance());
    if (!translator->load(QLocale(QLocale::Portuguese, QLocale::Brazil), QStringLiteral("qtbase"), QStringLiteral("_"),
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        delete translator;
        return false;
    }
    return QCoreApplication::installTranslator(translator);
}

void KeepEmbeddedServer(TEmbeddedServer& server, TQtHostServices& host, TMainWindow& window,
                        const std::string& dbPath, const std::string& logFile) {
    host.BeforeConnect = [&server, &host, &window, dbPath, logFile] {
        std::string reason;
        switch (server.RestartIfExited(&reason)) {
        case TEmbeddedRestart::None:
            return;
        case TEmbeddedRestart::Restarted: {
            host.SetConfiguration({server.Host(), server.Port()});
            window.SetServerAddress(EndpointText(server.Host(), server.Port()));
            window.StatusLine().SetServer(QString::fromStdString(EmbeddedDescription(server, dbPath)));
            const std::string message = "O servidor de aplicação embutido parou e foi reiniciado em " +
                                        EndpointText(server.Host(), server.Port()) + ".";
            Complain(message);
            window.statusBar()->showMessage(QString::fromStdString(message), 15000);
            return;
        }
        case TEmbeddedRestart::Failed: {
            // What the server said on its way out is in its log.
            const std::string said = logFile.empty() ? std::string() : LastLogLine(LogTail(logFile));
            const std::string message = "O servidor de aplicação embutido parou e não pôde ser reiniciado: " + reason +
                                        (said.empty() ? "" : " (" + said + ")");
            Complain(message);
            window.StatusLine().SetServer(QString::fromUtf8("Servidor de aplicação: parado"));
            window.SetServerAddress("parado");
            window.statusBar()->showMessage(QString::fromStdString(message));
            return;
        }
        }
    };
    // Noticed within a second also when no call comes, so the status line
    // does not go on naming a server that is gone.
    auto* watcher = new QTimer(&window);
    QObject::connect(watcher, &QTimer::timeout, &window, [&host] {
        if (host.BeforeConnect) host.BeforeConnect();
    });
    watcher->start(1000);
}

int RunDesktop(int argc, char** argv) {
    // --help and --version need no display.
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--help" || a == "-h") {
            std::cout << UsageText();
            return kExitOk;
        }
        if (a == "--version") {
            std::cout << "hlv-desktop " << HLV_VERSION << "\n";
            return kExitOk;
        }
    }

    QuietQtNoise();
    TOpeningMessages opening;
    gOpening = &opening;
    opening.previous = qInstallMessageHandler(OpeningMessageHandler);
    QApplication app(argc, argv);
    qInstallMessageHandler(opening.previous);
    gOpening = nullptr;
    for (const auto& [type, category, message] : opening.held) {
        const QByteArray c = category.toUtf8();
        QMessageLogContext context(nullptr, 0, nullptr, c.isEmpty() ? nullptr : c.constData());
        qt_message_output(type, context, message);
    }
    if (!InstallQtTranslations())
        Complain("as traduções do Qt não estão instaladas (pacote qt6-translations-l10n): os diálogos de arquivos e "
                 "de impressão aparecem em inglês");
    QApplication::setApplicationName("hlv-desktop");
    QApplication::setApplicationVersion(HLV_VERSION);
    ApplyDesktopStyle();

    // Qt took its own options (-platform, ...); the rest are ours.
    std::vector<std::string> args;
    const QStringList all = QCoreApplication::arguments();
    for (int i = 1; i < all.size(); ++i) args.push_back(all[i].toStdString());

    TDesktopOptions options;
    TDesktopConfig config;
    try {
        options = ParseDesktopOptions(args);
        config = ResolveConfig(options, ProcessEnvironment());
    } catch (const EUsageError& e) {
        Complain(std::string(e.what()) + " (veja --help)");
        return kExitUsage;
    }
    SetFormatLocale(config.locale);

    const bool unattended = !options.screenshot.empty();
    if (!unattended) CatchStopSignals();
    auto failStart = [&](const std::string& message) {
        Complain(message);
        if (!unattended) QMessageBox::critical(nullptr, QString::fromUtf8("Sistema Fiscal"), QString::fromStdString(message));
        return kExitNoStart;
    };

    // The application server: a configured one, or our own child process.
    TEmbeddedServer server;
    THostConfig hostConfig{config.serverHost, config.serverPort, config.tls};
    std::string serverDescription;
    if (config.embedded) {
        if (!QDir().mkpath(QString::fromStdString(config.dataDir)))
            return failStart("não foi possível criar a pasta de dados " + config.dataDir);
        TEmbeddedServerOptions so;
        so.serverPath = TEmbeddedServer::FindServerExecutable();
        so.logFile = config.dataDir + "/server.log";
        // --demo fills the database only when it holds no data yet.
        so.arguments = {"--db", config.dbPath, "--demo"};
        try {
            server.Start(so);
        } catch (const std::exception& e) {
            std::string log = LogTail(so.logFile);
            return failStart(std::string("o servidor de aplicação embutido não pôde iniciar: ") + e.what() +
                             (log.empty() ? "" : "\n" + log));
        }
        hostConfig = {server.Host(), server.Port()};
        serverDescription = EmbeddedDescription(server, config.dbPath);
    } else {
        serverDescription = "Servidor de aplicação: " + config.serverHost + ":" + std::to_string(config.serverPort);
    }

    TQtHostServices host(hostConfig);
    // The login dialog offers the user name of the last login (never the password).
    if (!unattended) host.SetRememberedUserFile(QString::fromStdString(config.statePath));
    THostServicesScope hostScope(host);
    TUnattended responder;
    if (unattended) host.SetResponder(&responder);
    Application().SetShowExceptionHook([&host](const std::string& message, std::exception_ptr error) {
        // The user reads the message; the cause behind it goes to the log.
        try {
            if (error) std::rethrow_exception(error);
        } catch (const EUserError& e) {
            if (!e.Detail().empty()) Complain(std::string(e.what()) + " [" + e.Detail() + "]");
        } catch (...) {
        }
        host.ShowError(message);
    });

    int status = kExitOk;
    {
        TMainWindowOptions wo;
        if (options.module) wo.modulePath = *options.module;
        wo.serverDescription = serverDescription;
        wo.serverAddress = EndpointText(hostConfig.serverHost, hostConfig.serverPort);
        // A screenshot run neither restores nor remembers: it shows what its
        // steps make, whatever the user did before.
        if (!unattended) wo.statePath = config.statePath;
        wo.restore = !options.noRestore;
        TMainWindow window(wo);
        host.SetMainWindow(&window);
        host.OnUserGiven = [&window](const QString& user) { window.StatusLine().SetUser(user); };
        if (config.embedded) KeepEmbeddedServer(server, host, window, config.dbPath, config.dataDir + "/server.log");
        window.PlaceAtStart();
        window.show();
        // The start-up steps run first; a signal that came meanwhile is
        // handled right after them.
        if (!unattended && !options.open) CloseOnStopSignals(window);

        if (options.open) {
            QTimer::singleShot(0, &window, [&] {
                TScreenWindow* screen = window.OpenScreen();
                if (!screen) {
                    if (unattended) {
                        status = kExitNoStart;
                        QApplication::exit(status);
                    } else {
                        CloseOnStopSignals(window);
                    }
                    return;
                }
                for (const TStartupAction& action : options.actions) {
                    if (!screen || !screen->Form()) break;
                    try {
                        if (action.kind == TStartupAction::Keys) {
                            screen->View().TypeKeys(action.argument);
                        } else if (action.kind == TStartupAction::Report) {
                            window.OpenReport();
                        } else if (!screen->View().ClickPage(action.argument)) {
                            Complain("--page: a tela não tem a página \"" + action.argument + "\"");
                            status = kExitUsage;
                        }
                    } catch (const std::invalid_argument& e) {
                        Complain(std::string("--keys: ") + e.what());
                        status = kExitUsage;
                    }
                }
                if (!unattended) {
                    CloseOnStopSignals(window);
                    return;
                }
                // Everything painted as it is now, then the picture.
                QCoreApplication::processEvents();
                const QImage image = window.grab().toImage();
                if (!image.save(QString::fromStdString(options.screenshot), "PNG")) {
                    Complain("não foi possível gravar a imagem " + options.screenshot);
                    status = kExitNoStart;
                } else if (status == kExitOk && responder.errors > 0) {
                    status = kExitNoStart;
                }
                QApplication::exit(status);
            });
        }
        const int rc = QApplication::exec();
        if (status == kExitOk) status = rc;
        // From here on a stop signal ends the program as it did before.
        for (int sig : {SIGTERM, SIGHUP, SIGINT}) std::signal(sig, SIG_DFL);
        host.BeforeConnect = nullptr;
        window.CloseScreens();
        host.OnUserGiven = nullptr;
        host.SetMainWindow(nullptr);
    }
    Application().SetShowExceptionHook(nullptr);
    server.Stop();
    return status;
}

}  // namespace hlv::desktop
