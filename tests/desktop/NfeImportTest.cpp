// The desktop's NF-e import, offscreen, against an hlv-server holding the
// import fixture: the menu item, the choice of files or a folder, the file
// dialog, the progress dialog (and its cancel between batches, which keeps
// what was imported whole), and the summary with the refused files.
#include <QAction>
#include <QApplication>
#include <QFileDialog>
#include <QLineEdit>
#include <QMenuBar>
#include <QMessageBox>
#include <QProgressDialog>
#include <QTemporaryDir>
#include <QPointer>
#include <QSet>
#include <QTest>

#include <filesystem>

#include "desktop/MainWindow.h"
#include "desktop/NfeImport.h"
#include "desktop/QtHostServices.h"
#include "desktop/ScreenWindow.h"
#include "platform/hosting/EmbeddedServer.h"
#include "server/storage/SqliteDb.h"
#include "tests/desktop/DialogDriver.h"
#include "tests/desktop/DesktopTestBed.h"

using namespace hlv;
using namespace hlv::desktop;
using hlv::desktop::test::TDialogDriver;
using hlv::desktop::test::TDesktopTestBed;

namespace {

const std::filesystem::path kNfeDir = HLV_NFE_DIR;

// Chooses `button` in the files-or-folder question, then `paths` in the file dialog.
void Choose(TDialogDriver& d, const QString& button, const QStringList& paths) {
    d.Press(button);
    d.Queue([paths](QWidget* w) {
        auto* fd = qobject_cast<QFileDialog*>(w);
        if (!fd) return;
        if (fd->fileMode() == QFileDialog::Directory) {
            fd->setDirectory(paths.front());
        } else {
            fd->setDirectory(QFileInfo(paths.front()).absolutePath());
            QStringList names;
            for (const auto& p : paths) names << "\"" + QFileInfo(p).fileName() + "\"";
            // Typed into the name field: selectFile() leaves that field alone
            // when it already has the focus, which depends on how soon the
            // window was activated.
            auto* name = fd->findChild<QLineEdit*>("fileNameEdit");
            if (!name) return;
            name->setText(names.join(' '));
        }
        QMetaObject::invokeMethod(fd, "accept");
    });
}

// Notes every progress dialog that shows, whether or not a poll saw it.
class TProgressWatch : public QObject {
public:
    TProgressWatch() { qApp->installEventFilter(this); }
    ~TProgressWatch() override { qApp->removeEventFilter(this); }
    int shown = 0;
    int maximum = -1;

protected:
    bool eventFilter(QObject* o, QEvent* e) override {
        if (e->type() == QEvent::Show)
            if (auto* p = qobject_cast<QProgressDialog*>(o)) ++shown, maximum = p->maximum();
        return false;
    }
};

// Answers whatever comes: a progress dialog is left to run, a message box is
// read and closed.
struct TSummaryReader {
    QString text, details;
    void operator()(QWidget* w) {
        if (auto* box = qobject_cast<QMessageBox*>(w)) {
            text = box->text();
            details = box->detailedText();
            box->accept();
        }
    }
};

}  // namespace

class NfeImportTest : public QObject, TDesktopTestBed {
    Q_OBJECT


    std::string Db() const { return dir_->filePath("dados.db").toStdString(); }
    std::int64_t Notes() {
        server::SqliteDb db(Db());
        return db.QueryInt("SELECT count(*) FROM NFE");
    }
    std::int64_t NoteAmounts() {
        server::SqliteDb db(Db());
        return db.QueryInt("SELECT coalesce(sum(VRTOTALCENTAVOS), 0) FROM NFEVALOR");
    }
    // A folder with every test file, and one with three good ones.
    QString AllFiles() {
        const QString d = dir_->filePath("todas");
        std::filesystem::create_directories(d.toStdString());
        for (const auto& e : std::filesystem::directory_iterator(kNfeDir))
            if (e.path().extension() == ".xml")
                std::filesystem::copy_file(e.path(), std::filesystem::path(d.toStdString()) / e.path().filename());
        return d;
    }

private slots:
    void init() {
        QVERIFY(StartDesktop(
            [](const QTemporaryDir& dir) {
                return std::vector<std::string>{"--db", dir.filePath("dados.db").toStdString(), "--load",
                                                (kNfeDir / "fixture.json").string()};
            },
            {}));
    }
    void cleanup() { StopDesktop(); }

    void theMenuItemImportsAFolderAndShowsTheSummary() {
        QAction* action = window_->ImportNfeAction();
        QVERIFY(action);
        QCOMPARE(action->text(), QString::fromUtf8("Importar notas fiscais (NF-e)..."));
        QVERIFY(InMenu("&Fiscal", action));

        const QString folder = AllFiles();
        TDialogDriver d;
        TProgressWatch watch;
        Choose(d, QString::fromUtf8("Pasta..."), {folder});
        // The progress dialog if a poll catches it, then the summary.
        TSummaryReader reader;
        d.Queue([&](QWidget* w) { reader(w); });
        d.Queue([&](QWidget* w) { reader(w); });
        action->trigger();
        const QString summary = reader.text, details = reader.details;
        QVERIFY2(d.unexpected.isEmpty(), qPrintable(d.unexpected.join("; ")));
        QCOMPARE(watch.shown, 1);
        QCOMPARE(watch.maximum, 17);
        QCOMPARE(summary, QString::fromUtf8(
                              "17 arquivo(s): 5 importado(s), 0 já importado(s) antes, 1 cancelamento(s), "
                              "11 recusado(s). Meses com notas novas a recalcular: empresa 01: 03/2024; "
                              "empresa 02: 04/2024."));
        QVERIFY2(details.contains(QString::fromUtf8("07-denegada.xml: NF-e não autorizada pela SEFAZ: situação 302")),
                 qPrintable(details));
        QVERIFY(details.contains(QString::fromUtf8("11-cfop-sem-tipo.xml: CFOP 5949 sem tipo de operação")));
        QCOMPARE(details.count('\n'), 12);  // the title line and the 11 refused files
        QCOMPARE(Notes(), 5);
    }

