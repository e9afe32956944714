#include "desktop/ReportWindow.h"

#include <QKeyEvent>

#include <QApplication>
#include <QDate>
#include <QFileDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QPushButton>
#include <QSpinBox>
#include <QSplitter>
#include <QTableWidget>
#include <QVBoxLayout>

#include "desktop/WaitCursor.h"
#include "platform/hostlib/HostServices.h"
#include "platform/net/NetConnection.h"
#include "platform/net/ServerSettings.h"
#include "tools/report/ReportPainter.h"

namespace hlv::desktop {

namespace {

QString Q(const std::string& s) { return QString::fromStdString(s); }

bool WriteWhole(const QString& path, const std::string& bytes, QString& error) {
    return report::WriteReportFile(path, QByteArray::fromStdString(bytes), &error);
}

}  // namespace

TReportChart::TReportChart(QWidget* parent) : QWidget(parent) {
    setObjectName("reportChart");
    setMinimumHeight(220);
    setAutoFillBackground(false);
}

void TReportChart::SetReport(const report::TRevenueReport* report) {
    report_ = report;
    update();
}

void TReportChart::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), Qt::white);
    if (report_) report::PaintRevenueChart(p, QRectF(rect()).adjusted(6, 6, -6, -6), *report_);
}

TReportWindow::TReportWindow(const TReportChoice& choice, QWidget* parent)
    : QMdiSubWindow(parent), connection_(std::make_unique<TNetConnection>(nullptr, "netRelatorio")) {
    setObjectName("reportWindow");
    setWindowTitle(tr("Receita Bruta e RBT12"));
    setAttribute(Qt::WA_DeleteOnClose);
    connection_->SetServerName("HLV30512.rdmReceitaBruta");

    auto* body = new QWidget;
    auto* layout = new QVBoxLayout(body);

    auto* choose = new QHBoxLayout;
    company_ = new QLineEdit(choice.company);
    company_->setObjectName("reportCompany");
    company_->setMaxLength(2);
    company_->setFixedWidth(48);
    table_ = new QLineEdit(choice.table);
    table_->setObjectName("reportTableCode");
    table_->setMaxLength(5);
    table_->setFixedWidth(72);
    year_ = new QSpinBox;
    year_->setObjectName("reportYear");
    year_->setRange(1, 9999);
    year_->setValue(choice.year > 0 ? choice.year : QDate::currentDate().year());
    generate_ = new QPushButton(tr("&Gerar"));
    generate_->setObjectName("reportGenerate");
    generate_->setDefault(true);
    choose->addWidget(new QLabel(tr("Empresa:")));
    choose->addWidget(company_);
    choose->addWidget(new QLabel(tr("Tabela:")));
    choose->addWidget(table_);
    choose->addWidget(new QLabel(tr("Ano:")));
    choose->addWidget(year_);
    choose->addWidget(generate_);
    choose->addStretch();
    preview_ = new QPushButton(tr("&Visualizar impressão..."));
    preview_->setObjectName("reportPreview");
    print_ = new QPushButton(tr("&Imprimir..."));
    print_->setObjectName("reportPrint");
    pdf_ = new QPushButton(tr("Exportar &PDF..."));
    pdf_->setObjectName("reportExportPdf");
    csv_ = new QPushButton(tr("Exportar &CSV..."));
    csv_->setObjectName("reportExportCsv");
    json_ = new QPushButton(tr("Exportar JSO&N..."));
    json_->setObjectName("reportExportJson");
    for (QPushButton* b : {preview_, print_, pdf_, csv_, json_}) choose->addWidget(b);
    layout->addLayout(choose);

    subtitle_ = new QLabel;
    subtitle_->setObjectName("reportSubtitle");
    QFont bold = subtitle_->font();
    bold.setBold(true);
    subtitle_->setFont(bold);
    layout->addWidget(subtitle_);

    auto* split = new QSplitter(Qt::Vertical);
    rows_ = new QTableWidget;
    rows_->setObjectName("reportRows");
    rows_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    rows_->setSelectionBehavior(QAbstractItemView::SelectRows);
    rows_->verticalHeader()->hide();
    rows_->verticalHeader()->setDefaultSectionSize(rows_->fontMetrics().height() + 6);
    rows_->setColumnCount(static_cast<int>(report::ColumnTitles().size()));
    QStringList titles;
    for (const auto& t : report::ColumnTitles()) titles << Q(t);
    rows_->setHorizontalHeaderLabels(titles);
    rows_->horizontalHeader()->setStretchLastSection(true);
    chart_ = new TReportChart;
    split->addWidget(rows_);
    split->addWidget(chart_);
    split->setStretchFactor(0, 3);
    split->setStretchFactor(1, 2);
    layout->addWidget(split, 1);

    message_ = new QLabel;
    message_->setObjectName("reportMessage");
    message_->setWordWrap(true);
    layout->addWidget(message_);
    setWidget(body);
    resize(1080, 700);

    connect(generate_, &QPushButton::clicked, this, [this] { Generate(); });
    for (QWidget* field : {static_cast<QWidget*>(company_), static_cast<QWidget*>(table_), static_cast<QWidget*>(year_)})
        field->installEventFilter(this);
    connect(preview_, &QPushButton::clicked, this, [this] { Preview(); });
    connect(print_, &QPushButton::clicked, this, [this] { Print(); });
    connect(pdf_, &QPushButton::clicked, this,
            [this] { AskAndExport(tr("Documento PDF (*.pdf)"), "pdf", &TReportWindow::ExportPdf); });
    connect(csv_, &QPushButton::clicked, this,
            [this] { AskAndExport(tr("Planilha CSV (*.csv)"), "csv", &TReportWindow::ExportCsv); });
    connect(json_, &QPushButton::clicked, this,
            [this] { AskAndExport(tr("Arquivo JSON (*.json)"), "json", &TReportWindow::ExportJson); });
    EnableOutputs(false);
}

