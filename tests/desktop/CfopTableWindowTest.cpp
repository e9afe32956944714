// "Fiscal › Tabela de CFOP e filiais...": the window of the import's tables
// over an hlv-server holding the import fixture, typed into and clicked as a
// user does: the company's CFOP table and branches, a CFOP mapped (and the
// file it was missing for then comes in), a refusal shown, a CFOP taken out,
// the default set added, a branch registered.
#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMenuBar>
#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>

#include <filesystem>

#include "desktop/CfopTableWindow.h"
#include "desktop/MainWindow.h"
#include "desktop/NfeImport.h"
#include "desktop/QtHostServices.h"
#include "desktop/ScreenWindow.h"
#include "platform/hosting/EmbeddedServer.h"
#include "tests/desktop/DesktopTestBed.h"

using namespace hlv;
using namespace hlv::desktop;
using hlv::desktop::test::TDesktopTestBed;

namespace {

const std::filesystem::path kNfeDir = HLV_NFE_DIR;

// The table's rows, each as its cells joined by " | ".
QStringList Rows(QTableWidget* t) {
    QStringList rows;
    for (int r = 0; r < t->rowCount(); ++r) {
        QStringList cells;
        for (int c = 0; c < t->columnCount(); ++c) cells << (t->item(r, c) ? t->item(r, c)->text() : QString());
        rows << cells.join(" | ");
    }
    return rows;
}

}  // namespace

class CfopTableWindowTest : public QObject, TDesktopTestBed {
    Q_OBJECT

    TCfopTableWindow* tables_ = nullptr;

    template <class W>
    W* Find(const char* name) {
        auto* w = tables_->findChild<W*>(name);
        if (!w) qFatal("no %s", name);
        return w;
    }
    void Type(const char* field, const QString& text) {
        auto* e = Find<QLineEdit>(field);
        e->clear();
        QTest::keyClicks(e, text);
    }
    void Click(const char* button) { QTest::mouseClick(Find<QPushButton>(button), Qt::LeftButton); }
    QStringList Cfops() { return Rows(Find<QTableWidget>("cfopRows")); }

private slots:
    void init() {
        QVERIFY(StartDesktop(
            [](const QTemporaryDir& dir) {
                return std::vector<std::string>{"--db", dir.filePath("dados.db").toStdString(), "--load",
                                                (kNfeDir / "fixture.json").string()};
            },
            {}));

        QAction* action = window_->CfopTableAction();
        QVERIFY(action);
        QCOMPARE(action->text(), QString::fromUtf8("Tabela de CFOP e filiais..."));
        QVERIFY(InMenu("&Fiscal", action));
        action->trigger();
        tables_ = dynamic_cast<TCfopTableWindow*>(window_->MdiArea()->activeSubWindow());
        QVERIFY(tables_);
        Type("cfopCompany", "1");
        Click("cfopLoad");
    }
    void cleanup() {
        tables_ = nullptr;
        StopDesktop();
    }

    void showsTheCompanysTables() {
        QCOMPARE(Find<QLineEdit>("cfopCompany")->text(), QString("01"));
        QCOMPARE(Cfops(), (QStringList{QString::fromUtf8("1202 | 07 | DEVOLUÇÃO DE VENDA"),
                                       QString::fromUtf8("5101 | 02 | VENDA DE PRODUÇÃO PRÓPRIA"),
                                       "5102 | 01 | VENDA DE MERCADORIAS", "6102 | 01 | VENDA DE MERCADORIAS"}));
        QCOMPARE(Rows(Find<QTableWidget>("branchRows")), (QStringList{"0001 | 11222333000181", "0002 | 11222333000262"}));
        QCOMPARE(tables_->Message(), QString::fromUtf8("4 CFOP(s) e 2 filial(is) da empresa 01."));

        Type("cfopCompany", "");
        Click("cfopLoad");
        QCOMPARE(tables_->Message(), QString::fromUtf8("Informe a empresa."));
        QCOMPARE(Cfops(), QStringList());
    }

