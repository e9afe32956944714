#pragma once
// "Importar notas fiscais (NF-e)...": the user picks files or a folder, the
// files go to the application server in batches under a progress dialog
// that can be cancelled (between batches, so every batch is stored whole or
// not at all), and the summary lists the refused files with their reasons.
// The import itself is the server's; this is its dialog.

#include <QString>
#include <QStringList>
#include <optional>
#include <string>

#include "tools/import/ImportRunner.h"

class QWidget;

namespace hlv::desktop {

class TNfeImport {
public:
    // The server of the host configuration (the one the screen uses).
    explicit TNfeImport(QWidget* parent);

    // The whole command: choose, import, show the summary. False when the
    // user chose nothing.
    bool Run();

    // Files (.xml, .zip) or a folder; nullopt when the user cancelled.
    std::optional<QStringList> ChoosePaths();
    // Imports under the progress dialog; the server's answers so far.
    import::RunResult Import(const QStringList& paths);
    void ShowSummary(const import::RunResult& result);

    // Batch sizes, and callbacks run besides the dialog's own (tests make
    // the batches small to see several, and watch the progress).
    import::RunOptions& Options() { return options_; }

private:
    QWidget* parent_;
    import::RunOptions options_;
};

// The texts of the command.
inline constexpr const char* kImportNfeMenu = "Importar notas fiscais (NF-e)...";

}  // namespace hlv::desktop
