#pragma once
// The Qt widget of one model control. Every widget shows its control's
// properties as they are now (it reads them when it paints) and hands what
// the user does with the mouse to the model through its form view, which
// runs it as one user action of the application's event loop. The widgets
// never take the Qt focus: the model owns the focus, and the form view
// takes the keys for whatever control the model has focused.

#include <QWidget>
#include <functional>
#include <string_view>

#include "platform/ui/Control.h"

class QPainter;

namespace hlv::desktop {

class TFormView;

class TControlWidget : public QWidget {
public:
    TControlWidget(TControl& control, TFormView& view, QWidget* parent);

    TControl& Control() const { return *control_; }
    TFormView& View() const { return *view_; }
    // False once the model's form is gone: the widget then shows nothing and
    // forwards nothing (its control no longer exists).
    bool Attached() const;

    // Position, size, visibility and hint from the model.
    virtual void SyncGeometry();
    // The model says property changed on this control.
    virtual void ModelChanged(std::string_view property);

    // The control and every container it sits in are enabled.
    bool ModelEnabled() const;
    // The control holds the model's focus (and the window is active).
    bool ModelFocused() const;

protected:
    // Runs a user action through the event loop; false when the form went
    // away meanwhile (the widget must not touch its control then).
    bool Act(const std::function<void()>& action);

    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    // Paints the control (called only while attached).
    virtual void Paint(QPainter& painter);

    // The size Qt gives the widget; normally the model's.
    virtual QSize ViewSize() const;

private:
    TControl* control_;
    TFormView* view_;
};

// ---- drawing helpers in the classic desktop look
enum class TFrame { Raised, Lowered };
// A one-pixel bevel (light top-left, shadow bottom-right, or the reverse).
void DrawBevel(QPainter& p, const QRect& r, TFrame kind);
// The two-pixel sunken frame of an edit or a bordered grid.
void DrawSunkenFrame(QPainter& p, const QRect& r);
// The two-pixel raised frame of a button.
void DrawRaisedFrame(QPainter& p, const QRect& r);
// A dotted focus rectangle.
void DrawFocusRect(QPainter& p, const QRect& r);

// A container without a look of its own: a windowed control the renderer
// knows nothing special about. It fills itself with the control's colour.
class TContainerWidget : public TControlWidget {
public:
    using TControlWidget::TControlWidget;

protected:
    void Paint(QPainter& painter) override;
};

}  // namespace hlv::desktop
