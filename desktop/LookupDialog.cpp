#include "desktop/LookupDialog.h"

#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>
#include <vector>

#include "desktop/Fonts.h"
#include "platform/data/DataSet.h"
#include "platform/data/DataSource.h"
#include "platform/data/Field.h"

namespace hlv::desktop {

TLookupDialog::TLookupDialog(TDataSource& source, const std::string& title, QWidget* parent)
    : QDialog(parent), filter_(new QLineEdit(this)), table_(new QTableWidget(this)) {
    setWindowTitle(QString::fromStdString(title));
    setObjectName("lookupDialog");
    setModal(true);

    QFont font = ToQFont(TFont{});
    font.setPixelSize(12);
    setFont(font);

    auto* filterLabel = new QLabel(QString::fromUtf8("&Filtrar:"), this);
    filterLabel->setBuddy(filter_);
    filter_->setObjectName("lookupFilter");
    filter_->setClearButtonEnabled(true);
    filter_->installEventFilter(this);

    TDataSet* set = source.DataSet();
    std::vector<TField*> fields;
    if (set)
        for (TField* f : set->Fields())
            if (f->Visible()) fields.push_back(f);
    const int rows = set && set->Active() ? set->RecordCount() : 0;

    table_->setObjectName("lookupTable");
    table_->setColumnCount(static_cast<int>(fields.size()));
    table_->setRowCount(rows);
    QStringList headers;
    for (TField* f : fields) headers << QString::fromStdString(f->DisplayLabel());
    table_->setHorizontalHeaderLabels(headers);
    for (int r = 0; r < rows; ++r) {
        // Reads row r without moving the cursor or running any event.
        TDisplayRecord at(*set, r);
        for (int c = 0; c < static_cast<int>(fields.size()); ++c) {
            auto* cell = new QTableWidgetItem(QString::fromStdString(fields[static_cast<std::size_t>(c)]->DisplayText()));
            cell->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
            table_->setItem(r, c, cell);
        }
    }
    table_->setSelectionBehavior(QAbstractItemView::SelectRows);
    table_->setSelectionMode(QAbstractItemView::SingleSelection);
    table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table_->verticalHeader()->hide();
    table_->verticalHeader()->setDefaultSectionSize(20);
    table_->horizontalHeader()->setStretchLastSection(true);
    table_->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    table_->resizeColumnsToContents();
    table_->setAlternatingRowColors(true);
    table_->installEventFilter(this);
    // A double click on a row picks it (watched on the viewport itself, so
    // it does not depend on the view's press bookkeeping).
    table_->viewport()->installEventFilter(this);

    auto* buttons = new QDialogButtonBox(this);
    QPushButton* ok = buttons->addButton(QString::fromUtf8("&Selecionar"), QDialogButtonBox::AcceptRole);
    buttons->addButton(QString::fromUtf8("&Cancelar"), QDialogButtonBox::RejectRole);
    ok->setDefault(true);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* top = new QHBoxLayout;
    top->addWidget(filterLabel);
    top->addWidget(filter_, 1);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(table_, 1);
    layout->addWidget(buttons);
    connect(filter_, &QLineEdit::textChanged, this, &TLookupDialog::ApplyFilter);

    // The current row of the set, else the first.
    const int current = set && set->Active() && set->RecNo() > 0 ? set->RecNo() - 1 : 0;
    if (rows > 0) table_->selectRow(std::min(current, rows - 1));
    resize(std::max(420, std::min(760, table_->horizontalHeader()->length() + 40)), 380);
    filter_->setFocus();
}

int TLookupDialog::VisibleRowCount() const {
    int n = 0;
    for (int r = 0; r < table_->rowCount(); ++r)
        if (!table_->isRowHidden(r)) ++n;
    return n;
}

void TLookupDialog::ApplyFilter(const QString& text) {
    const QString wanted = text.trimmed();
    for (int r = 0; r < table_->rowCount(); ++r) {
        bool match = wanted.isEmpty();
        for (int c = 0; c < table_->columnCount() && !match; ++c)
            if (table_->item(r, c)->text().contains(wanted, Qt::CaseInsensitive)) match = true;
        table_->setRowHidden(r, !match);
    }
    SelectFirstVisible();
}

void TLookupDialog::SelectFirstVisible() {
    const auto selected = table_->selectionModel()->selectedRows();
    if (!selected.isEmpty() && !table_->isRowHidden(selected.first().row())) return;
    table_->clearSelection();
    for (int r = 0; r < table_->rowCount(); ++r)
        if (!table_->isRowHidden(r)) {
            table_->selectRow(r);
            return;
        }
}

bool TLookupDialog::eventFilter(QObject* watched, QEvent* event) {
    if (watched == table_->viewport() && event->type() == QEvent::MouseButtonDblClick) {
        const auto* m = static_cast<QMouseEvent*>(event);
        const QModelIndex index = table_->indexAt(m->position().toPoint());
        if (m->button() == Qt::LeftButton && index.isValid()) {
            table_->selectRow(index.row());
            accept();
            return true;
        }
    }
    if (event->type() == QEvent::KeyPress) {
        auto* k = static_cast<QKeyEvent*>(event);
        // Up and Down in the filter box move through the list.
        if (watched == filter_ && (k->key() == Qt::Key_Down || k->key() == Qt::Key_Up || k->key() == Qt::Key_PageDown ||
                                   k->key() == Qt::Key_PageUp)) {
            QCoreApplication::sendEvent(table_, event);
            return true;
        }
        if (k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter) {
            accept();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void TLookupDialog::accept() {
    const auto selected = table_->selectionModel()->selectedRows();
    if (selected.isEmpty() || table_->isRowHidden(selected.first().row())) return;  // nothing to pick
    picked_ = selected.first().row();
    QDialog::accept();
}

bool TLookupDialog::Pick(TDataSource& source, const std::string& title, QWidget* parent) {
    TLookupDialog dialog(source, title, parent);
    if (dialog.exec() != QDialog::Accepted || dialog.PickedRow() < 0) return false;
    TDataSet* set = source.DataSet();
    if (!set || !set->Active() || dialog.PickedRow() >= set->RecordCount()) return false;
    set->SetRecNo(dialog.PickedRow() + 1);
    return true;
}

}  // namespace hlv::desktop
