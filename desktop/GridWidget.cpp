#include "desktop/GridWidget.h"

#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QTimer>
#include <QToolTip>
#include <QHelpEvent>
#include <QWheelEvent>
#include <exception>

#include "desktop/Fonts.h"
#include "desktop/FormView.h"
#include "desktop/Palette.h"
#include "platform/data/DataSet.h"
#include "platform/data/Field.h"
#include "platform/ui/Application.h"
#include "platform/ui/DBGrid.h"
#include "platform/ui/StdCtrls.h"

namespace hlv::desktop {

namespace {

// Must match the model's grid geometry (DBGrid.cpp).
constexpr int kIndicatorWidth = 11;
constexpr int kButtonWidth = 16;
// Put into a cell just before the screen's drawing handler runs: the pixels
// still of this colour afterwards are the ones the handler left alone.
constexpr TColor kUntouched = RGBColor(3, 254, 1);

QRect ToQRect(const TRect& r) { return QRect(r.Left, r.Top, r.Width(), r.Height()); }

// One run of the cell-drawing handler: the cell, the brush the grid painted
// it with, and which recorded texts are the grid's and which the handler's.
struct THandlerRun {
    TRect rect;
    TColor brush = clWhite;
    std::size_t firstHandlerText = 0;
    std::size_t endHandlerText = 0;
};

bool RightAligned(const TColumn& column) {
    const TField* f = column.Field();
    return f && (f->DataType() == TFieldType::ftFloat || f->DataType() == TFieldType::ftInteger);
}

QString Prefix(const std::u32string& text, int count) {
    count = std::clamp(count, 0, static_cast<int>(text.size()));
    return QString::fromStdU32String(text.substr(0, static_cast<std::size_t>(count)));
}

}  // namespace

TGridWidget::TGridWidget(TDBGrid& grid, TFormView& view, QWidget* parent)
    : TControlWidget(grid, view, parent), grid_(&grid), scrollBar_(new QScrollBar(Qt::Vertical, this)) {
    scrollBar_->setFocusPolicy(Qt::NoFocus);
    scrollBar_->hide();
    connect(scrollBar_, &QScrollBar::valueChanged, this, [this](int v) {
        top_ = v;
        update();
    });
}

int TGridWidget::Frame() const { return grid_->BorderStyle() == bsSingle ? 2 : 0; }

int TGridWidget::RowPitch() const {
    return grid_->DefaultRowHeight() + (grid_->Options().Contains(dgRowLines) ? 1 : 0);
}

int TGridWidget::TitleHeight() const { return grid_->Options().Contains(dgTitles) ? RowPitch() : 0; }

int TGridWidget::VisibleRows() const {
    const int clientHeight = height() - 2 * Frame();
    return std::max(1, (clientHeight - TitleHeight()) / std::max(1, RowPitch()));
}

void TGridWidget::KeepCurrentRowInSight() {
    if (!Attached()) return;
    const int rows = grid_->RowCount();
    const int visible = VisibleRows();
    const int row = grid_->Row();
    if (row != lastRow_ && row >= 0) {
        if (row < top_) top_ = row;
        if (row >= top_ + visible) top_ = row - visible + 1;
    }
    lastRow_ = row;
    top_ = std::clamp(top_, 0, std::max(0, rows - visible));
}

void TGridWidget::UpdateScrollBar() {
    if (!Attached()) return;
    const int rows = grid_->RowCount();
    const int visible = VisibleRows();
    const bool needed = rows > visible;
    if (needed) {
        const int f = Frame();
        scrollBar_->setGeometry(width() - f - 16, f, 16, height() - 2 * f);
        QSignalBlocker block(scrollBar_);
        scrollBar_->setRange(0, rows - visible);
        scrollBar_->setPageStep(visible);
        scrollBar_->setValue(top_);
    }
    scrollBar_->setVisible(needed);
}

void TGridWidget::SyncGeometry() {
    TControlWidget::SyncGeometry();
    KeepCurrentRowInSight();
    UpdateScrollBar();
}

void TGridWidget::resizeEvent(QResizeEvent*) {
    KeepCurrentRowInSight();
    UpdateScrollBar();
}

void TGridWidget::ModelChanged(std::string_view property) {
    KeepCurrentRowInSight();
    UpdateScrollBar();
    TControlWidget::ModelChanged(property);
}

QRect TGridWidget::ToView(const QRect& modelRect, bool title) const {
    const int dy = title ? 0 : -top_ * RowPitch();
    return modelRect.translated(Frame(), Frame() + dy);
}

QRect TGridWidget::CellViewRect(int row, int col) const {
    if (!Attached() || row < top_ || row >= top_ + VisibleRows() + 1) return QRect();
    if (col < 0 || col >= grid_->Columns().Count()) return QRect();
    return ToView(ToQRect(grid_->CellRect(row, col)), false);
}

QRect TGridWidget::EditButtonViewRect() const {
    if (!Attached() || !grid_->EditButtonShown() || grid_->Row() < 0) return QRect();
    const QRect cell = CellViewRect(grid_->Row(), grid_->SelectedIndex());
    if (cell.isEmpty()) return QRect();
    return QRect(cell.right() - std::min(kButtonWidth, cell.width()) + 1, cell.top(), std::min(kButtonWidth, cell.width()),
                 cell.height());
}

void TGridWidget::Paint(QPainter& p) {
    p.fillRect(rect(), ToQColor(grid_->Color()));
    const int f = Frame();
    QRect client = rect().adjusted(f, f, -f, -f);
    if (scrollBar_->isVisible()) client.setRight(scrollBar_->geometry().left() - 1);
    p.save();
    p.setClipRect(client);
    p.translate(f, f);
    try {
        PaintBody(p);
        paintFailed_ = false;
    } catch (...) {
        // A failing drawing handler is the screen's error: shown once through
        // the event loop's display (not from inside a paint), and not again
        // on every repaint until a paint succeeds.
        if (!paintFailed_) {
            paintFailed_ = true;
            std::exception_ptr error = std::current_exception();
            QTimer::singleShot(0, [error] { Application().HandleException(error); });
        }
    }
    p.restore();
    if (f) DrawSunkenFrame(p, rect());
}

void TGridWidget::PaintBody(QPainter& p) {
    TDBGrid& g = *grid_;
    const TDataSet* ds = g.DataSet();
    const bool open = ds && ds->Active();
    const int rows = open ? g.RowCount() : 0;
    const int pitch = RowPitch();
    const int titleH = TitleHeight();
    const int rowH = g.DefaultRowHeight();
    const bool colLines = g.Options().Contains(dgColLines);
    const bool rowLines = g.Options().Contains(dgRowLines);

    // The model paints every cell on a canvas of its own size; rows below
    // the grid's height are painted too, so the view can scroll to them.
    TBitmap bitmap(std::max(1, g.Width()), std::max({1, g.Height(), titleH + rows * pitch}), g.Color());
    TCanvas& canvas = bitmap.Canvas();
    std::vector<THandlerRun> runs;
    {
        TDrawColumnCellEvent original = g.OnDrawColumnCell;
        struct TRestore {
            TDBGrid& grid;
            TDrawColumnCellEvent& event;
            ~TRestore() { grid.OnDrawColumnCell = event; }
        } restore{g, original};
        if (original) {
            g.OnDrawColumnCell = [&](TObject* sender, const TRect& r, int col, TColumn& column, TGridDrawState state) {
                TCanvas& c = g.Canvas();
                THandlerRun run;
                run.rect = r;
                run.brush = c.Brush.Color;
                const TColor keep = c.Brush.Color;
                c.Brush.Color = kUntouched;
                c.FillRect(r);
                c.Brush.Color = keep;
                run.firstHandlerText = c.Texts().size();
                original(sender, r, col, column, state);
                run.endHandlerText = c.Texts().size();
                runs.push_back(run);
            };
        }
        g.Paint(canvas);
    }

    // Pixels the handler left alone show the grid's own drawing; the others
    // are the handler's and go over the grid's text.
    QImage base = ToQImage(bitmap);
    QImage overlay;
    if (!runs.empty()) {
        overlay = QImage(base.size(), QImage::Format_ARGB32);
        overlay.fill(Qt::transparent);
    }
    std::vector<bool> handlerText(canvas.Texts().size(), false);
    std::vector<bool> coveredText(canvas.Texts().size(), false);
    for (const THandlerRun& run : runs) {
        for (std::size_t i = run.firstHandlerText; i < run.endHandlerText; ++i) handlerText[i] = true;
        const TRect r = run.rect.Intersect(Rect(0, 0, bitmap.Width(), bitmap.Height()));
        bool all = true;
        for (int y = r.Top; y < r.Bottom; ++y)
            for (int x = r.Left; x < r.Right; ++x) {
                const TColor c = bitmap.Pixel(x, y);
                if (c == kUntouched) {
                    base.setPixel(x, y, ToQColor(run.brush).rgb());
                    all = false;
                } else {
                    overlay.setPixel(x, y, ToQColor(c).rgb());
                }
            }
        // The grid's own text of that cell was recorded just before the handler ran.
        if (all && run.firstHandlerText > 0) coveredText[run.firstHandlerText - 1] = true;
    }

    // Which column a recorded text belongs to, by its cell's left edge.
    auto columnIndexAt = [&](const TRect& r) -> int {
        for (int c = 0; c < g.Columns().Count(); ++c)
            if (g.Columns()[c].Visible() && g.CellRect(0, c).Left == r.Left) return c;
        return -1;
    };
    lastTexts_.clear();
    auto drawText = [&](const TCanvasText& t, bool covered) {
        const QRect cell = ToQRect(t.Rect);
        const int col = columnIndexAt(t.Rect);
        const TColumn* column = col >= 0 ? &g.Columns()[col] : nullptr;
        const QFont font = ToQFont(t.Font);
        const QRect textRect = cell.adjusted(2, 0, -2, 0);
        const QString text = QString::fromStdString(t.Text);
        const QString shown = QFontMetrics(font).elidedText(text, Qt::ElideRight, std::max(0, textRect.width()));
        lastTexts_.push_back({(t.Rect.Top - titleH) / std::max(1, pitch), col, text, shown, font, textRect, covered});
        if (covered) return;
        p.setFont(font);
        p.setPen(ToQColor(t.Font.Color));
        const int align = (column && RightAligned(*column) ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter;
        p.save();
        p.setClipRect(cell, Qt::IntersectClip);
        p.drawText(textRect, align | Qt::TextSingleLine, shown);
        p.restore();
    };

    // ---- the rows, scrolled
    p.save();
    p.setClipRect(QRect(0, titleH, bitmap.Width(), std::max(0, height() - titleH)), Qt::IntersectClip);
    p.translate(0, -top_ * pitch);
    p.drawImage(0, 0, base);
    const auto& texts = canvas.Texts();
    for (std::size_t i = 0; i < texts.size(); ++i)
        if (!handlerText[i] && texts[i].Rect.Top >= titleH) drawText(texts[i], coveredText[i]);
    if (!overlay.isNull()) p.drawImage(0, 0, overlay);
    for (std::size_t i = 0; i < texts.size(); ++i)
        if (handlerText[i] && texts[i].Rect.Top >= titleH) drawText(texts[i], false);

    lastCells_ = base;
    if (!overlay.isNull()) {
        QPainter composer(&lastCells_);
        composer.drawImage(0, 0, overlay);
    }

    // Grid lines between the cells of the rows there are.
    const QColor lineColor(192, 192, 192);
    int right = g.Options().Contains(dgIndicator) ? kIndicatorWidth : 0;
    for (int c = 0; c < g.Columns().Count(); ++c)
        if (g.Columns()[c].Visible()) right = g.CellRect(0, c).Right;
    const int bottom = titleH + rows * pitch;
    p.setPen(lineColor);
    if (colLines && rows > 0) {
        for (int c = 0; c < g.Columns().Count(); ++c) {
            if (!g.Columns()[c].Visible()) continue;
            const int x = g.CellRect(0, c).Right;
            p.drawLine(x, titleH, x, bottom - 1);
        }
    }
    if (rowLines) {
        for (int r = 0; r < rows; ++r) {
            const int y = titleH + r * pitch + rowH;
            p.drawLine(0, y, right, y);
        }
    }
    PaintIndicator(p);
    PaintEditor(p);

    // The focus rectangle of the selected cell.
    if (open && rows > 0 && g.Row() >= 0 && !g.InplaceEditor() && ModelFocused() && g.SelectedColumn() &&
        g.SelectedColumn()->Visible()) {
        DrawFocusRect(p, ToQRect(g.CellRect(g.Row(), g.SelectedIndex())));
    }
    p.restore();

    PaintTitles(p);
}

void TGridWidget::PaintTitles(QPainter& p) {
    TDBGrid& g = *grid_;
    if (!g.Options().Contains(dgTitles)) return;
    const int rowH = g.DefaultRowHeight();
    auto titleCell = [&](const QRect& r, const QString& text, const QFont& font) {
        p.fillRect(r, BtnLight());
        DrawBevel(p, r, TFrame::Raised);
        p.setPen(QColor(128, 128, 128));
        p.drawLine(r.right() + 1, r.top(), r.right() + 1, r.bottom() + 1);
        p.drawLine(r.left(), r.bottom() + 1, r.right() + 1, r.bottom() + 1);
        if (text.isEmpty()) return;
        const QRect room = r.adjusted(2, 0, -2, 0);
        p.save();
        p.setClipRect(r, Qt::IntersectClip);
        p.setFont(font);
        p.setPen(ToQColor(g.TitleFont().Color));
        p.drawText(room, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                   QFontMetrics(font).elidedText(text, Qt::ElideRight, room.width()));
        p.restore();
    };
    if (g.Options().Contains(dgIndicator)) titleCell(QRect(0, 0, kIndicatorWidth, rowH), QString(), QFont());
    lastTitles_.clear();
    for (int c = 0; c < g.Columns().Count(); ++c) {
        if (!g.Columns()[c].Visible()) continue;
        lastTitles_ << QString::fromStdString(g.Columns()[c].TitleCaption());
        titleCell(ToQRect(g.TitleRect(c)), lastTitles_.back(), TitleFontFor(c));
    }
}

QRect TGridWidget::TitleTextRect(int col) const { return ToQRect(grid_->TitleRect(col)).adjusted(2, 0, -2, 0); }

QFont TGridWidget::TitleFontFor(int col) const {
    const QString caption = QString::fromStdString(grid_->Columns()[col].TitleCaption());
    return FitFont(ToQFont(grid_->TitleFont()), caption, TitleTextRect(col).width());
}

bool TGridWidget::event(QEvent* e) {
    if (e->type() != QEvent::ToolTip || !Attached()) return TControlWidget::event(e);
    // The cell under the mouse: the screen's hint for it, else the whole
    // text of a cell that shows it shortened.
    const QPoint pos = static_cast<QHelpEvent*>(e)->pos();
    QString tip;
    for (int c = 0; c < grid_->Columns().Count() && tip.isEmpty(); ++c)
        for (int row = top_; row < std::min(grid_->RowCount(), top_ + VisibleRows() + 1); ++row) {
            if (!CellViewRect(row, c).contains(pos)) continue;
            tip = QString::fromStdString(grid_->CellHint(row, c));
            if (tip.isEmpty())
                for (const TShownText& t : lastTexts_)
                    if (t.row == row && t.col == c && !t.covered && t.shown != t.text) tip = t.text;
            break;
        }
    if (tip.isEmpty()) {
        QToolTip::hideText();
        e->ignore();
    } else {
        QToolTip::showText(static_cast<QHelpEvent*>(e)->globalPos(), tip, this);
    }
    return true;
}

void TGridWidget::PaintIndicator(QPainter& p) {
    TDBGrid& g = *grid_;
    if (!g.Options().Contains(dgIndicator)) return;
    const TDataSet* ds = g.DataSet();
    const int rows = ds && ds->Active() ? g.RowCount() : 0;
    const int rowH = g.DefaultRowHeight();
    for (int r = 0; r < rows; ++r) {
        const QRect cell(0, TitleHeight() + r * RowPitch(), kIndicatorWidth, rowH);
        p.fillRect(cell, BtnLight());
        DrawBevel(p, cell, TFrame::Raised);
        if (r != g.Row()) continue;
        p.save();
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0, 0, 0));
        const int cx = cell.center().x();
        const int cy = cell.center().y();
        if (ds->State() == dsInsert) {
            // An asterisk: a new row.
            p.setPen(QColor(0, 0, 0));
            p.drawLine(cx - 2, cy, cx + 2, cy);
            p.drawLine(cx, cy - 2, cx, cy + 2);
            p.drawLine(cx - 2, cy - 2, cx + 2, cy + 2);
            p.drawLine(cx - 2, cy + 2, cx + 2, cy - 2);
        } else if (ds->State() == dsEdit) {
            // An I-beam: the row is being changed.
            p.setPen(QColor(0, 0, 0));
            p.drawLine(cx, cy - 4, cx, cy + 4);
            p.drawLine(cx - 2, cy - 4, cx + 2, cy - 4);
            p.drawLine(cx - 2, cy + 4, cx + 2, cy + 4);
        } else {
            QPolygon arrow;
            arrow << QPoint(cx - 2, cy - 4) << QPoint(cx + 2, cy) << QPoint(cx - 2, cy + 4);
            p.drawPolygon(arrow);
        }
        p.restore();
    }
}

