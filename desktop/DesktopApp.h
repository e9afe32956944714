#pragma once
// The whole program: command line, configuration, number format, the
// embedded server when none is configured, the Qt application with the main
// window, and the start-up steps (--open, --keys, --page, --screenshot).

#include <string>

namespace hlv {
class TEmbeddedServer;
}

namespace hlv::desktop {

class TMainWindow;
class TQtHostServices;

// Exit status: 0 fine; 1 the program could not start (server, module) or
// the screenshot run saw an error; 2 a bad command line or configuration.
int RunDesktop(int argc, char** argv);

// The embedded server kept going while the window is open: when it has
// exited on its own (crashed, killed), the next call to the server (the
// host's BeforeConnect) or the watcher, within a second, starts it again over
// the same database, on the same port when it is free, else on another one
// that the host and the status line then name; the status bar says so once.
// When it does not start again it is given up with the reason in the status
// bar, with the last line of the server's log (logFile); calls then fail
// with the usual message. Clear host.BeforeConnect before the window or the
// server goes.
void KeepEmbeddedServer(TEmbeddedServer& server, TQtHostServices& host, TMainWindow& window,
                        const std::string& dbPath, const std::string& logFile);

// The look shared by the program and the tests: Fusion with the classic
// desktop colours, a small sans font.
void ApplyDesktopStyle();

// Qt's own texts (the file dialogs' "Examinar", "Nome do arquivo", their
// buttons, the print dialog, the editors' context menus) in Brazilian
// Portuguese, as every text of the program is, whatever the number format:
// Qt's translations from the system (Debian's qt6-translations-l10n).
// False when they are not installed (Qt's English texts stay).
bool InstallQtTranslations();

}  // namespace hlv::desktop
