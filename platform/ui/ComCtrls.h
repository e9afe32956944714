#pragma once
// A page control with its pages.
//
// Only the active page is visible, so the controls of the other pages cannot
// take the focus. Changing the page while the focus is inside the old page
// first moves the focus to the old page itself (its controls' exit events run
// and may stop the change), then to the new page and on to its first control
// in tab order.

#include <functional>
#include <string>
#include <vector>

#include "platform/ui/Control.h"
#include "platform/ui/Export.h"

namespace hlv {

class TPageControl;

class HLV_UI_API TTabSheet : public TWinControl {
public:
    explicit TTabSheet(TComponent* owner = nullptr, std::string name = {});
    ~TTabSheet() override;
    const char* ClassName() const override { return "TTabSheet"; }

    TPageControl* PageControl() const { return pageControl_; }
    // Puts the page into pc (as its last page) and makes pc its parent.
    void SetPageControl(TPageControl* pc);
    // Position among the pages of the page control.
    int PageIndex() const;
    bool TabVisible() const { return tabVisible_; }
    void SetTabVisible(bool v);
    int ImageIndex() const { return imageIndex_; }
    void SetImageIndex(int v) { imageIndex_ = v; Changed("Caption"); }

private:
    friend class TPageControl;
    TPageControl* pageControl_ = nullptr;
    bool tabVisible_ = true;
    int imageIndex_ = -1;
};

using TTabChangingEvent = std::function<void(TObject* Sender, bool& AllowChange)>;

class HLV_UI_API TPageControl : public TWinControl {
public:
    explicit TPageControl(TComponent* owner = nullptr, std::string name = {});
    ~TPageControl() override;
    const char* ClassName() const override { return "TPageControl"; }

    int PageCount() const { return static_cast<int>(pages_.size()); }
    TTabSheet* Pages(int i) const { return pages_.at(static_cast<std::size_t>(i)); }
    TTabSheet* ActivePage() const { return activePage_; }
    int ActivePageIndex() const;
    // From code: makes page the active one (moving the focus out of the old
    // page as described above) without OnChanging/OnChange.
    void SetActivePage(TTabSheet* page);
    void SetActivePageIndex(int i);

    // Runs when the user is about to change the page; AllowChange = false refuses.
    TTabChangingEvent OnChanging;
    // Runs after the user changed the page.
    TNotifyEvent OnChange;

    // The user's click on the tab of page: refused (false, nothing happens)
    // when the page is disabled, its tab hidden, or it is already active; the
    // page control takes the focus (exit events may stop it by raising);
    // OnChanging may refuse (false); the page becomes active and OnChange runs.
    bool UserSelectPage(TTabSheet* page);
    // The user's move to the next (or previous) page, wrapping around, as a
    // click on its tab (UserSelectPage): pages that are disabled or whose tab
    // is hidden are passed over. False when no other page could be chosen.
    bool SelectNextPage(bool forward);

    bool FocusOnClick() const override { return true; }
    // Keeps the pages filling the page control below the tabs.
    void Realign() override;

private:
    friend class TTabSheet;
    void AddPage(TTabSheet* p);
    void RemovePage(TTabSheet* p);
    // Returns false when moving the focus out of the old page did not happen.
    bool ChangeActivePage(TTabSheet* page);

    std::vector<TTabSheet*> pages_;
    TTabSheet* activePage_ = nullptr;
};

}  // namespace hlv
