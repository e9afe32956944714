#include "desktop/MenuBridge.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>

#include "desktop/FormView.h"
#include "platform/ui/Form.h"
#include "platform/ui/Menus.h"

namespace hlv::desktop {

TMenuBridge::TMenuBridge(TFormView& view, QMenuBar& bar, QAction* before) : view_(view), bar_(&bar), before_(before) {
    Rebuild();
}

TMenuBridge::~TMenuBridge() { Clear(); }

void TMenuBridge::Clear() {
    for (auto& a : topActions_)
        if (a && bar_) bar_->removeAction(a);
    // Later, not now: the change may come from one of these menus' own actions.
    for (auto& m : menus_)
        if (m) m->deleteLater();
    menus_.clear();
    topActions_.clear();
    actions_.clear();
}

QAction* TMenuBridge::ActionFor(const TMenuItem* item) const {
    auto it = actions_.find(item);
    return it == actions_.end() ? nullptr : it->second.data();
}

void TMenuBridge::Rebuild() {
    Clear();
    TForm* form = view_.Form();
    if (!form || !form->Menu() || !bar_) return;
    TMenuItem& root = form->Menu()->Items();
    for (int i = 0; i < root.Count(); ++i) {
        TMenuItem* top = root.Items(i);
        auto* menu = new QMenu(QString::fromStdString(top->Caption()), bar_);
        menus_.emplace_back(menu);
        QAction* action = before_ ? bar_->insertMenu(before_, menu) : bar_->addMenu(menu);
        topActions_.emplace_back(action);
        actions_[top] = action;
        AddItems(menu, *top);
    }
    SyncAll();
}

void TMenuBridge::AddItems(QMenu* menu, TMenuItem& parent) {
    for (int i = 0; i < parent.Count(); ++i) {
        TMenuItem* item = parent.Items(i);
        if (item->Count() > 0) {
            QMenu* sub = menu->addMenu(QString::fromStdString(item->Caption()));
            actions_[item] = sub->menuAction();
            AddItems(sub, *item);
            continue;
        }
        // A separator is made one from the start: a text on it would show.
        QAction* action = item->IsLine() ? menu->addSeparator() : menu->addAction(QString::fromStdString(item->Caption()));
        actions_[item] = action;
        QObject::connect(action, &QAction::triggered, action, [this, item] {
            // Qt toggles a checkable action by itself; the model decides.
            if (view_.Act([item] { item->UserClick(); })) SyncAll();
        });
    }
}

void TMenuBridge::Sync(const TMenuItem& item) {
    QAction* action = ActionFor(&item);
    if (!action) return;
    action->setSeparator(item.IsLine());
    // The shortcut is shown after a tab, as menus show theirs; it is not
    // bound in Qt: the model runs it (TForm::PressKey), as in every host.
    const std::string shortCut = ShortCutToText(item.ShortCut());
    if (item.IsLine()) action->setText(QString());
    else action->setText(QString::fromStdString(item.Caption() + (shortCut.empty() ? "" : "\t" + shortCut)));
    action->setEnabled(item.Enabled());
    action->setVisible(item.Visible());
    if (item.Checked()) action->setCheckable(true);
    if (action->isCheckable()) action->setChecked(item.Checked());
    // A hint that only repeats the item's name says nothing to the user.
    action->setStatusTip(item.Hint() == item.Name() ? QString() : QString::fromStdString(item.Hint()));
}

void TMenuBridge::SyncAll() {
    if (!view_.Form()) return;
    for (auto& [item, action] : actions_) Sync(*item);
}

void TMenuBridge::ItemChanged(TMenuItem* item, std::string_view property) {
    if (!item || property == "Items" || !ActionFor(item)) {
        Rebuild();
        return;
    }
    Sync(*item);
}

}  // namespace hlv::desktop
