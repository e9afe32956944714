// "Relatórios › Receita Bruta e RBT12...": the report window over the screen
// module and an embedded demonstration server — its defaults taken from the
// screen, a refusal shown in the window, the exports and printing — and the
// chart drawn offscreen and read back from its pixels.
#include <QAction>
#include <QApplication>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QPrinter>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>

#include "desktop/DesktopApp.h"
#include "desktop/MainWindow.h"
#include "desktop/QtHostServices.h"
#include "desktop/ReportWindow.h"
#include "desktop/ScreenWindow.h"
#include "platform/data/FormatSettings.h"
#include "platform/hosting/EmbeddedServer.h"
#include "platform/ui/Ui.h"
#include "tools/report/ReportPainter.h"
#include "tests/desktop/DesktopTestBed.h"

using namespace hlv;
using namespace hlv::desktop;
using hlv::desktop::test::TDesktopTestBed;

namespace {

QString Cell(QTableWidget* t, int row, int col) {
    auto* item = t->item(row, col);
    return item ? item->text() : QString("<none>");
}

std::string ReadFile(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll().toStdString() : std::string();
}

// A year of a made-up company: revenue rising to May, a month not stored in
// August, RBT12 growing through the year.
report::TRevenueReport ChartReport() {
    report::TRevenueReport r;
    r.companyCode = "01";
    r.companyName = "EMPRESA DO GRÁFICO";
    r.tableCode = "00001";
    r.tableName = "ANEXO I";
    r.year = 2024;
    const report::Cents revenue[] = {1000000, 2000000, 3000000, 4000000, 9000000, 5000000,
                                     4000000, -1,      3000000, 2000000, 1000000, 500000};
    for (int m = 1; m <= 12; ++m) {
        report::TReportRow row;
        row.year = 2024;
        row.month = m;
        if (revenue[m - 1] >= 0) row.revenue = revenue[m - 1];
        row.rbt12 = 30000000 + 2000000 * m;
        row.annex = "I";
        r.rows.push_back(row);
    }
    return r;
}

bool IsBar(QRgb c) { return qAbs(qRed(c) - 70) < 12 && qAbs(qGreen(c) - 110) < 12 && qAbs(qBlue(c) - 170) < 12; }
bool IsLine(QRgb c) { return qRed(c) > 170 && qGreen(c) < 120 && qBlue(c) < 90; }

}  // namespace

class ReportWindowTest : public QObject, TDesktopTestBed {
    Q_OBJECT


    template <class W>
    W* Find(QWidget* in, const char* name) {
        auto* w = in->findChild<W*>(name);
        if (!w) qFatal("no %s", name);
        return w;
    }

private slots:
    void initTestCase() {
        ApplyDesktopStyle();
        SetFormatLocale("pt_BR");
    }
    void cleanupTestCase() { SetFormatLocale("C"); }

    void init() {
        TMainWindowOptions options;
        options.modulePath = HLV_TEST_MODULE;
        QVERIFY(StartDesktop(
            [](const QTemporaryDir& dir) {
                return std::vector<std::string>{"--db", dir.filePath("demo.db").toStdString(), "--demo"};
            },
            options));
    }

    void cleanup() { StopDesktop(); }

    void theMenuOpensTheReportOfWhatTheScreenShows() {
        window_->OpenScreenAction()->trigger();
        TScreenWindow* screen = window_->ScreenWindow();
        QVERIFY(screen);
        TForm& form = *screen->Form();
        dynamic_cast<TCustomEdit*>(form.FindComponent("medEmpresa"))->SetText("01");
        dynamic_cast<TCustomEdit*>(form.FindComponent("medTabelaSN"))->SetText("00001");
        dynamic_cast<TSpinEdit*>(form.FindComponent("spinAno"))->SetValue(2024);

        QAction* action = window_->OpenReportAction();
        QCOMPARE(action->text(), QString::fromUtf8("Receita Bruta e RBT12..."));
        action->trigger();
        auto* report = dynamic_cast<TReportWindow*>(window_->MdiArea()->activeSubWindow());
        QVERIFY(report);
        QCOMPARE(Find<QLineEdit>(report, "reportCompany")->text(), QString("01"));
        QCOMPARE(Find<QLineEdit>(report, "reportTableCode")->text(), QString("00001"));
        QCOMPARE(Find<QSpinBox>(report, "reportYear")->value(), 2024);
        QVERIFY2(report->HasReport(), qPrintable(report->Message()));

        // Twelve months and the total; company 01 opened in January 2024.
        auto* rows = Find<QTableWidget>(report, "reportRows");
        QCOMPARE(rows->rowCount(), 13);
        QCOMPARE(Cell(rows, 0, 0), QString("01/2024"));
        QCOMPARE(Cell(rows, 0, 2), QString::fromUtf8("1º mês × 12"));
        QCOMPARE(Cell(rows, 1, 2), QString::fromUtf8("Média de 1 mês × 12"));
        QCOMPARE(Cell(rows, 12, 0), QString("Total"));
        QCOMPARE(Cell(rows, 12, 1), QString::fromStdString(report::Money(report->Report().TotalRevenue())));
        QVERIFY(report->Report().TotalRevenue() > 0);
        QCOMPARE(rows->horizontalHeaderItem(7)->text(), QString::fromUtf8("Alíquota efetiva (%)"));
        QVERIFY(Find<QLabel>(report, "reportSubtitle")->text().contains("COMERCIAL SANTOS & FILHOS LTDA"));
        QVERIFY(Find<QPushButton>(report, "reportExportCsv")->isEnabled());
    }

