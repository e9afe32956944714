#include "tools/report/ReportPainter.h"

#include <QBuffer>
#include <QFont>
#include <QFontMetricsF>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QPdfWriter>

#include <algorithm>
#include <stdexcept>
#include <string_view>

#include "platform/program/WholeFile.h"

namespace hlv::report {

namespace {

QString Q(const std::string& s) { return QString::fromStdString(s); }

const QColor kBar(70, 110, 170);
const QColor kLine(200, 80, 40);
const QColor kGrid(215, 215, 215);
const QColor kMissing(230, 230, 230);

// Millimetres in device pixels.
double Mm(const QPaintDevice& d, double mm) { return mm * d.logicalDpiX() / 25.4; }

QFont Font(double points, bool bold = false) {
    QFont f(QStringLiteral("Liberation Sans"));
    f.setStyleHint(QFont::SansSerif);
    f.setPointSizeF(points);
    f.setBold(bold);
    return f;
}

QString AxisMoney(double reais) {
    // Whole reais on the axes; the table has the cents.
    return Q(Money(static_cast<Cents>(reais) * 100)).section(QLatin1Char(','), 0, 0);
}

}  // namespace

double ChartScaleTop(double largest) {
    // Each of the kChartScaleSteps marks is a whole number of reais, so no two
    // marks read the same (a year without revenue, a few reais); otherwise 1,
    // 2, 2.5 or 5 times a power of ten.
    const double least = kChartScaleSteps;
    if (!(largest > least)) return least;
    double p = 1;
    while (p * 10 <= largest) p *= 10;
    for (double m : {1.0, 2.0, 2.5, 5.0, 10.0})
        if (p * m >= largest) return p * m;
    return p * 10;
}

std::vector<QString> ChartScaleLabels(double top) {
    std::vector<QString> labels;
    for (int i = 0; i <= kChartScaleSteps; ++i) labels.push_back(AxisMoney(top * i / kChartScaleSteps));
    return labels;
}

QString ReportSubtitle(const TRevenueReport& r) {
    QString annex = r.Annex().empty() ? QString() : QStringLiteral(" (Anexo %1)").arg(Q(r.Annex()));
    return QStringLiteral("Empresa %1 - %2 · Tabela %3 - %4%5 · Ano %6")
        .arg(Q(r.companyCode), Q(r.companyName), Q(r.tableCode), Q(r.tableName), annex)
        .arg(r.year);
}

void PaintRevenueChart(QPainter& p, const QRectF& area, const TRevenueReport& report) {
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.fillRect(area, Qt::white);
    QFont small = Font(7.5);
    QFontMetricsF fm(small, p.device());
    p.setFont(small);

    double maxRevenue = 0, maxRbt12 = 0;
    for (const auto& r : report.rows) {
        maxRevenue = std::max(maxRevenue, static_cast<double>(r.revenue.value_or(0)) / 100.0);
        maxRbt12 = std::max(maxRbt12, static_cast<double>(r.rbt12.value_or(0)) / 100.0);
    }
    const double topRevenue = ChartScaleTop(maxRevenue);
    const double topRbt12 = ChartScaleTop(maxRbt12);
    const std::vector<QString> revenueLabels = ChartScaleLabels(topRevenue);
    const std::vector<QString> rbt12Labels = ChartScaleLabels(topRbt12);

    const double labelWidth = fm.horizontalAdvance(QStringLiteral("00.000.000")) + fm.height() * 0.6;
    const double legendHeight = fm.height() * 2.2;
    QRectF plot(area.left() + labelWidth, area.top() + legendHeight, area.width() - 2 * labelWidth,
                area.height() - legendHeight - fm.height() * 2.0);
    if (plot.width() <= 0 || plot.height() <= 0 || report.rows.empty()) {
        p.restore();
        return;
    }

    // Grid and the two scales: revenue on the left, RBT12 on the right.
    const int steps = kChartScaleSteps;
    for (int i = 0; i <= steps; ++i) {
        double y = plot.bottom() - plot.height() * i / steps;
        p.setPen(QPen(kGrid, 0));
        p.drawLine(QPointF(plot.left(), y), QPointF(plot.right(), y));
        p.setPen(kBar.darker(130));
        p.drawText(QRectF(area.left(), y - fm.height() / 2, labelWidth - fm.height() * 0.3, fm.height()),
                   Qt::AlignRight | Qt::AlignVCenter, revenueLabels[static_cast<std::size_t>(i)]);
        p.setPen(kLine.darker(120));
        p.drawText(QRectF(plot.right() + fm.height() * 0.3, y - fm.height() / 2, labelWidth, fm.height()),
                   Qt::AlignLeft | Qt::AlignVCenter, rbt12Labels[static_cast<std::size_t>(i)]);
    }

    const std::size_t n = report.rows.size();
    const double slot = plot.width() / static_cast<double>(n);
    std::vector<QPointF> points;  // the RBT12 of each month that has one
    for (std::size_t i = 0; i < n; ++i) {
        const auto& r = report.rows[i];
        const double x = plot.left() + slot * static_cast<double>(i);
        QRectF bar(x + slot * 0.2, plot.bottom(), slot * 0.6, 0);
        if (r.revenue) {
            double h = plot.height() * (static_cast<double>(*r.revenue) / 100.0) / topRevenue;
            bar.setTop(plot.bottom() - h);
            p.fillRect(bar, kBar);
        } else {
            // A month not stored: an empty dashed outline at the plot's foot.
            p.setPen(QPen(kMissing.darker(140), 0, Qt::DashLine));
            p.drawRect(QRectF(bar.left(), plot.bottom() - fm.height(), bar.width(), fm.height()));
        }
        p.setPen(Qt::black);
        p.drawText(QRectF(x, plot.bottom() + fm.height() * 0.2, slot, fm.height()), Qt::AlignCenter,
                   Q(MonthName(r.month)).left(3) + (n > 12 ? QStringLiteral("/%1").arg(r.year % 100) : QString()));
        if (r.rbt12)
            points.emplace_back(x + slot / 2,
                                plot.bottom() - plot.height() * (static_cast<double>(*r.rbt12) / 100.0) / topRbt12);
    }
    p.setPen(QPen(kLine, std::max(1.0, fm.height() / 6)));
    if (points.size() > 1) p.drawPolyline(points.data(), static_cast<int>(points.size()));
    p.setBrush(kLine);
    for (const auto& pt : points) p.drawEllipse(pt, fm.height() / 5, fm.height() / 5);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(Qt::black, 0));
    p.drawLine(plot.bottomLeft(), plot.bottomRight());

