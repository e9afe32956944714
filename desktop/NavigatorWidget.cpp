#include "desktop/NavigatorWidget.h"

#include <QMouseEvent>
#include <QPainter>

#include "desktop/Palette.h"

namespace hlv::desktop {

namespace {

// The button pictures, drawn as shapes so they stay sharp at any size.
void DrawSymbol(QPainter& p, const QRect& r, TNavigateBtn b, const QColor& color) {
    const int cx = r.center().x();
    const int cy = r.center().y();
    p.save();
    p.setPen(Qt::NoPen);
    p.setBrush(color);
    auto left = [&](int x) {
        QPolygon t;
        t << QPoint(x + 3, cy - 4) << QPoint(x - 1, cy) << QPoint(x + 3, cy + 4);
        p.drawPolygon(t);
    };
    auto right = [&](int x) {
        QPolygon t;
        t << QPoint(x - 3, cy - 4) << QPoint(x + 1, cy) << QPoint(x - 3, cy + 4);
        p.drawPolygon(t);
    };
    switch (b) {
        case nbFirst: p.drawRect(cx - 4, cy - 4, 2, 9); left(cx); break;
        case nbPrior: left(cx - 1); break;
        case nbNext: right(cx + 1); break;
        case nbLast: right(cx); p.drawRect(cx + 3, cy - 4, 2, 9); break;
        case nbInsert: p.drawRect(cx - 4, cy - 1, 9, 2); p.drawRect(cx - 1, cy - 4, 2, 9); break;
        case nbDelete: p.drawRect(cx - 4, cy - 1, 9, 2); break;
        case nbEdit: {
            QPolygon t;
            t << QPoint(cx - 4, cy + 3) << QPoint(cx + 4, cy + 3) << QPoint(cx, cy - 3);
            p.drawPolygon(t);
            break;
        }
        case nbPost: {
            p.setPen(QPen(color, 2));
            p.drawLine(cx - 4, cy, cx - 1, cy + 3);
            p.drawLine(cx - 1, cy + 3, cx + 4, cy - 3);
            break;
        }
        case nbCancel: {
            p.setPen(QPen(color, 2));
            p.drawLine(cx - 3, cy - 3, cx + 3, cy + 3);
            p.drawLine(cx - 3, cy + 3, cx + 3, cy - 3);
            break;
        }
        case nbRefresh: {
            p.setPen(QPen(color, 2));
            p.setBrush(Qt::NoBrush);
            p.drawArc(QRect(cx - 4, cy - 4, 8, 8), 30 * 16, 300 * 16);
            break;
        }
    }
    p.restore();
}

}  // namespace

TNavigatorWidget::TNavigatorWidget(TDBNavigator& navigator, TFormView& view, QWidget* parent)
    : TControlWidget(navigator, view, parent), nav_(&navigator) {}

std::vector<TNavigateBtn> TNavigatorWidget::Shown() const {
    std::vector<TNavigateBtn> shown;
    for (int b = nbFirst; b <= nbRefresh; ++b)
        if (nav_->ButtonVisible(static_cast<TNavigateBtn>(b))) shown.push_back(static_cast<TNavigateBtn>(b));
    return shown;
}

QRect TNavigatorWidget::ButtonRect(TNavigateBtn b) const {
    const auto shown = Shown();
    if (shown.empty()) return QRect();
    const int n = static_cast<int>(shown.size());
    for (int i = 0; i < n; ++i) {
        if (shown[static_cast<std::size_t>(i)] != b) continue;
        const int x0 = i * width() / n;
        const int x1 = (i + 1) * width() / n;
        return QRect(x0, 0, x1 - x0, height());
    }
    return QRect();
}

void TNavigatorWidget::Paint(QPainter& p) {
    p.fillRect(rect(), ToQColor(nav_->Color()));
    const bool enabled = ModelEnabled();
    for (TNavigateBtn b : Shown()) {
        const QRect r = ButtonRect(b);
        const bool usable = enabled && nav_->ButtonEnabled(b);
        if (pressed_ == static_cast<int>(b) && usable) {
            DrawBevel(p, r, TFrame::Lowered);
            DrawSymbol(p, r.translated(1, 1), b, QColor(0, 0, 0));
        } else {
            DrawRaisedFrame(p, r);
            if (usable) {
                DrawSymbol(p, r, b, QColor(0, 0, 0));
            } else {
                DrawSymbol(p, r.translated(1, 1), b, BtnHighlight());
                DrawSymbol(p, r, b, BtnShadow());
            }
        }
    }
}

void TNavigatorWidget::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || !Attached()) return;
    for (TNavigateBtn b : Shown())
        if (ButtonRect(b).contains(event->position().toPoint())) pressed_ = static_cast<int>(b);
    update();
}

void TNavigatorWidget::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    const int pressed = pressed_;
    pressed_ = -1;
    update();
    if (pressed < 0 || !Attached()) return;
    const auto b = static_cast<TNavigateBtn>(pressed);
    if (!ButtonRect(b).contains(event->position().toPoint())) return;
    TDBNavigator* nav = nav_;
    Act([nav, b] { nav->BtnClick(b); });
}

}  // namespace hlv::desktop
