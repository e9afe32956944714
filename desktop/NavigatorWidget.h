#pragma once
// The data navigator: its visible buttons side by side, each drawn enabled
// or not as the model says; a click runs the button in the model.

#include <vector>

#include "desktop/ControlWidget.h"
#include "platform/ui/DBCtrls.h"

namespace hlv::desktop {

class TNavigatorWidget : public TControlWidget {
public:
    TNavigatorWidget(TDBNavigator& navigator, TFormView& view, QWidget* parent);

    // Where button b is drawn (empty when hidden).
    QRect ButtonRect(TNavigateBtn b) const;

protected:
    void Paint(QPainter& painter) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    std::vector<TNavigateBtn> Shown() const;
    TDBNavigator* nav_;
    int pressed_ = -1;
};

}  // namespace hlv::desktop
