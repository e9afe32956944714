#include "desktop/ButtonWidgets.h"

#include <QMouseEvent>
#include <QPainter>

#include "desktop/Fonts.h"
#include "desktop/Palette.h"
#include "platform/ui/Buttons.h"

namespace hlv::desktop {

namespace {

// A one-picture glyph has no disabled picture of its own: the classic
// toolkit engraves the picture's dark pixels instead.
QImage Engraved(const QImage& img) {
    QImage out(img.size() + QSize(1, 1), QImage::Format_ARGB32);
    out.fill(Qt::transparent);
    auto dark = [&](int x, int y) {
        const QRgb c = img.pixel(x, y);
        return qAlpha(c) != 0 && qGray(c) < 192;
    };
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            if (dark(x, y)) out.setPixel(x + 1, y + 1, qRgb(255, 255, 255));
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            if (dark(x, y)) out.setPixel(x, y, BtnShadow().rgb());
    return out;
}

}  // namespace

TFlatButtonWidget::TFlatButtonWidget(TFlatButton& button, TFormView& view, QWidget* parent)
    : TControlWidget(button, view, parent), button_(&button) {
    setAttribute(Qt::WA_Hover);
}

void TFlatButtonWidget::Paint(QPainter& p) {
    const bool enabled = ModelEnabled();
    p.fillRect(rect(), ToQColor(button_->Color()));
    const bool down = pressed_ && hover_ && enabled;
    if (down) DrawBevel(p, rect(), TFrame::Lowered);
    else if (!button_->Flat()) DrawRaisedFrame(p, rect());
    else if (hover_ && enabled) DrawBevel(p, rect(), TFrame::Raised);

    const TBitmap glyph = button_->CurrentGlyph();
    QImage img = ToQImage(glyph, glyph.Transparent ? std::optional<TColor>(glyph.TransparentColor) : std::nullopt);
    if (!img.isNull() && !enabled && button_->NumGlyphs() < 2) img = Engraved(img);

    const QString caption = QString::fromStdString(button_->Caption());
    int x = (width() - img.width()) / 2;
    if (!caption.isEmpty()) x = 4;
    const int y = (height() - img.height()) / 2;
    const int shift = down ? 1 : 0;
    if (!img.isNull()) p.drawImage(x + shift, y + shift, img);
    if (!caption.isEmpty()) {
        const QRect tr(x + img.width() + 4 + shift, shift, width() - x - img.width() - 6, height());
        p.setFont(ToQFont(button_->Font()));
        p.setPen(enabled ? ToQColor(button_->Font().Color) : ToQColor(clGrayText));
        p.drawText(tr, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine | Qt::TextShowMnemonic, caption);
    }
}

void TFlatButtonWidget::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    pressed_ = true;
    hover_ = rect().contains(event->position().toPoint());
    update();
}

void TFlatButtonWidget::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    const bool inside = rect().contains(event->position().toPoint());
    pressed_ = false;
    update();
    if (!inside || !Attached()) return;
    TFlatButton* b = button_;
    Act([b] { b->UserClick(); });
}

void TFlatButtonWidget::enterEvent(QEnterEvent*) {
    hover_ = true;
    update();
}

void TFlatButtonWidget::leaveEvent(QEvent*) {
    hover_ = false;
    update();
}

}  // namespace hlv::desktop
