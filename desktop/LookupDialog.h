#pragma once
// The lookup dialog of the host library's Pesquisar: a modal list of the
// rows of a data set, one column per visible field titled with its label,
// a filter box above (rows holding the typed text in any column stay),
// Enter or a double click picks the row, Escape cancels. The dialog reads
// the set without moving its cursor; only a pick makes the row current.

#include <QDialog>
#include <string>

class QLineEdit;
class QTableWidget;

namespace hlv {
class TDataSet;
class TDataSource;
}  // namespace hlv

namespace hlv::desktop {

class TLookupDialog : public QDialog {
public:
    TLookupDialog(hlv::TDataSource& source, const std::string& title, QWidget* parent);

    // The row chosen (0-based, in the set's order), or -1.
    int PickedRow() const { return picked_; }
    QLineEdit* Filter() const { return filter_; }
    QTableWidget* Table() const { return table_; }
    // Rows shown under the current filter.
    int VisibleRowCount() const;

    // Runs the dialog; on a pick the row becomes the set's current row.
    // True when a row was picked.
    static bool Pick(hlv::TDataSource& source, const std::string& title, QWidget* parent);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void accept() override;

private:
    void ApplyFilter(const QString& text);
    void SelectFirstVisible();
    QLineEdit* filter_;
    QTableWidget* table_;
    int picked_ = -1;
};

}  // namespace hlv::desktop
