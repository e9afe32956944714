#pragma once
// A form's main menu merged into the main window's menu bar while the form
// is the current screen, as classic MDI applications merge a child's menus:
// one Qt menu per top-level item, one action per item, captions with their
// '&' accelerators, enabled, checked and visible as the model says at once.
// Choosing an item runs it in the model (TMenuItem::UserClick).

#include <QPointer>
#include <map>
#include <string_view>
#include <vector>

class QAction;
class QMenu;
class QMenuBar;

namespace hlv {
class TMenuItem;
}

namespace hlv::desktop {

class TFormView;

class TMenuBridge {
public:
    // Inserts the form's menus into bar before the action before (null: at the end).
    TMenuBridge(TFormView& view, QMenuBar& bar, QAction* before);
    ~TMenuBridge();
    TMenuBridge(const TMenuBridge&) = delete;
    TMenuBridge& operator=(const TMenuBridge&) = delete;

    // The action of an item, or null.
    QAction* ActionFor(const TMenuItem* item) const;
    // An item of the model changed (null: the form's menu).
    void ItemChanged(TMenuItem* item, std::string_view property);
    // Builds the menus again (the menu's items changed).
    void Rebuild();

private:
    void Clear();
    void AddItems(QMenu* menu, TMenuItem& parent);
    void Sync(const TMenuItem& item);
    void SyncAll();

    TFormView& view_;
    QPointer<QMenuBar> bar_;
    QPointer<QAction> before_;
    std::vector<QPointer<QMenu>> menus_;
    std::vector<QPointer<QAction>> topActions_;
    std::map<const TMenuItem*, QPointer<QAction>> actions_;
};

}  // namespace hlv::desktop
