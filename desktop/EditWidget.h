#pragma once
// Edits, masked edits and spin edits: the frame, the text as the model holds
// it (a masked edit with its blanks), and, while the edit has the model's
// focus, its selection and caret. A click goes to the model (which focuses
// the edit and places the caret); the spin buttons step the value.

#include "desktop/ControlWidget.h"

namespace hlv {
class TCustomEdit;
class TSpinEdit;
}  // namespace hlv

namespace hlv::desktop {

class TEditWidget : public TControlWidget {
public:
    TEditWidget(TCustomEdit& edit, TFormView& view, QWidget* parent);

    // The text drawn in the edit.
    QString ShownText() const;
    // The rectangles of the spin buttons (empty for other edits).
    QRect SpinUpRect() const;
    QRect SpinDownRect() const;

protected:
    void Paint(QPainter& painter) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QRect TextRect() const;
    TCustomEdit* edit_;
    TSpinEdit* spin_;
    int scroll_ = 0;  // pixels the text is scrolled left to keep the caret in view
};

}  // namespace hlv::desktop
