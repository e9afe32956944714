#include "desktop/TextWidgets.h"

#include <QFontMetrics>
#include <QPainter>

#include "desktop/Fonts.h"
#include "desktop/Palette.h"
#include "platform/data/Text.h"
#include "platform/ui/DBCtrls.h"
#include "platform/ui/ExtCtrls.h"
#include "platform/ui/StdCtrls.h"

namespace hlv::desktop {

namespace {

// The label's caption as shown, without its accelerator marks.
QString ShownCaption(const TLabel& label) { return QString::fromStdString(StripMnemonic(label.Caption())); }

}  // namespace

TLabelWidget::TLabelWidget(TLabel& label, TFormView& view, QWidget* parent)
    : TControlWidget(label, view, parent), label_(&label) {}

QString TLabelWidget::CaptionText() const { return QString::fromStdString(label_->Caption()); }

QFont TLabelWidget::CaptionFont() const {
    const QFont base = ToQFont(label_->Font());
    if (label_->AutoSize()) return base;
    return FitFont(base, ShownCaption(*label_), label_->Width());
}

QSize TLabelWidget::ViewSize() const {
    QSize s(label_->Width(), label_->Height());
    const QFontMetrics fm(CaptionFont());
    if (label_->AutoSize()) s.setWidth(std::max(s.width(), fm.horizontalAdvance(ShownCaption(*label_)) + 1));
    s.setHeight(std::max(s.height(), fm.height()));
    return s;
}

void TLabelWidget::ModelChanged(std::string_view property) {
    if (property == "Caption" || property == "Font" || property == "Bounds") SyncGeometry();
    TControlWidget::ModelChanged(property);
}

void TLabelWidget::Paint(QPainter& p) {
    if (!label_->Transparent()) p.fillRect(rect(), ToQColor(label_->Color()));
    p.setFont(CaptionFont());
    const int flags = Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine | Qt::TextShowMnemonic;
    if (ModelEnabled()) {
        p.setPen(ToQColor(label_->Font().Color));
        p.drawText(rect(), flags, CaptionText());
    } else {
        // The engraved look of a disabled caption.
        p.setPen(BtnHighlight());
        p.drawText(rect().translated(1, 1), flags, CaptionText());
        p.setPen(BtnShadow());
        p.drawText(rect(), flags, CaptionText());
    }
}

TDBTextWidget::TDBTextWidget(TDBText& text, TFormView& view, QWidget* parent)
    : TControlWidget(text, view, parent), text_(&text) {}

void TDBTextWidget::Paint(QPainter& p) {
    p.fillRect(rect(), ToQColor(text_->Color()));
    const QFont font = ToQFont(text_->Font());
    p.setFont(font);
    p.setPen(ModelEnabled() ? ToQColor(text_->Font().Color) : ToQColor(clGrayText));
    const QString shown = QFontMetrics(font).elidedText(QString::fromStdString(text_->Caption()), Qt::ElideRight, width());
    p.drawText(rect(), Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, shown);
}

TImageWidget::TImageWidget(TImage& image, TFormView& view, QWidget* parent)
    : TControlWidget(image, view, parent), image_(&image) {}

void TImageWidget::Paint(QPainter& p) {
    const TBitmap& picture = image_->Picture();
    if (picture.Empty()) return;
    const QImage img = ToQImage(picture, image_->Transparent() ? std::optional<TColor>(picture.TransparentColor)
                                                                 : std::nullopt);
    if (image_->Stretch()) p.drawImage(rect(), img);
    else p.drawImage(0, 0, img);
}

}  // namespace hlv::desktop
