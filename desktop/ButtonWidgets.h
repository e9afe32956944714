#pragma once
// Flat toolbar buttons and lookup buttons: the glyph of the button's state
// (enabled or disabled picture), a raised frame under the mouse, a sunken
// one while pressed, the hint as a tool tip. A click runs in the model,
// which decides whether the command runs.

#include "desktop/ControlWidget.h"

namespace hlv {
class TFlatButton;
}

namespace hlv::desktop {

class TFlatButtonWidget : public TControlWidget {
public:
    TFlatButtonWidget(TFlatButton& button, TFormView& view, QWidget* parent);

protected:
    void Paint(QPainter& painter) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    TFlatButton* button_;
    bool hover_ = false;
    bool pressed_ = false;
};

}  // namespace hlv::desktop