TReportWindow::~TReportWindow() = default;

QString TReportWindow::Message() const { return message_->text(); }

void TReportWindow::ShowMessage(const QString& text, bool error) {
    message_->setStyleSheet(error ? "color: #b00000;" : QString());
    message_->setText(text);
}

void TReportWindow::EnableOutputs(bool on) {
    for (QPushButton* b : {preview_, print_, pdf_, csv_, json_}) b->setEnabled(on);
}

bool TReportWindow::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress && (watched == company_ || watched == table_ || watched == year_)) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            year_->interpretText();  // the year as typed, not the one before
            Generate();
            return true;
        }
    }
    return QMdiSubWindow::eventFilter(watched, event);
}

bool TReportWindow::Generate() {
    const std::string company = company_->text().trimmed().toStdString();
    const std::string table = table_->text().trimmed().toStdString();
    if (company.empty() || table.empty()) {
        ShowMessage(tr("Informe a empresa e a tabela do Simples Nacional."), true);
        return false;
    }
    try {
        TWaitCursor wait;
        // The screen's server, over its TLS; the login is the host's (the
        // dialog asks only when this server has not accepted one yet).
        const THostConfig config = HostServices().Configuration();
        UseServer(*connection_, TServerSettings{config.serverHost, config.serverPort, config.tls, {}});
        Show(report::FetchRevenueReport(*connection_, company, table, year_->value()));
        return true;
    } catch (const std::exception& e) {
        // A refusal is the server's sentence for the user; a transport failure says what failed.
        loaded_ = false;
        chart_->SetReport(nullptr);
        rows_->setRowCount(0);
        subtitle_->clear();
        EnableOutputs(false);
        ShowMessage(Q(e.what()), true);
        return false;
    }
}