void TGridWidget::PaintEditor(QPainter& p) {
    TDBGrid& g = *grid_;
    const TDataSet* ds = g.DataSet();
    if (!ds || !ds->Active() || g.Row() < 0 || !g.SelectedColumn()) return;
    const QRect cell = ToQRect(g.CellRect(g.Row(), g.SelectedIndex()));
    const bool button = g.EditButtonShown();
    QRect editRect = cell;
    if (button) editRect.setRight(cell.right() - std::min(kButtonWidth, cell.width()));
    const int buttonLeft = editRect.right() + 1;

    lastEditorRect_ = QRect();
    if (const TInplaceEdit* editor = g.InplaceEditor()) {
        const TColumn& column = *g.SelectedColumn();
        const QFont font = ToQFont(g.Font());
        const QFontMetrics fm(font);
        const std::u32string text = Utf8ToU32(editor->Text());
        const QString whole = QString::fromStdU32String(text);
        const bool right = RightAligned(column);
        const int textWidth = fm.horizontalAdvance(whole);
        // A text wider than its cell widens the editor over the neighbours
        // (to the left for numbers, which are right-aligned), so every digit
        // typed stays in sight.
        const int need = textWidth + 6;
        if (need > editRect.width()) {
            const int gridRight = std::max(editRect.right(), width() - 2 * Frame() - 1);
            if (right) editRect.setLeft(std::max(0, editRect.right() + 1 - need));
            else if (!button) editRect.setRight(std::min(gridRight, editRect.left() + need - 1));
        }
        p.fillRect(editRect, ToQColor(column.Color()));
        if (editRect.width() > cell.width()) {
            p.setPen(QColor(0, 0, 0));
            p.drawRect(editRect.adjusted(0, 0, -1, -1));
        }
        lastEditorRect_ = editRect;
        const QRect tr = editRect.adjusted(2, 0, -2, 0);
        const int x0 = right ? std::max(tr.left(), tr.right() - textWidth + 1) : tr.left();
        const int top = tr.top() + (tr.height() - fm.height()) / 2;
        p.save();
        p.setClipRect(editRect, Qt::IntersectClip);
        p.setFont(font);
        p.setPen(ToQColor(g.Font().Color));
        p.drawText(QRect(x0, top, std::max(textWidth + 2, tr.width()), fm.height()),
                   Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, whole);
        const bool focused = ModelFocused();
        if (focused && editor->SelLength() > 0) {
            const int s0 = x0 + fm.horizontalAdvance(Prefix(text, editor->SelStart()));
            const int s1 = x0 + fm.horizontalAdvance(Prefix(text, editor->SelStart() + editor->SelLength()));
            p.fillRect(QRect(s0, top, s1 - s0, fm.height()), ToQColor(clHighlight));
            p.setPen(ToQColor(clHighlightText));
            const auto first = static_cast<std::size_t>(std::clamp(editor->SelStart(), 0, static_cast<int>(text.size())));
            p.drawText(QRect(s0, top, s1 - s0 + 2, fm.height()), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                       QString::fromStdU32String(text.substr(first, static_cast<std::size_t>(editor->SelLength()))));
        } else if (focused) {
            const int cx = x0 + fm.horizontalAdvance(Prefix(text, editor->SelStart()));
            p.fillRect(QRect(cx, top, 1, fm.height()), QColor(0, 0, 0));
        }
        p.restore();
    }
    if (button) {
        const QRect b(buttonLeft, cell.top(), cell.right() - buttonLeft + 1, cell.height());
        p.fillRect(b, BtnLight());
        DrawRaisedFrame(p, b);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0, 0, 0));
        const int cy = b.center().y() + 1;
        for (int i = -1; i <= 1; ++i) p.drawRect(b.center().x() + i * 3 - 1 + 1, cy, 1, 1);
    }
}

