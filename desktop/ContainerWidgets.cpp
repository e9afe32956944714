#include "desktop/ContainerWidgets.h"

#include <QPainter>

#include "desktop/Fonts.h"
#include "desktop/Palette.h"
#include "platform/ui/ExtCtrls.h"

namespace hlv::desktop {

TPanelWidget::TPanelWidget(TPanel& panel, TFormView& view, QWidget* parent)
    : TControlWidget(panel, view, parent), panel_(&panel) {}

void TPanelWidget::Paint(QPainter& p) {
    p.fillRect(rect(), ToQColor(panel_->Color()));
    QRect r = rect();
    auto bevel = [&](TBevelCut cut) {
        if (cut == bvNone) return;
        for (int i = 0; i < std::max(1, panel_->BevelWidth()); ++i) {
            if (cut == bvRaised) DrawBevel(p, r, TFrame::Raised);
            else if (cut == bvLowered) DrawBevel(p, r, TFrame::Lowered);
            r.adjust(1, 1, -1, -1);
        }
    };
    if (panel_->BorderStyle() == bsSingle) {
        p.setPen(QColor(0, 0, 0));
        p.drawRect(r.adjusted(0, 0, -1, -1));
        r.adjust(1, 1, -1, -1);
    }
    bevel(panel_->BevelOuter());
    r.adjust(panel_->BorderWidth(), panel_->BorderWidth(), -panel_->BorderWidth(), -panel_->BorderWidth());
    bevel(panel_->BevelInner());

    const QString caption = QString::fromStdString(panel_->Caption());
    if (!caption.isEmpty()) {
        p.setFont(FitFont(ToQFont(panel_->Font()), caption, r.width() - 4));
        p.setPen(ModelEnabled() ? ToQColor(panel_->Font().Color) : ToQColor(clGrayText));
        p.drawText(r, Qt::AlignCenter | Qt::TextSingleLine, caption);
    }
}

TScrollBoxWidget::TScrollBoxWidget(TScrollBox& box, TFormView& view, QWidget* parent)
    : TControlWidget(box, view, parent), box_(&box) {}

void TScrollBoxWidget::Paint(QPainter& p) {
    p.fillRect(rect(), ToQColor(box_->Color()));
    if (box_->BorderStyle() == bsSingle) DrawSunkenFrame(p, rect());
}

}  // namespace hlv::desktop