    void withoutTheScreenTheUserChoosesAndMissingMonthsAreNamed() {
        window_->OpenReportAction()->trigger();
        auto* report = dynamic_cast<TReportWindow*>(window_->MdiArea()->activeSubWindow());
        QVERIFY(report);
        QVERIFY(!report->HasReport());
        QVERIFY(!Find<QPushButton>(report, "reportPrint")->isEnabled());
        Find<QLineEdit>(report, "reportCompany")->setText("3");
        Find<QLineEdit>(report, "reportTableCode")->setText("1");
        Find<QSpinBox>(report, "reportYear")->setValue(2025);
        QTest::mouseClick(Find<QPushButton>(report, "reportGenerate"), Qt::LeftButton);
        QVERIFY2(report->HasReport(), qPrintable(report->Message()));
        QCOMPARE(Find<QLineEdit>(report, "reportCompany")->text(), QString("03"));
        // Company 03's commerce months start in 2025: the year before is missing.
        QVERIFY2(report->Message().contains(QString::fromUtf8("Meses sem receita cadastrada, contados como zero: 01/2024")),
                 qPrintable(report->Message()));
    }

    // Enter in any of the three fields fetches the report with what was
    // typed, as Gerar does (a clerk types the year and presses Enter).
    void enterInAFieldFetchesTheReport_data() {
        QTest::addColumn<QString>("field");
        QTest::newRow("company") << "reportCompany";
        QTest::newRow("table") << "reportTableCode";
        QTest::newRow("year") << "reportYear";
    }
    void enterInAFieldFetchesTheReport() {
        QFETCH(QString, field);
        window_->OpenReportAction()->trigger();
        auto* report = dynamic_cast<TReportWindow*>(window_->MdiArea()->activeSubWindow());
        QVERIFY(report);
        Find<QLineEdit>(report, "reportCompany")->setText("1");
        Find<QLineEdit>(report, "reportTableCode")->setText("1");
        auto* year = Find<QSpinBox>(report, "reportYear");
        year->setValue(2024);
        year->selectAll();
        QTest::keyClicks(year, "2025");  // typed, not yet taken by the box
        QWidget* target = report->findChild<QWidget*>(field);
        QVERIFY(target);
        QTest::keyClick(target, Qt::Key_Return);
        QVERIFY2(report->HasReport(), qPrintable(report->Message()));
        QCOMPARE(report->Report().year, 2025);
        QVERIFY2(Find<QLabel>(report, "reportSubtitle")->text().endsWith("Ano 2025"),
                 qPrintable(Find<QLabel>(report, "reportSubtitle")->text()));
    }

    void aRefusalIsShownInTheWindow() {
        window_->OpenReportAction()->trigger();
        auto* report = dynamic_cast<TReportWindow*>(window_->MdiArea()->activeSubWindow());
        Find<QLineEdit>(report, "reportCompany")->setText("09");
        Find<QLineEdit>(report, "reportTableCode")->setText("00001");
        QVERIFY(!report->Generate());
        QCOMPARE(report->Message(), QString::fromUtf8("Empresa \"09\" não cadastrada."));
        QVERIFY(!Find<QPushButton>(report, "reportExportPdf")->isEnabled());
        QCOMPARE(Find<QTableWidget>(report, "reportRows")->rowCount(), 0);
    }