void TGridWidget::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || !Attached()) return;
    TDBGrid* g = grid_;
    const QPoint pos = event->position().toPoint();
    const QRect button = EditButtonViewRect();
    if (!button.isEmpty() && button.contains(pos)) {
        Act([g] { g->ClickEditButton(); });
        return;
    }
    const QPoint local = pos - QPoint(Frame(), Frame());
    const int rows = g->RowCount();
    if (local.y() >= TitleHeight() && rows > 0) {
        const int row = top_ + (local.y() - TitleHeight()) / RowPitch();
        if (row < rows) {
            int col = -1;
            for (int c = 0; c < g->Columns().Count(); ++c) {
                if (!g->Columns()[c].Visible()) continue;
                const TRect r = g->CellRect(0, c);
                if (local.x() >= r.Left && local.x() < r.Right + 1) col = c;
            }
            if (col < 0 && g->Options().Contains(dgIndicator) && local.x() < kIndicatorWidth) col = g->SelectedIndex();
            if (col >= 0) {
                Act([g, row, col] { g->ClickCell(row, col); });
                return;
            }
        }
    }
    // Anywhere else: the grid takes the focus, as with any click on it.
    Act([g] { g->UserClick(); });
}

void TGridWidget::mouseReleaseEvent(QMouseEvent*) {}

void TGridWidget::mouseDoubleClickEvent(QMouseEvent* event) { mousePressEvent(event); }

void TGridWidget::wheelEvent(QWheelEvent* event) {
    if (!Attached()) return;
    const int steps = event->angleDelta().y() / 120;
    top_ = std::clamp(top_ - 3 * steps, 0, std::max(0, grid_->RowCount() - VisibleRows()));
    UpdateScrollBar();
    update();
}

}  // namespace hlv::desktop
