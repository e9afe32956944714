#pragma once
// Qt's own messages on standard error, for the programs built on Qt
// (hlv-report, hlv-desktop, hlv-desktop-icon).

#include <QString>

namespace hlv {

// True for a Qt message that tells the user nothing they could act on and is
// kept out of the terminal: "QStandardPaths: XDG_RUNTIME_DIR not set,
// defaulting to '...'", printed wherever that variable is unset (ssh, cron).
bool IsQtNoise(const QString& message);

// Installs, before the QApplication is made, a message handler that drops the
// messages IsQtNoise names and hands every other one, unchanged, to the
// handler that was there before (Qt's own, which prints it). Stays for the
// whole run: Qt may say it at any time it first asks for the runtime folder.
void QuietQtNoise();

}  // namespace hlv
