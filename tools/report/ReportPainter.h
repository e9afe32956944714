#pragma once
// The revenue report drawn with QPainter, in one place for every output: the
// chart (monthly revenue as bars, RBT12 as a line, each with its own scale)
// for the desktop's window and for paper, and the printed pages (a printer,
// the print preview, a PDF file).

#include <QByteArray>
#include <QString>

#include <vector>

#include "tools/report/RevenueReport.h"

class QPainter;
class QPagedPaintDevice;
class QRectF;

namespace hlv::report {

// Draws the chart into `area` (device pixels) with fonts scaled to the
// device's resolution.
void PaintRevenueChart(QPainter& painter, const QRectF& area, const TRevenueReport& report);

// The chart's scales: marks from 0 to the top, kChartScaleSteps apart.
constexpr int kChartScaleSteps = 5;
// The top of a scale whose largest value is `largest` reais: at least that,
// rounded up, and at least kChartScaleSteps (every mark whole reais).
double ChartScaleTop(double largest);
// The marks' texts from 0 to `top`, in whole reais ("0", "10.000", ...).
std::vector<QString> ChartScaleLabels(double top);

// The pages of the printed report on a device set up by the caller (page
// size, orientation, resolution): the header, the table with its totals and
// notes, then the chart (below the table when there is room, else on a page
// of its own). Returns the number of pages.
int PaintReportPages(QPagedPaintDevice& device, const TRevenueReport& report);

// Writes `bytes` to `path` whole: a file is replaced only once all of it is
// written (a full disk leaves the earlier file as it was), a device or pipe
// is written in place. False, with the reason in `error`, when a byte could
// not be written.
bool WriteReportFile(const QString& path, const QByteArray& bytes, QString* error = nullptr);

// Writes the report as a PDF file (A4 landscape). Throws std::runtime_error
// when the file cannot be written.
void WriteReportPdf(const TRevenueReport& report, const QString& path);

// "Empresa 01 - NOME · Tabela 00001 - NOME (Anexo I) · Ano 2024"
QString ReportSubtitle(const TRevenueReport& report);

}  // namespace hlv::report