    // Legend.
    const double box = fm.height() * 0.8;
    double lx = plot.left();
    const double ly = area.top() + fm.height() * 0.4;
    p.fillRect(QRectF(lx, ly, box, box), kBar);
    QString revenueLegend = QStringLiteral("Receita bruta do mês (R$, escala à esquerda)");
    p.drawText(QPointF(lx + box * 1.5, ly + box * 0.85), revenueLegend);
    lx += box * 1.5 + fm.horizontalAdvance(revenueLegend) + box * 2;
    p.setPen(QPen(kLine, std::max(1.0, fm.height() / 6)));
    p.drawLine(QPointF(lx, ly + box / 2), QPointF(lx + box * 1.6, ly + box / 2));
    p.setPen(Qt::black);
    p.drawText(QPointF(lx + box * 2.1, ly + box * 0.85), QStringLiteral("RBT12 (R$, escala à direita)"));
    p.restore();
}

namespace {

// Column widths of the printed table in millimetres, beside ColumnTitles().
const double kColumnMm[] = {15, 27, 37, 29, 11, 19, 25, 19, 25, 13, 0};

class PageWriter {
public:
    PageWriter(QPagedPaintDevice& device, const TRevenueReport& report)
        : device_(device), report_(report), painter_(&device) {
        if (!painter_.isActive()) throw std::runtime_error("não foi possível começar a desenhar o relatório");
        margin_ = Mm(device, 12);
        page_ = QRectF(margin_, margin_, device.width() - 2 * margin_, device.height() - 2 * margin_);
        y_ = page_.top();
    }

    int Paint() {
        Header();
        Table();
        Notes();
        // The chart below the table when it fits there, else on a page of its own.
        y_ += Mm(device_, 4);
        if (page_.bottom() - y_ < Mm(device_, 70)) {
            NewPage();
            Header();
        }
        PaintRevenueChart(painter_, QRectF(page_.left(), y_, page_.width(), page_.bottom() - y_ - Mm(device_, 8)),
                          report_);
        Footer();
        painter_.end();
        return pages_;
    }

private:
    void NewPage() {
        Footer();
        device_.newPage();
        ++pages_;
        y_ = page_.top();
    }

    void Header() {
        painter_.setPen(Qt::black);
        painter_.setFont(Font(15, true));
        QFontMetricsF big(painter_.font(), &device_);
        painter_.drawText(QRectF(page_.left(), y_, page_.width(), big.height()), Qt::AlignLeft, Q(ReportTitle()));
        y_ += big.height() * 1.2;
        painter_.setFont(Font(9.5));
        QFontMetricsF fm(painter_.font(), &device_);
        painter_.drawText(QRectF(page_.left(), y_, page_.width(), fm.height()), Qt::AlignLeft, ReportSubtitle(report_));
        y_ += fm.height() * 1.8;
    }

    void Footer() {
        painter_.setFont(Font(7.5));
        QFontMetricsF fm(painter_.font(), &device_);
        painter_.setPen(Qt::darkGray);
        painter_.drawText(QRectF(page_.left(), page_.bottom() - fm.height(), page_.width(), fm.height()),
                          Qt::AlignRight, QStringLiteral("Página %1").arg(pages_));
        painter_.setPen(Qt::black);
    }

