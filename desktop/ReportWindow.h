#pragma once
// "Relatórios › Receita Bruta e RBT12...": the revenue report of a company's
// table in a year in a window of the main window's MDI area — the months with
// RBT12, bracket, rates and tax, a bar chart of the revenue with the RBT12
// line, print preview, print, and export to PDF, CSV and JSON. The server
// computes the report; this window fetches and shows it, and renders it with
// the same code as hlv-report (tools/report).

#include <QMdiSubWindow>
#include <QString>
#include <QWidget>

#include <memory>

#include "tools/report/RevenueReport.h"

class QLabel;
class QLineEdit;
class QPrinter;
class QPushButton;
class QSpinBox;
class QTableWidget;

namespace hlv {
class TNetConnection;
}

namespace hlv::desktop {

// The chart of the report, drawn with QPainter.
class TReportChart : public QWidget {
public:
    explicit TReportChart(QWidget* parent = nullptr);
    void SetReport(const report::TRevenueReport* report);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    const report::TRevenueReport* report_ = nullptr;
};

struct TReportChoice {
    QString company;  // as typed; padded on generating
    QString table;
    int year = 0;
};

class TReportWindow : public QMdiSubWindow {
public:
    explicit TReportWindow(const TReportChoice& choice, QWidget* parent = nullptr);
    ~TReportWindow() override;

    // Fetches the report chosen in the window's fields. False when it could not
    // (the reason is shown in the window, in Portuguese).
    bool Generate();
    bool HasReport() const { return loaded_; }
    const report::TRevenueReport& Report() const { return report_; }

    // The exports and printing of the report in the window; false (with the
    // reason shown) when the file could not be written.
    bool ExportCsv(const QString& path);
    bool ExportJson(const QString& path);
    bool ExportPdf(const QString& path);
    void PrintTo(QPrinter& printer);

    QString Message() const;

protected:
    // Enter in the company, table or year field fetches the report, as Gerar does.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Show(const report::TRevenueReport& report);
    void ShowMessage(const QString& text, bool error);
    void EnableOutputs(bool on);
    void AskAndExport(const QString& filter, const QString& suffix, bool (TReportWindow::*write)(const QString&));
    void Preview();
    void Print();

    QLineEdit* company_;
    QLineEdit* table_;
    QSpinBox* year_;
    QPushButton* generate_;
    QPushButton* preview_;
    QPushButton* print_;
    QPushButton* pdf_;
    QPushButton* csv_;
    QPushButton* json_;
    QLabel* subtitle_;
    QLabel* message_;
    TReportChart* chart_;
    QTableWidget* rows_;
    std::unique_ptr<TNetConnection> connection_;
    report::TRevenueReport report_;
    bool loaded_ = false;
};

}  // namespace hlv::desktop
