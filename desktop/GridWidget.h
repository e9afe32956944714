#pragma once
// A data grid drawn from the model: titles, the indicator column, every cell
// as the model paints it on a canvas (its background, its display text, and
// whatever the screen's cell-drawing handler puts over it, such as the
// status pictures), the in-place editor with its selection and caret, the
// edit button of the selected cell, grid lines and the focus rectangle.
// Clicks on cells and on the edit button go to the model. When there are
// more rows than fit, the view scrolls to keep the current row in sight.

#include <QImage>
#include <QStringList>
#include <vector>

#include "desktop/ControlWidget.h"

class QScrollBar;

namespace hlv {
class TDBGrid;
}

namespace hlv::desktop {

class TGridWidget : public TControlWidget {
public:
    TGridWidget(TDBGrid& grid, TFormView& view, QWidget* parent);

    TDBGrid& Grid() const { return *grid_; }
    // Where the cell of (row, col) is drawn now, in widget pixels (empty when
    // it is scrolled out of sight).
    QRect CellViewRect(int row, int col) const;
    // Where the edit button of the selected cell is drawn (empty when none).
    QRect EditButtonViewRect() const;
    // The first row in sight.
    int TopRow() const { return top_; }
    // The grid as last painted, before the editor and lines: for tests that
    // check the pictures the screen drew (empty before the first paint).
    const QImage& LastCells() const { return lastCells_; }
    // The texts the last paint drew in the cells (titles apart), by row and
    // column of the model; covered when the screen's drawing handler painted
    // over the whole cell (the status letter under its picture).
    // A text too wide for its cell is drawn shortened with an ellipsis
    // ("9.999.999.9…"), never cut at an edge where it would read as another
    // number; its tool tip then shows it whole.
    struct TShownText {
        int row = 0;
        int col = 0;
        QString text;     // the model's text
        QString shown;    // as drawn (text, or text shortened with an ellipsis)
        QFont font;       // the font it was drawn in
        QRect box;        // the room it had, in grid pixels
        bool covered = false;
    };
    const std::vector<TShownText>& LastTexts() const { return lastTexts_; }
    const QStringList& LastTitles() const { return lastTitles_; }
    // The font a column's title is drawn in (made smaller to fit its cell
    // when the font is wider than the one the layout was made for) and the
    // room it has, in grid pixels.
    QFont TitleFontFor(int col) const;
    QRect TitleTextRect(int col) const;
    // The editor's rectangle as last painted: the cell, widened over its
    // neighbours when the text is wider than the cell (empty: no editor).
    QRect LastEditorRect() const { return lastEditorRect_; }

    void ModelChanged(std::string_view property) override;
    void SyncGeometry() override;

protected:
    bool event(QEvent* event) override;
    void Paint(QPainter& painter) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    int Frame() const;
    int RowPitch() const;
    int TitleHeight() const;
    int VisibleRows() const;
    void KeepCurrentRowInSight();
    void UpdateScrollBar();
    // Model cell rectangle to widget pixels.
    QRect ToView(const QRect& modelRect, bool title) const;
    void PaintBody(QPainter& p);
    void PaintTitles(QPainter& p);
    void PaintIndicator(QPainter& p);
    void PaintEditor(QPainter& p);

    TDBGrid* grid_;
    QScrollBar* scrollBar_;
    int top_ = 0;
    int lastRow_ = -1;
    QImage lastCells_;
    std::vector<TShownText> lastTexts_;
    QStringList lastTitles_;
    QRect lastEditorRect_;
    bool paintFailed_ = false;
};

}  // namespace hlv::desktop