    // The file refused for its CFOP comes in once the window maps it.
    void enterInTheCompanyLoadsItsTables() {
        Type("cfopCompany", "");
        Click("cfopLoad");
        QCOMPARE(Cfops(), QStringList());
        Type("cfopCompany", "1");
        QTest::keyClick(Find<QLineEdit>("cfopCompany"), Qt::Key_Return);
        QCOMPARE(tables_->Message(), QString::fromUtf8("4 CFOP(s) e 2 filial(is) da empresa 01."));
        QCOMPARE(Cfops().size(), 4);
    }

    void aMappedCfopLetsTheRefusedFileIn() {
        const QString file = QString::fromStdString((kNfeDir / "11-cfop-sem-tipo.xml").string());
        import::RunResult before = TNfeImport(window_).Import({file});
        QCOMPARE(before.files.size(), std::size_t(1));
        QCOMPARE(before.files[0].status, std::string("R"));

        Type("cfopCode", "5949");
        Type("cfopType", "01");
        Click("cfopMap");
        QVERIFY2(Cfops().contains("5949 | 01 | VENDA DE MERCADORIAS"), qPrintable(Cfops().join("; ")));
        QCOMPARE(Find<QLineEdit>("cfopCode")->text(), QString());

        import::RunResult after = TNfeImport(window_).Import({file});
        QCOMPARE(after.files.size(), std::size_t(1));
        QVERIFY2(after.files[0].status == "I", after.files[0].message.c_str());
    }

    void aRefusalIsShownAndChangesNothing() {
        const QStringList before = Cfops();
        Type("cfopCode", "4102");
        Type("cfopType", "01");
        Click("cfopMap");
        QVERIFY2(tables_->Message().contains(QString::fromUtf8("CFOP \"4102\" inválido")), qPrintable(tables_->Message()));
        QCOMPARE(Cfops(), before);
        QCOMPARE(Find<QLineEdit>("cfopCode")->text(), QString("4102"));  // left to be corrected

        Type("branchCode", "0003");
        Type("branchCnpj", "11222333000181");  // branch 0001's
        Click("branchAdd");
        QVERIFY(!tables_->Message().isEmpty());
        QCOMPARE(Find<QTableWidget>("branchRows")->rowCount(), 2);
    }

    void theSelectedCfopIsTakenOut() {
        Click("cfopRemove");
        QCOMPARE(tables_->Message(), QString::fromUtf8("Selecione na tabela o CFOP a retirar."));
        auto* rows = Find<QTableWidget>("cfopRows");
        rows->selectRow(1);  // 5101
        Click("cfopRemove");
        QCOMPARE(Cfops(), (QStringList{QString::fromUtf8("1202 | 07 | DEVOLUÇÃO DE VENDA"),
                                       "5102 | 01 | VENDA DE MERCADORIAS", "6102 | 01 | VENDA DE MERCADORIAS"}));
    }

    // Only the default set's CFOPs the company lacks, for the types there are (01, 02, 07).
    void theDefaultSetAddsWhatIsMissing() {
        Type("cfopCode", "5102");
        Type("cfopType", "07");  // a mapping of the company's own, kept
        Click("cfopMap");
        Click("cfopDefaults");
        const QStringList rows = Cfops();
        QCOMPARE(rows.size(), 21);
        QVERIFY(rows.contains(QString::fromUtf8("5102 | 07 | DEVOLUÇÃO DE VENDA")));
        QVERIFY(rows.contains("7102 | 01 | VENDA DE MERCADORIAS"));
        QVERIFY(rows.contains(QString::fromUtf8("2411 | 07 | DEVOLUÇÃO DE VENDA")));
        QVERIFY(!rows.join(";").contains("5933"));  // type 03 is not registered
    }

    void aBranchIsRegistered() {
        Type("branchCode", "0003");
        Type("branchCnpj", "11222333000343");
        Click("branchAdd");
        QCOMPARE(Rows(Find<QTableWidget>("branchRows")),
                 (QStringList{"0001 | 11222333000181", "0002 | 11222333000262", "0003 | 11222333000343"}));
        QCOMPARE(Find<QLineEdit>("branchCnpj")->text(), QString());
    }
};

QTEST_MAIN(CfopTableWindowTest)
#include "CfopTableWindowTest.moc"