    void chosenFilesAreImportedAndAgainStoredOnce() {
        TNfeImport import(window_);
        for (int round = 0; round < 2; ++round) {
            TDialogDriver d;
            Choose(d, QString::fromUtf8("Arquivos..."),
                   {QString::fromStdString((kNfeDir / "01-venda.xml").string()),
                    QString::fromStdString((kNfeDir / "03-devolucao-cliente.xml").string())});
            auto paths = import.ChoosePaths();
            QVERIFY(paths);
            QCOMPARE(paths->size(), 2);
            d.Queue([](QWidget*) {});  // the progress dialog, if a poll catches it
            import::RunResult r = import.Import(*paths);
            QCOMPARE(r.files.size(), std::size_t(2));
            const std::string want = round == 0 ? "I" : "J";
            QCOMPARE(r.files[0].status, want);
            QCOMPARE(r.files[1].status, want);
        }
        QCOMPARE(Notes(), 2);
        QCOMPARE(NoteAmounts(), 538960 + 8990);
    }

    void cancellingStopsBetweenBatchesAndKeepsWhatWasImported() {
        const QString folder = AllFiles();
        TNfeImport import(window_);
        import.Options().maxFilesPerBatch = 2;
        // The user presses Cancelar once the first two batches are in.
        bool shown = false;
        import.Options().onProgress = [&](const import::Progress& p) {
            auto* progress = window_->findChild<QProgressDialog*>("nfeImportProgress");
            shown = progress && progress->isVisible();
            if (p.done >= 4 && progress) progress->cancel();
        };
        import::RunResult r = import.Import({folder});
        QVERIFY(shown);
        QVERIFY(r.cancelled);
        QCOMPARE(r.files.size(), std::size_t(4));  // whole batches only, nothing after the cancel
        QCOMPARE(r.total, std::size_t(17));
        std::int64_t imported = 0;
        for (const auto& f : r.files) imported += f.status == "I" ? 1 : 0;
        QCOMPARE(Notes(), imported);

        TDialogDriver d;
        QString summary;
        d.Queue([&](QWidget* w) {
            if (auto* box = qobject_cast<QMessageBox*>(w)) summary = box->text(), box->accept();
        });
        import.ShowSummary(r);
        QVERIFY2(summary.contains(QString::fromUtf8("importação interrompida pelo usuário: ") +
                                  QString::number(r.total - r.files.size()) + QString::fromUtf8(" não enviado(s)")),
                 qPrintable(summary));
    }

    void choosingNothingImportsNothing() {
        {
            TDialogDriver d;
            d.Press("Cancelar");
            QVERIFY(!TNfeImport(window_).Run());
            QVERIFY2(d.unexpected.isEmpty(), qPrintable(d.unexpected.join("; ")));
        }
        {
            TDialogDriver d;
            d.Press(QString::fromUtf8("Pasta..."));
            d.Queue([](QWidget* w) {
                if (auto* fd = qobject_cast<QFileDialog*>(w)) fd->reject();
            });
            QVERIFY(!TNfeImport(window_).Run());
            QVERIFY2(d.unexpected.isEmpty(), qPrintable(d.unexpected.join("; ")));
        }
        QCOMPARE(Notes(), 0);
    }

    // Alt and a letter presses each of the first question's buttons: every
    // button has a letter, none the same.
    void theQuestionsButtonsHaveLettersOfTheirOwn() {
        TDialogDriver d;
        QStringList letters;
        d.Queue([&letters](QWidget* w) {
            auto* box = qobject_cast<QMessageBox*>(w);
            if (!box) {
                w->close();
                return;
            }
            for (QAbstractButton* b : box->buttons()) {
                const QString t = b->text();
                const qsizetype at = t.indexOf('&');
                letters << (at >= 0 && at + 1 < t.size() ? t.mid(at + 1, 1).toLower() : QString("(none: " + t + ")"));
            }
            for (QAbstractButton* b : box->buttons())
                if (QString(b->text()).remove('&') == "Cancelar") return b->click();
            box->done(0);
        });
        QVERIFY(!TNfeImport(window_).Run());
        QCOMPARE(letters.size(), 3);
        for (const QString& l : letters) QVERIFY2(l.size() == 1, qPrintable(l));
        QCOMPARE(QSet<QString>(letters.begin(), letters.end()).size(), letters.size());
    }

    void anUnreachableServerIsSaidInTheSummary() {
        host_->SetConfiguration(THostConfig{"127.0.0.1", 1});
        TNfeImport import(window_);
        import::RunResult r = import.Import({QString::fromStdString((kNfeDir / "01-venda.xml").string())});
        QVERIFY(r.failure);
        QVERIFY(r.files.empty());
        TDialogDriver d;
        QString summary;
        d.Queue([&](QWidget* w) {
            if (auto* box = qobject_cast<QMessageBox*>(w)) summary = box->text(), box->accept();
        });
        import.ShowSummary(r);
        QVERIFY2(summary.contains(QString::fromUtf8("importação interrompida")), qPrintable(summary));
    }
};

QTEST_MAIN(NfeImportTest)
#include "NfeImportTest.moc"
