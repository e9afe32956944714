#include "desktop/EditWidget.h"

#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include "desktop/Fonts.h"
#include "desktop/Palette.h"
#include "platform/ui/Mask.h"
#include "platform/ui/Spin.h"
#include "platform/ui/StdCtrls.h"

namespace hlv::desktop {

namespace {
constexpr int kSpinWidth = 15;

QString Prefix(const std::u32string& text, int count) {
    count = std::clamp(count, 0, static_cast<int>(text.size()));
    return QString::fromStdU32String(text.substr(0, static_cast<std::size_t>(count)));
}

void DrawArrow(QPainter& p, const QRect& r, bool up, const QColor& color) {
    const int cx = r.center().x();
    const int cy = r.center().y();
    p.setPen(Qt::NoPen);
    p.setBrush(color);
    QPolygon tri;
    if (up) tri << QPoint(cx - 3, cy + 2) << QPoint(cx + 3, cy + 2) << QPoint(cx, cy - 1);
    else tri << QPoint(cx - 3, cy - 1) << QPoint(cx + 3, cy - 1) << QPoint(cx, cy + 2);
    p.drawPolygon(tri);
}

}  // namespace

TEditWidget::TEditWidget(TCustomEdit& edit, TFormView& view, QWidget* parent)
    : TControlWidget(edit, view, parent), edit_(&edit), spin_(dynamic_cast<TSpinEdit*>(&edit)) {
    setCursor(Qt::IBeamCursor);
}

QString TEditWidget::ShownText() const {
    if (auto* mask = dynamic_cast<TMaskEdit*>(edit_)) return QString::fromStdString(mask->EditText());
    return QString::fromStdString(edit_->Text());
}

QRect TEditWidget::SpinUpRect() const {
    if (!spin_) return QRect();
    const QRect inner = rect().adjusted(2, 2, -2, -2);
    return QRect(inner.right() - kSpinWidth + 1, inner.top(), kSpinWidth, inner.height() / 2);
}

QRect TEditWidget::SpinDownRect() const {
    if (!spin_) return QRect();
    const QRect up = SpinUpRect();
    const QRect inner = rect().adjusted(2, 2, -2, -2);
    return QRect(up.left(), up.bottom() + 1, kSpinWidth, inner.bottom() - up.bottom());
}

QRect TEditWidget::TextRect() const {
    const int frame = edit_->BorderStyle() == bsSingle ? 2 : 0;
    QRect r = rect().adjusted(frame + 1, frame, -frame - 1, -frame);
    if (spin_) r.setRight(SpinUpRect().left() - 1);
    return r;
}

void TEditWidget::Paint(QPainter& p) {
    const bool enabled = ModelEnabled();
    p.fillRect(rect(), ToQColor(edit_->Color()));
    if (edit_->BorderStyle() == bsSingle) DrawSunkenFrame(p, rect());

    const QFont font = ToQFont(edit_->Font());
    const QFontMetrics fm(font);
    const QRect tr = TextRect();
    const std::u32string text = Utf8ToU32(ShownText().toStdString());
    const bool focused = ModelFocused();

    // Keep the caret inside the visible part of the text.
    const int caretChar = edit_->SelStart() + edit_->SelLength();
    const int caretX = fm.horizontalAdvance(Prefix(text, caretChar));
    if (caretX - scroll_ > tr.width() - 2) scroll_ = caretX - tr.width() + 2;
    if (caretX - scroll_ < 0) scroll_ = caretX;
    if (fm.horizontalAdvance(QString::fromStdU32String(text)) <= tr.width() - 2) scroll_ = 0;

    p.save();
    p.setClipRect(tr);
    p.setFont(font);
    const int baseX = tr.left() - scroll_;
    const int textTop = tr.top() + (tr.height() - fm.height()) / 2;
    const QRect line(baseX, textTop, std::max(tr.width() + scroll_, fm.horizontalAdvance(QString::fromStdU32String(text)) + 2),
                     fm.height());
    p.setPen(enabled ? ToQColor(edit_->Font().Color) : ToQColor(clGrayText));
    p.drawText(line, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, QString::fromStdU32String(text));

    if (focused && edit_->SelLength() > 0) {
        const int x0 = baseX + fm.horizontalAdvance(Prefix(text, edit_->SelStart()));
        const int x1 = baseX + fm.horizontalAdvance(Prefix(text, edit_->SelStart() + edit_->SelLength()));
        const QRect sel(x0, textTop, x1 - x0, fm.height());
        p.fillRect(sel, ToQColor(clHighlight));
        p.setPen(ToQColor(clHighlightText));
        const auto first = static_cast<std::size_t>(std::clamp(edit_->SelStart(), 0, static_cast<int>(text.size())));
        const auto count = static_cast<std::size_t>(std::max(0, edit_->SelLength()));
        p.drawText(QRect(x0, textTop, x1 - x0 + 2, fm.height()), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                   QString::fromStdU32String(text.substr(first, count)));
    } else if (focused && !edit_->ReadOnly()) {
        p.fillRect(QRect(baseX + caretX, textTop, 1, fm.height()), QColor(0, 0, 0));
    }
    p.restore();

    if (spin_) {
        for (const QRect& r : {SpinUpRect(), SpinDownRect()}) {
            p.fillRect(r, BtnLight());
            DrawRaisedFrame(p, r);
            DrawArrow(p, r, r == SpinUpRect(), enabled ? QColor(0, 0, 0) : BtnShadow());
        }
    }
}

void TEditWidget::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || !Attached()) return;
    const QPoint pos = event->position().toPoint();
    if (spin_ && SpinUpRect().contains(pos)) {
        TSpinEdit* s = spin_;
        Act([s] { s->UserSpinUp(); });
    } else if (spin_ && SpinDownRect().contains(pos)) {
        TSpinEdit* s = spin_;
        Act([s] { s->UserSpinDown(); });
    } else {
        TCustomEdit* e = edit_;
        Act([e] { e->UserClick(); });
    }
}

// The click was handled on the press, as an edit takes the focus then.
void TEditWidget::mouseReleaseEvent(QMouseEvent*) {}

}  // namespace hlv::desktop
