#include "platform/ui/ComCtrls.h"

#include <algorithm>
#include <stdexcept>

#include "platform/ui/Form.h"
#include "platform/ui/SetIfChanged.h"

namespace hlv {

// The pages fill the page control below a row of tabs.
namespace {
constexpr int kTabHeight = 24;
constexpr int kBorder = 4;
}  // namespace

TTabSheet::TTabSheet(TComponent* owner, std::string name) : TWinControl(owner, std::move(name)) {
    TControl::SetVisible(false);
}

TTabSheet::~TTabSheet() {
    if (pageControl_) pageControl_->RemovePage(this);
}

void TTabSheet::SetPageControl(TPageControl* pc) {
    if (pc == pageControl_) return;
    if (pageControl_) pageControl_->RemovePage(this);
    pageControl_ = pc;
    SetParent(pc);
    if (pc) pc->AddPage(this);
}

int TTabSheet::PageIndex() const {
    if (!pageControl_) return -1;
    auto& p = pageControl_->pages_;
    return static_cast<int>(std::find(p.begin(), p.end(), this) - p.begin());
}

void TTabSheet::SetTabVisible(bool v) {
    if (SetIfChanged(tabVisible_, v)) Changed("TabVisible");
}

TPageControl::TPageControl(TComponent* owner, std::string name) : TWinControl(owner, std::move(name)) {
    SetTabStop(true);
    SetBounds(0, 0, 289, 193);
}

TPageControl::~TPageControl() {
    for (TTabSheet* p : pages_) p->pageControl_ = nullptr;
}

void TPageControl::Realign() {
    for (TTabSheet* p : pages_)
        p->SetBounds(kBorder, kTabHeight, std::max(0, Width() - 2 * kBorder), std::max(0, Height() - kTabHeight - kBorder));
    TWinControl::Realign();
}

void TPageControl::AddPage(TTabSheet* p) {
    pages_.push_back(p);
    p->SetBounds(kBorder, kTabHeight, std::max(0, Width() - 2 * kBorder), std::max(0, Height() - kTabHeight - kBorder));
    if (!activePage_) {
        activePage_ = p;
        p->TControl::SetVisible(true);
        Changed("ActivePage");
    } else {
        p->TControl::SetVisible(false);
    }
    Changed("Pages");
}

void TPageControl::RemovePage(TTabSheet* p) {
    pages_.erase(std::remove(pages_.begin(), pages_.end(), p), pages_.end());
    if (activePage_ == p) {
        activePage_ = pages_.empty() ? nullptr : pages_.front();
        if (activePage_) activePage_->TControl::SetVisible(true);
    }
}

int TPageControl::ActivePageIndex() const { return activePage_ ? activePage_->PageIndex() : -1; }

void TPageControl::SetActivePage(TTabSheet* page) {
    if (page && page->pageControl_ != this)
        throw std::invalid_argument("page " + page->Name() + " is not a page of " + Name());
    ChangeActivePage(page);
}

void TPageControl::SetActivePageIndex(int i) {
    if (i < 0 || i >= PageCount()) throw std::out_of_range("no page " + std::to_string(i) + " in " + Name());
    SetActivePage(pages_[static_cast<std::size_t>(i)]);
}

bool TPageControl::ChangeActivePage(TTabSheet* page) {
    if (page == activePage_) return true;
    TForm* form = ParentForm();
    TTabSheet* old = activePage_;
    // The focus leaves the old page's controls first; their exits may stop the change.
    if (form && old && form->ActiveControl() && form->ActiveControl() != old &&
        old->ContainsControl(form->ActiveControl())) {
        if (old->CanFocus()) {
            form->FocusControl(old);
            if (form->ActiveControl() != old) return false;
        } else {
            form->DefocusControl(old);
        }
    }
    const bool focusOnOldPage = form && old && form->ActiveControl() == old;
    if (page) page->TControl::SetVisible(true);
    if (focusOnOldPage && page) {
        if (page->CanFocus()) form->FocusControl(page);
        else if (CanFocus()) form->FocusControl(this);
    }
    if (old) old->TControl::SetVisible(false);
    activePage_ = page;
    Changed("ActivePage");
    if (form && page && form->ActiveControl() == page) page->SelectFirst();
    return true;
}

bool TPageControl::UserSelectPage(TTabSheet* page) {
    if (!page || page->pageControl_ != this)
        throw std::invalid_argument("page is not a page of " + Name());
    if (!Showing() || !EnabledInParents()) return false;
    if (!page->Enabled() || !page->TabVisible() || page == activePage_) return false;
    if (CanFocus() && !Focused()) {
        SetFocus();
        if (!Focused()) return false;
    }
    bool allow = true;
    if (OnChanging) OnChanging(this, allow);
    if (!allow) return false;
    if (!ChangeActivePage(page)) return false;
    if (OnChange) OnChange(this);
    return true;
}

bool TPageControl::SelectNextPage(bool forward) {
    const int n = PageCount();
    if (n < 2) return false;
    const int start = std::max(0, ActivePageIndex());
    for (int step = 1; step < n; ++step) {
        TTabSheet* page = pages_[static_cast<std::size_t>(((start + (forward ? step : -step)) % n + n) % n)];
        if (page->Enabled() && page->TabVisible()) return UserSelectPage(page);
    }
    return false;
}

}  // namespace hlv
