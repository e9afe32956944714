#include "desktop/NfeImport.h"

#include <QApplication>
#include <QFileDialog>
#include <QMessageBox>
#include <QProgressDialog>
#include <QPushButton>

#include "platform/hostlib/Config.h"
#include "tools/import/ImportSummary.h"
#include "tools/import/RemoteTarget.h"

namespace hlv::desktop {

namespace {

QString U(const std::string& s) { return QString::fromStdString(s); }
QString U(const char* s) { return QString::fromUtf8(s); }

}  // namespace

TNfeImport::TNfeImport(QWidget* parent) : parent_(parent) {}

std::optional<QStringList> TNfeImport::ChoosePaths() {
    QMessageBox ask(QMessageBox::Question, U("Importar notas fiscais (NF-e)"),
                    U("Importar arquivos XML de NF-e (ou .zip) escolhidos, ou todos os de uma pasta com as subpastas?"),
                    QMessageBox::NoButton, parent_);
    QPushButton* files = ask.addButton(U("&Arquivos..."), QMessageBox::AcceptRole);
    QPushButton* folder = ask.addButton(U("&Pasta..."), QMessageBox::AcceptRole);
    ask.addButton(U("&Cancelar"), QMessageBox::RejectRole);
    ask.exec();

    // Qt's own dialog, the same on every desktop (and drivable offscreen).
    QFileDialog dialog(parent_);
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    if (ask.clickedButton() == files) {
        dialog.setWindowTitle(U("Arquivos de NF-e"));
        dialog.setFileMode(QFileDialog::ExistingFiles);
        dialog.setNameFilters({U("NF-e (*.xml *.XML *.zip *.ZIP)"), U("Todos os arquivos (*)")});
    } else if (ask.clickedButton() == folder) {
        dialog.setWindowTitle(U("Pasta com arquivos de NF-e"));
        dialog.setFileMode(QFileDialog::Directory);
        dialog.setOption(QFileDialog::ShowDirsOnly);
    } else {
        return std::nullopt;
    }
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
    return dialog.selectedFiles();
}

import::RunResult TNfeImport::Import(const QStringList& paths) {
    std::vector<std::string> given;
    for (const auto& p : paths) given.push_back(p.toStdString());
    import::RunResult result;
    std::vector<import::ImportSource> sources;
    try {
        sources = import::CollectSources(given);
    } catch (const std::exception& e) {
        result.failure = e.what();
        return result;
    }

    QProgressDialog progress(U("Importando notas fiscais..."), U("Cancelar"), 0, static_cast<int>(sources.size()),
                             parent_);
    progress.setWindowTitle(U("Importar notas fiscais (NF-e)"));
    progress.setObjectName("nfeImportProgress");
    progress.setWindowModality(Qt::WindowModal);
    progress.setMinimumDuration(0);
    progress.setAutoClose(false);
    progress.setAutoReset(false);
    progress.setValue(0);
    progress.show();
    QApplication::processEvents();

    import::RunOptions run = options_;
    run.onProgress = [&](const import::Progress& p) {
        if (options_.onProgress) options_.onProgress(p);
        progress.setValue(static_cast<int>(p.done));
        progress.setLabelText(U("Importando notas fiscais... ") + QString::number(p.done) + U(" de ") +
                              QString::number(p.total));
        QApplication::processEvents();
    };
    run.cancelled = [&] {
        QApplication::processEvents();
        return progress.wasCanceled() || (options_.cancelled && options_.cancelled());
    };
    try {
        // One connection: the progress and the cancel stay on this thread.
        run.connections = 1;
        QApplication::setOverrideCursor(Qt::BusyCursor);
        // The screen's server, over its TLS; the login is the host's (the
        // dialog asks only when this server has not accepted one yet).
        result = import::RunImport(sources, import::RemoteTargets(TServerSettings{WebURL(), WebPort(), WebTls(), {}}),
                                   run);
        QApplication::restoreOverrideCursor();
    } catch (const std::exception& e) {
        result.total = sources.size();
        result.failure = e.what();
    }
    progress.close();
    return result;
}

void TNfeImport::ShowSummary(const import::RunResult& result) {
    const import::ImportSummary summary = import::ImportSummary::Of(result);
    QMessageBox box(summary.refused > 0 || !summary.failure.empty() ? QMessageBox::Warning : QMessageBox::Information,
                    U("Importar notas fiscais (NF-e)"), U(summary.Line()), QMessageBox::Ok, parent_);
    box.setObjectName("nfeImportSummary");
    if (!summary.refusedFiles.empty()) {
        QString details = U("Arquivos recusados:\n");
        for (const auto& [name, reason] : summary.refusedFiles) details += U(name) + U(": ") + U(reason) + "\n";
        box.setDetailedText(details);
    }
    box.exec();
}

bool TNfeImport::Run() {
    auto paths = ChoosePaths();
    if (!paths) return false;
    ShowSummary(Import(*paths));
    return true;
}

}  // namespace hlv::desktop