    void exportsAndPrintingWriteTheReport() {
        window_->OpenReportAction()->trigger();
        auto* report = dynamic_cast<TReportWindow*>(window_->MdiArea()->activeSubWindow());
        Find<QLineEdit>(report, "reportCompany")->setText("01");
        Find<QLineEdit>(report, "reportTableCode")->setText("00001");
        Find<QSpinBox>(report, "reportYear")->setValue(2024);
        QVERIFY(report->Generate());
        auto* rows = Find<QTableWidget>(report, "reportRows");

        const QString csv = dir_->filePath("r.csv");
        QVERIFY(report->ExportCsv(csv));
        std::string text = ReadFile(csv);
        QCOMPARE(text.substr(0, 3), std::string("\xEF\xBB\xBF"));
        // The window's March row, ungrouped, in the file.
        QString march = Cell(rows, 2, 1).remove('.');
        QVERIFY2(text.find("\r\n03/2024;" + march.toStdString() + ";") != std::string::npos, text.c_str());

        const QString json = dir_->filePath("r.json");
        QVERIFY(report->ExportJson(json));
        QVERIFY(ReadFile(json).find("\"codigo\": \"00001\"") != std::string::npos);

        const QString pdf = dir_->filePath("r.pdf");
        QVERIFY(report->ExportPdf(pdf));
        QCOMPARE(ReadFile(pdf).substr(0, 5), std::string("%PDF-"));

        // Printing goes through the same pages: a printer writing a PDF file.
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        const QString printed = dir_->filePath("printed.pdf");
        printer.setOutputFileName(printed);
        report->PrintTo(printer);
        QVERIFY(ReadFile(printed).size() > 1000);

        QVERIFY(!report->ExportCsv(dir_->filePath("no/such/folder/r.csv")));
        QVERIFY(report->Message().startsWith(QString::fromUtf8("Não foi possível gravar")));
    }

    // The chart in a picture: a bar per stored month, the tallest for May,
    // none for the month not stored, and the RBT12 line over every month.
    void theChartDrawsTheBarsAndTheLine() {
        const report::TRevenueReport data = ChartReport();
        TReportChart chart;
        chart.SetReport(&data);
        chart.resize(960, 320);
        const QImage image = chart.grab().toImage().convertToFormat(QImage::Format_RGB32);
        image.save(QString(HLV_TEST_OUTPUT_DIR "/report-chart.png"));

        // Bars: runs of bar-coloured columns along a row near the plot's foot.
        int footRow = -1;
        for (int y = image.height() - 1; y > 0 && footRow < 0; --y)
            for (int x = 0; x < image.width(); ++x)
                if (IsBar(image.pixel(x, y))) {
                    footRow = y - 2;
                    break;
                }
        QVERIFY(footRow > 0);
        std::vector<std::pair<int, int>> bars;  // [first, last] column
        for (int x = 0; x < image.width(); ++x) {
            if (!IsBar(image.pixel(x, footRow))) continue;
            if (!bars.empty() && bars.back().second >= x - 1) bars.back().second = x;
            else bars.push_back({x, x});
        }
        QCOMPARE(static_cast<int>(bars.size()), 11);  // twelve months, August not stored

        // Bar heights follow the revenue: May the tallest, December the lowest.
        // (from the topmost bar pixel of the column: the line may cross a bar)
        auto height = [&](const std::pair<int, int>& bar) {
            int x = bar.first + 2;
            for (int y = 0; y < footRow; ++y)
                if (IsBar(image.pixel(x, y))) return footRow - y;
            return 0;
        };
        std::vector<int> heights;
        for (const auto& b : bars) heights.push_back(height(b));
        QCOMPARE(static_cast<int>(std::max_element(heights.begin(), heights.end()) - heights.begin()), 4);
        QCOMPARE(static_cast<int>(std::min_element(heights.begin(), heights.end()) - heights.begin()), 10);
        QVERIFY(heights[4] > 8 * heights[10]);  // 90,000.00 against 5,000.00

        // No bar where August is: the gap between July's and September's bars is two slots wide.
        const int slot = bars[1].first - bars[0].first;
        QVERIFY(bars[7].first - bars[6].first > slot * 3 / 2);

        // The RBT12 line crosses the column of every month, August too.
        int lineColumns = 0;
        auto centre = [&](int bar) { return (bars[bar].first + bars[bar].second) / 2; };
        for (int m = 0; m < 12; ++m) {
            int x = m < 7 ? centre(m) : m == 7 ? (centre(6) + centre(7)) / 2 : centre(m - 1);
            for (int y = 0; y < image.height(); ++y)
                if (IsLine(image.pixel(x, y))) {
                    ++lineColumns;
                    break;
                }
        }
        QCOMPARE(lineColumns, 12);
    }
};

QTEST_MAIN(ReportWindowTest)
#include "ReportWindowTest.moc"
