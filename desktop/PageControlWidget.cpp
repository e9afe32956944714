#include "desktop/PageControlWidget.h"

#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>

#include "desktop/Fonts.h"
#include "desktop/Palette.h"
#include "platform/data/Text.h"
#include "platform/ui/ComCtrls.h"

namespace hlv::desktop {

namespace {
constexpr int kTabPadding = 8;

QString PlainCaption(const std::string& caption) { return QString::fromStdString(StripMnemonic(caption)); }
}  // namespace

TPageControlWidget::TPageControlWidget(TPageControl& pageControl, TFormView& view, QWidget* parent)
    : TControlWidget(pageControl, view, parent), pc_(&pageControl) {}

int TPageControlWidget::TabAreaHeight() const {
    // The pages sit below the tabs: their top is the height of the tab strip.
    for (int i = 0; i < pc_->PageCount(); ++i) return std::max(16, pc_->Pages(i)->Top());
    return 24;
}

std::vector<TPageControlWidget::Tab> TPageControlWidget::Layout() const {
    std::vector<Tab> tabs;
    const QFontMetrics fm(ToQFont(pc_->Font()));
    const int h = TabAreaHeight();
    int x = 2;
    for (int i = 0; i < pc_->PageCount(); ++i) {
        TTabSheet* page = pc_->Pages(i);
        if (!page->TabVisible()) continue;
        const int w = fm.horizontalAdvance(PlainCaption(page->Caption())) + 2 * kTabPadding;
        tabs.push_back({page, QRect(x, 2, w, h - 4)});
        x += w;
    }
    return tabs;
}

QRect TPageControlWidget::TabRect(const TTabSheet* page) const {
    for (const Tab& t : Layout())
        if (t.page == page) return t.rect;
    return QRect();
}

void TPageControlWidget::Paint(QPainter& p) {
    p.fillRect(rect(), ToQColor(pc_->Color()));
    const int h = TabAreaHeight();
    const QRect frame(0, h - 2, width(), height() - h + 2);
    DrawRaisedFrame(p, frame);

    const QFont font = ToQFont(pc_->Font());
    p.setFont(font);
    const bool enabled = ModelEnabled();
    for (const Tab& t : Layout()) {
        const bool active = t.page == pc_->ActivePage();
        // The active tab stands out: taller, wider, and joined to the frame.
        QRect r = active ? t.rect.adjusted(-2, -2, 2, 1) : t.rect;
        p.fillRect(r.adjusted(1, 1, -1, 0), ToQColor(pc_->Color()));
        p.setPen(BtnHighlight());
        p.drawLine(r.left(), r.bottom(), r.left(), r.top() + 2);
        p.drawLine(r.left(), r.top() + 2, r.left() + 2, r.top());
        p.drawLine(r.left() + 2, r.top(), r.right() - 2, r.top());
        p.setPen(BtnDarkShadow());
        p.drawLine(r.right() - 1, r.top() + 1, r.right(), r.top() + 2);
        p.drawLine(r.right(), r.top() + 2, r.right(), r.bottom());
        p.setPen(BtnShadow());
        p.drawLine(r.right() - 1, r.top() + 2, r.right() - 1, r.bottom());
        if (active) {
            // Opens the frame's top line under the active tab.
            p.setPen(ToQColor(pc_->Color()));
            p.drawLine(r.left() + 1, r.bottom(), r.right() - 2, r.bottom());
        }
        const bool tabEnabled = enabled && t.page->Enabled();
        const QRect textRect = r.adjusted(1, active ? 1 : 2, -1, 0);
        const QString caption = QString::fromStdString(t.page->Caption());
        const int flags = Qt::AlignCenter | Qt::TextSingleLine | Qt::TextShowMnemonic;
        if (tabEnabled) {
            p.setPen(ToQColor(pc_->Font().Color));
            p.drawText(textRect, flags, caption);
        } else {
            p.setPen(BtnHighlight());
            p.drawText(textRect.translated(1, 1), flags, caption);
            p.setPen(BtnShadow());
            p.drawText(textRect, flags, caption);
        }
        if (active && ModelFocused()) {
            const QFontMetrics fm(font);
            const int tw = fm.horizontalAdvance(PlainCaption(t.page->Caption()));
            const QRect fr(textRect.center().x() - tw / 2 - 3, textRect.center().y() - fm.height() / 2 - 1, tw + 7,
                           fm.height() + 2);
            DrawFocusRect(p, fr);
        }
    }
}

void TPageControlWidget::ClickTab(TTabSheet* page) {
    TPageControl* pc = pc_;
    Act([pc, page] { pc->UserSelectPage(page); });
}

void TPageControlWidget::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || !Attached()) return;
    const QPoint pos = event->position().toPoint();
    for (const Tab& t : Layout()) {
        QRect r = t.page == pc_->ActivePage() ? t.rect.adjusted(-2, -2, 2, 1) : t.rect;
        if (r.contains(pos)) {
            ClickTab(t.page);
            return;
        }
    }
    // A click on the page control outside its tabs focuses it, as the user's
    // click on any control that takes the focus.
    TPageControl* pc = pc_;
    if (pos.y() < TabAreaHeight()) Act([pc] { pc->UserClick(); });
}

void TPageControlWidget::mouseReleaseEvent(QMouseEvent*) {}

}  // namespace hlv::desktop
