#include "desktop/RememberedState.h"

#include <QGuiApplication>
#include <QMainWindow>
#include <QMdiArea>
#include <QScreen>
#include <QSettings>

#include "desktop/FormView.h"
#include "desktop/PageControlWidget.h"
#include "desktop/ScreenWindow.h"
#include "platform/ui/ComCtrls.h"
#include "platform/ui/Form.h"
#include "platform/ui/StdCtrls.h"

namespace hlv::desktop {

namespace {

QString Group(const TForm& form) { return "screens/" + QString::fromStdString(form.Name()); }

// The fields a user types into, in tab order.
std::vector<TCustomEdit*> InputFields(const TForm& form) {
    std::vector<TCustomEdit*> fields;
    for (TWinControl* w : form.TabSequence(false))
        if (auto* e = dynamic_cast<TCustomEdit*>(w); e && e->TabStop() && !e->ReadOnly()) fields.push_back(e);
    // TabSequence leaves out what cannot take the focus now (a page not in
    // front): the rest of the form's fields follow in tree order.
    for (TControl* c : form.AllControls())
        if (auto* e = dynamic_cast<TCustomEdit*>(c); e && e->TabStop() && !e->ReadOnly() &&
                                                     std::find(fields.begin(), fields.end(), e) == fields.end())
            fields.push_back(e);
    return fields;
}

}  // namespace

void TRememberedState::SaveMainWindow(const QMainWindow& window) const {
    if (!Enabled()) return;
    QSettings s(path_, QSettings::IniFormat);
    s.setValue("main/geometry", window.saveGeometry());
}

bool TRememberedState::RestoreMainWindow(QMainWindow& window) const {
    if (!Enabled()) return false;
    QSettings s(path_, QSettings::IniFormat);
    const QByteArray geometry = s.value("main/geometry").toByteArray();
    return !geometry.isEmpty() && window.restoreGeometry(geometry);
}

void TRememberedState::SaveScreen(const TForm& form, const QWidget& window) const {
    if (!Enabled()) return;
    QSettings s(path_, QSettings::IniFormat);
    s.beginGroup(Group(form));
    s.setValue("geometry", QRect(window.pos(), window.size()));
    s.setValue("maximized", window.isMaximized());
    s.remove("fields");
    for (TCustomEdit* e : InputFields(form)) s.setValue("fields/" + QString::fromStdString(e->Name()), QString::fromStdString(e->Text()));
    s.remove("pages");
    for (TControl* c : form.AllControls())
        if (auto* pc = dynamic_cast<TPageControl*>(c); pc && pc->ActivePage())
            s.setValue("pages/" + QString::fromStdString(pc->Name()), QString::fromStdString(pc->ActivePage()->Name()));
    s.endGroup();
}

void TRememberedState::RestoreScreen(TScreenWindow& window) const {
    TForm* form = window.Form();
    if (!Enabled() || !form) return;
    QSettings s(path_, QSettings::IniFormat);
    s.beginGroup(Group(*form));
    const QRect geometry = s.value("geometry").toRect();
    if (geometry.isValid() && window.mdiArea()) {
        // Only where it is seen whole in the area it opens in.
        const QRect area(QPoint(0, 0), window.mdiArea()->viewport()->size());
        if (area.contains(geometry)) window.setGeometry(geometry);
    }
    if (s.value("maximized").toBool()) window.showMaximized();

    // What was filled in comes back. The page is brought forward (and so
    // the fields checked) only when every field was remembered filled: the
    // screen's rules would refuse an empty one at once.
    TFormView& view = window.View();
    bool filled = false, empty = false;
    view.Act([&] {
        for (TCustomEdit* e : InputFields(*form)) {
            if (!e->EnabledInParents()) continue;
            const std::string text = s.value("fields/" + QString::fromStdString(e->Name())).toString().toStdString();
            if (text.empty()) {
                empty = true;
                continue;
            }
            e->SetText(text);
            filled = true;
        }
    });
    filled = filled && !empty;
    for (TControl* c : form->AllControls()) {
        if (!filled) break;
        auto* pc = dynamic_cast<TPageControl*>(c);
        if (!pc || !view.Form()) continue;
        const std::string page = s.value("pages/" + QString::fromStdString(pc->Name())).toString().toStdString();
        if (page.empty()) continue;
        if (pc->ActivePage() && pc->ActivePage()->Name() != page) view.ClickPage(page);
        else view.Act([pc] { pc->UserClick(); });
    }
    s.endGroup();
}

}  // namespace hlv::desktop
