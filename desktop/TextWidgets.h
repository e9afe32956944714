#pragma once
// Labels, the data-aware label and pictures.

#include <QFont>
#include <QString>

#include "desktop/ControlWidget.h"

namespace hlv {
class TLabel;
class TDBText;
class TImage;
}  // namespace hlv

namespace hlv::desktop {

// A caption in the label's font. A label sized by hand keeps its width: a
// caption the fallback font makes wider is drawn smaller to fit. An
// auto-sized label grows to its caption as drawn here.
class TLabelWidget : public TControlWidget {
public:
    TLabelWidget(TLabel& label, TFormView& view, QWidget* parent);
    // The font the caption is drawn in now.
    QFont CaptionFont() const;
    QString CaptionText() const;

protected:
    void Paint(QPainter& painter) override;
    QSize ViewSize() const override;
    void ModelChanged(std::string_view property) override;

private:
    TLabel* label_;
};

// The text of the data source's field in the current row.
class TDBTextWidget : public TControlWidget {
public:
    TDBTextWidget(TDBText& text, TFormView& view, QWidget* parent);

protected:
    void Paint(QPainter& painter) override;

private:
    TDBText* text_;
};

class TImageWidget : public TControlWidget {
public:
    TImageWidget(TImage& image, TFormView& view, QWidget* parent);

protected:
    void Paint(QPainter& painter) override;

private:
    TImage* image_;
};

}  // namespace hlv::desktop
