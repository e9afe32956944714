#pragma once
// A page control: the tabs of its pages above a raised frame; the pages are
// child widgets placed where the model puts them. A click on a tab asks the
// model to change the page (it may refuse).

#include <vector>

#include "desktop/ControlWidget.h"

namespace hlv {
class TPageControl;
class TTabSheet;
}  // namespace hlv

namespace hlv::desktop {

class TPageControlWidget : public TControlWidget {
public:
    TPageControlWidget(TPageControl& pageControl, TFormView& view, QWidget* parent);

    // Where the tab of page is drawn now (empty when its tab is hidden).
    QRect TabRect(const TTabSheet* page) const;
    // The user's click on the tab of page.
    void ClickTab(TTabSheet* page);

protected:
    void Paint(QPainter& painter) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    struct Tab {
        TTabSheet* page;
        QRect rect;
    };
    std::vector<Tab> Layout() const;
    int TabAreaHeight() const;

    TPageControl* pc_;
};

}  // namespace hlv::desktop