    std::vector<QRectF> Cells(double top, double height) const {
        std::vector<QRectF> out;
        double x = page_.left();
        for (double mm : kColumnMm) {
            double w = mm > 0 ? Mm(device_, mm) : page_.right() - x;
            out.emplace_back(x, top, w, height);
            x += w;
        }
        return out;
    }

    void Row(const std::vector<std::string>& cells, bool title, bool shaded) {
        painter_.setFont(Font(title ? 7.5 : 8, title));
        QFontMetricsF fm(painter_.font(), &device_);
        const double pad = fm.height() * 0.3;
        // As tall as its longest cell needs (a long list of missing months wraps).
        double h = fm.height() * (title ? 2.6 : 1.5);
        auto widths = Cells(0, 0);
        for (std::size_t i = 0; i < widths.size() && i < cells.size(); ++i) {
            QRectF need = fm.boundingRect(QRectF(0, 0, widths[i].width() - 2 * pad, 1e6), Qt::TextWordWrap, Q(cells[i]));
            h = std::max(h, need.height() + 2 * pad);
        }
        if (y_ + h > page_.bottom() - fm.height() * 2) {
            NewPage();
            Header();
            if (!title) Row(ColumnTitles(), true, true);
            painter_.setFont(Font(8));
        }
        auto rects = Cells(y_, h);
        if (shaded) painter_.fillRect(QRectF(page_.left(), y_, page_.width(), h), QColor(238, 241, 246));
        for (std::size_t i = 0; i < rects.size() && i < cells.size(); ++i) {
            bool text = title || IsTextColumn(i);
            int align = (text ? Qt::AlignLeft : Qt::AlignRight) | Qt::AlignVCenter | Qt::TextWordWrap;
            painter_.drawText(rects[i].adjusted(pad, 0, -pad, 0), align, Q(cells[i]));
        }
        painter_.setPen(QPen(kGrid, 0));
        painter_.drawLine(QPointF(page_.left(), y_ + h), QPointF(page_.right(), y_ + h));
        painter_.setPen(Qt::black);
        y_ += h;
    }

    void Table() {
        Row(ColumnTitles(), true, true);
        for (const auto& r : report_.rows) Row(RowCells(r, true), false, false);
        Row(TotalCells(report_, true), false, true);
    }

    void Notes() {
        std::vector<QString> notes;
        for (const auto& note : ReportNotes(report_, true)) notes.push_back(Q(note));
        painter_.setFont(Font(7.5));
        QFontMetricsF fm(painter_.font(), &device_);
        y_ += fm.height();
        for (const auto& note : notes) {
            QRectF box = fm.boundingRect(QRectF(page_.left(), 0, page_.width(), 1e6), Qt::TextWordWrap, note);
            if (y_ + box.height() > page_.bottom() - fm.height() * 2) {
                NewPage();
                Header();
                painter_.setFont(Font(7.5));
            }
            painter_.drawText(QRectF(page_.left(), y_, page_.width(), box.height()), Qt::TextWordWrap, note);
            y_ += box.height() + fm.height() * 0.3;
        }
    }

    QPagedPaintDevice& device_;
    const TRevenueReport& report_;
    QPainter painter_;
    double margin_ = 0;
    QRectF page_;
    double y_ = 0;
    int pages_ = 1;
};

}  // namespace

int PaintReportPages(QPagedPaintDevice& device, const TRevenueReport& report) {
    PageWriter writer(device, report);
    return writer.Paint();
}

bool WriteReportFile(const QString& path, const QByteArray& bytes, QString* error) {
    // Whole or not at all: a temporary file renamed over the old one (a device
    // or a pipe such as /dev/stdout written in place), as hlv-import's report.
    const std::string why =
        WriteWholeFile(path.toStdString(), std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
    if (!why.empty() && error) *error = QString::fromStdString(why);
    return why.empty();
}

void WriteReportPdf(const TRevenueReport& report, const QString& path) {
    // Drawn whole in memory first: nothing is written unless it is complete.
    QByteArray bytes;
    {
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        QPdfWriter pdf(&buffer);
        pdf.setPageSize(QPageSize(QPageSize::A4));
        pdf.setPageOrientation(QPageLayout::Landscape);
        pdf.setPageMargins(QMarginsF(0, 0, 0, 0));
        pdf.setResolution(300);
        pdf.setTitle(Q(ReportTitle()));
        pdf.setCreator(QStringLiteral("hlv30512"));
        PaintReportPages(pdf, report);
    }
    QString error;
    if (!WriteReportFile(path, bytes, &error))
        throw std::runtime_error("não foi possível gravar " + path.toStdString() + ": " + error.toStdString());
}

}  // namespace hlv::report
