#pragma once
// Panels, scroll boxes and the pages of a page control.

#include "desktop/ControlWidget.h"

namespace hlv {
class TPanel;
class TScrollBox;
}  // namespace hlv

namespace hlv::desktop {

// Fills with the panel's colour and draws its outer and inner bevels (with
// the border width between them) and its caption, centred.
class TPanelWidget : public TControlWidget {
public:
    TPanelWidget(TPanel& panel, TFormView& view, QWidget* parent);

protected:
    void Paint(QPainter& painter) override;

private:
    TPanel* panel_;
};

// Fills with its colour; a single border is a sunken frame.
class TScrollBoxWidget : public TControlWidget {
public:
    TScrollBoxWidget(TScrollBox& box, TFormView& view, QWidget* parent);

protected:
    void Paint(QPainter& painter) override;

private:
    TScrollBox* box_;
};

}  // namespace hlv::desktop