void TReportWindow::Show(const report::TRevenueReport& report) {
    report_ = report;
    loaded_ = true;
    company_->setText(Q(report_.companyCode));
    table_->setText(Q(report_.tableCode));
    subtitle_->setText(report::ReportSubtitle(report_));
    rows_->setRowCount(static_cast<int>(report_.rows.size()) + 1);
    auto put = [this](int row, const std::vector<std::string>& cells) {
        for (std::size_t c = 0; c < cells.size(); ++c) {
            auto* item = new QTableWidgetItem(Q(cells[c]));
            bool text = report::IsTextColumn(c);
            item->setTextAlignment((text ? Qt::AlignLeft : Qt::AlignRight) | Qt::AlignVCenter);
            rows_->setItem(row, static_cast<int>(c), item);
        }
    };
    for (std::size_t i = 0; i < report_.rows.size(); ++i) put(static_cast<int>(i), report::RowCells(report_.rows[i], true));
    put(static_cast<int>(report_.rows.size()), report::TotalCells(report_, true));
    QFont bold = rows_->font();
    bold.setBold(true);
    for (int c = 0; c < rows_->columnCount(); ++c)
        if (auto* item = rows_->item(rows_->rowCount() - 1, c)) item->setFont(bold);
    rows_->resizeColumnsToContents();
    chart_->SetReport(&report_);
    EnableOutputs(true);

    QStringList notes;
    for (const auto& note : report::ReportNotes(report_, false)) notes << Q(note);
    ShowMessage(notes.join("\n"), false);
}

bool TReportWindow::ExportCsv(const QString& path) {
    QString error;
    if (!WriteWhole(path, report::RenderCsv(report_), error)) {
        ShowMessage(tr("Não foi possível gravar %1: %2").arg(path, error), true);
        return false;
    }
    ShowMessage(tr("Relatório gravado em %1.").arg(path), false);
    return true;
}

bool TReportWindow::ExportJson(const QString& path) {
    QString error;
    if (!WriteWhole(path, report::RenderJson(report_), error)) {
        ShowMessage(tr("Não foi possível gravar %1: %2").arg(path, error), true);
        return false;
    }
    ShowMessage(tr("Relatório gravado em %1.").arg(path), false);
    return true;
}

bool TReportWindow::ExportPdf(const QString& path) {
    try {
        report::WriteReportPdf(report_, path);
    } catch (const std::exception& e) {
        ShowMessage(Q(e.what()), true);
        return false;
    }
    ShowMessage(tr("Relatório gravado em %1.").arg(path), false);
    return true;
}

void TReportWindow::PrintTo(QPrinter& printer) {
    printer.setPageOrientation(QPageLayout::Landscape);
    printer.setDocName(Q(report::ReportTitle()));
    report::PaintReportPages(printer, report_);
}

void TReportWindow::AskAndExport(const QString& filter, const QString& suffix,
                                 bool (TReportWindow::*write)(const QString&)) {
    const QString suggested = QStringLiteral("receita-bruta-%1-%2-%3.%4")
                                  .arg(Q(report_.companyCode), Q(report_.tableCode))
                                  .arg(report_.year)
                                  .arg(suffix);
    QString path = QFileDialog::getSaveFileName(this, tr("Exportar relatório"), suggested, filter);
    if (path.isEmpty()) return;
    if (!path.endsWith("." + suffix, Qt::CaseInsensitive)) path += "." + suffix;
    (this->*write)(path);
}

void TReportWindow::Preview() {
    QPrinter printer(QPrinter::HighResolution);
    printer.setPageOrientation(QPageLayout::Landscape);
    QPrintPreviewDialog dialog(&printer, this);
    dialog.setWindowTitle(tr("Visualizar impressão"));
    connect(&dialog, &QPrintPreviewDialog::paintRequested, this, [this](QPrinter* p) { PrintTo(*p); });
    dialog.exec();
}

void TReportWindow::Print() {
    QPrinter printer(QPrinter::HighResolution);
    printer.setPageOrientation(QPageLayout::Landscape);
    QPrintDialog dialog(&printer, this);
    dialog.setWindowTitle(tr("Imprimir relatório"));
    if (dialog.exec() == QDialog::Accepted) PrintTo(printer);
}

}  // namespace hlv::desktop
