#include "automation/ControlView.h"

#include "automation/GridView.h"
#include "automation/Transcript.h"
#include "platform/data/DataSource.h"
#include "platform/data/Field.h"
#include "platform/ui/Buttons.h"
#include "platform/ui/ComCtrls.h"
#include "platform/ui/DBCtrls.h"
#include "platform/ui/DBGrid.h"
#include "platform/ui/ExtCtrls.h"
#include "platform/ui/Form.h"
#include "platform/ui/Menus.h"
#include "platform/ui/StdCtrls.h"

namespace hlv::script {

namespace {

const char* OnOff(bool on) { return on ? "on" : "off"; }

bool MenuItemUsable(const TMenuItem& item) {
    for (const TMenuItem* m = &item; m; m = m->Parent())
        if (!m->Enabled()) return false;
    return true;
}

// Flags common to controls: what the user cannot see or use, and the focus.
std::string ControlFlags(const TControl& c, bool withEnabled) {
    std::string flags;
    if (withEnabled && !c.EnabledInParents()) flags += " disabled";
    if (!c.Showing()) flags += " hidden";
    if (c.Focused()) flags += " focused";
    return flags;
}

std::string SourceName(const TDataSource* ds) {
    return ds ? (ds->Name().empty() ? std::string("(unnamed)") : ds->Name()) : std::string("(none)");
}

std::string NavigatorView(const TDBNavigator& nav) {
    static const char* names[] = {"first", "prior", "next", "last", "insert", "delete", "edit", "post", "cancel", "refresh"};
    std::string buttons;
    for (int b = nbFirst; b <= nbRefresh; ++b) {
        auto btn = static_cast<TNavigateBtn>(b);
        if (!nav.ButtonVisible(btn)) continue;
        buttons += (buttons.empty() ? "" : ", ") + std::string(names[b]) + " " + OnOff(nav.ButtonEnabled(btn));
    }
    return std::string(OnOff(nav.EnabledInParents())) + " " + SourceName(nav.DataSource()) + " [" + buttons + "]";
}

std::string DataTextBinding(const TDBText& t) {
    return SourceName(t.DataSource()) + "." + (t.DataField().empty() ? std::string("(none)") : t.DataField());
}

// "on", "off", or "mixed (off: a, b)" over the enabled flags of the controls
// placed in a container, as the state rules set them (SetChildEnabled). The
// flags are reported even when the container's page is disabled, so that a
// rule that leaves a group alone shows as such.
std::string GroupState(const TWinControl* group) {
    if (!group) return "absent";
    std::vector<std::string> off;
    int count = 0;
    for (const TControl* c : group->Controls()) {
        ++count;
        if (!c->Enabled()) off.push_back(c->Name());
    }
    if (count == 0) return OnOff(group->Enabled());
    if (off.empty()) return "on";
    if (static_cast<int>(off.size()) == count) return "off";
    std::string list;
    for (const auto& n : off) list += (list.empty() ? "" : ", ") + n;
    return "mixed (off: " + list + ")";
}

template <class T>
T* Find(TForm& form, const std::string& name) {
    return dynamic_cast<T*>(form.FindComponent(name));
}

TPageControl* FirstPageControl(TForm& form) {
    for (TComponent* c : form.Components())
        if (auto* pc = dynamic_cast<TPageControl*>(c)) return pc;
    return nullptr;
}

}  // namespace

bool UsableNow(const TComponent& component) {
    if (auto* item = dynamic_cast<const TMenuItem*>(&component)) return MenuItemUsable(*item);
    if (auto* control = dynamic_cast<const TControl*>(&component)) return control->EnabledInParents();
    return true;
}

std::optional<std::vector<std::string>> ComponentView(TForm& form, TComponent& component) {
    const std::string& name = component.Name();
    if (&component == &form)
        return std::vector<std::string>{name + " " + JsonText(form.Caption()) +
                                        (form.WindowState() == wsMinimized   ? " minimized"
                                         : form.WindowState() == wsMaximized ? " maximized"
                                                                             : " normal") +
                                        (form.Showing() ? "" : " hidden")};
    if (auto* grid = dynamic_cast<TDBGrid*>(&component)) return GridView(form, *grid);
    if (auto* pc = dynamic_cast<TPageControl*>(&component)) {
        std::vector<std::string> lines;
        TTabSheet* active = pc->ActivePage();
        lines.push_back(name + " " + (active ? active->Name() : std::string("none")) + ControlFlags(*pc, true));
        for (int i = 0; i < pc->PageCount(); ++i) {
            TTabSheet* p = pc->Pages(i);
            lines.push_back("  " + p->Name() + " " + JsonText(p->Caption()) + " " + OnOff(p->EnabledInParents()) +
                            (p == active ? " active" : "") + (p->TabVisible() ? "" : " tab-hidden"));
        }
        return lines;
    }
    if (auto* page = dynamic_cast<TTabSheet*>(&component)) {
        bool active = page->PageControl() && page->PageControl()->ActivePage() == page;
        return std::vector<std::string>{name + " " + JsonText(page->Caption()) + " " + OnOff(page->EnabledInParents()) +
                                        (active ? " active" : "") + (page->TabVisible() ? "" : " tab-hidden")};
    }
    if (auto* item = dynamic_cast<TMenuItem*>(&component)) {
        if (item->IsLine()) return std::vector<std::string>{name + " separator"};
        return std::vector<std::string>{name + " " + JsonText(item->Caption()) + " " + OnOff(MenuItemUsable(*item)) +
                                        (item->Checked() ? " checked" : "") + (item->Visible() ? "" : " hidden")};
    }
    if (auto* edit = dynamic_cast<TCustomEdit*>(&component)) {
        return std::vector<std::string>{name + " " + JsonText(edit->Text()) + ControlFlags(*edit, true) +
                                        (edit->ReadOnly() ? " read-only" : "")};
    }
    if (auto* button = dynamic_cast<TFlatButton*>(&component))
        return std::vector<std::string>{name + " " + OnOff(button->EnabledInParents()) + ControlFlags(*button, false)};
    if (auto* text = dynamic_cast<TDBText*>(&component))
        return std::vector<std::string>{name + " " + JsonText(text->Caption()) + " " + DataTextBinding(*text) +
                                        ControlFlags(*text, false)};
    if (auto* nav = dynamic_cast<TDBNavigator*>(&component))
        return std::vector<std::string>{name + " " + NavigatorView(*nav) + ControlFlags(*nav, false)};
    if (auto* label = dynamic_cast<TLabel*>(&component))
        return std::vector<std::string>{name + " " + JsonText(label->Caption()) + ControlFlags(*label, true)};
    if (auto* image = dynamic_cast<TImage*>(&component)) {
        const TBitmap& p = image->Picture();
        return std::vector<std::string>{name + " " + std::to_string(p.Width()) + "x" + std::to_string(p.Height()) +
                                        (image->Showing() ? " shown" : " hidden")};
    }
    if (auto* control = dynamic_cast<TControl*>(&component))
        return std::vector<std::string>{name + " " + OnOff(control->EnabledInParents()) + ControlFlags(*control, false)};
    return std::nullopt;
}

std::vector<std::string> CommandsView(TForm& form) {
    struct TPair {
        const char* first;
        const char* second;
    };
    static const TPair pairs[] = {
        {"sbtIncluir", "mnuIncluir"},     {"sbtAlterar", "mnuAlterar"},         {"sbtExcluir", "mnuExcluir"},
        {"sbtAuxiliar", "mnuAuxiliar"},   {"sbtVerificar", "mnuVerificar"},     {"sbtConfirmar", "mnuConfirmar"},
        {"sbtCancelar", "mnuCancelar"},   {"sbtAdicional", "mnuAdicional"},     {"sbtCalcReceita", "mnuCalc"},
        {"sbtBlockReceita", "mnuBloqueio"}, {"tshPadrao", "mnuTipoOper"},       {"tshReceita", "mnuRecBruta"},
    };
    std::vector<std::string> lines;
    for (const auto& p : pairs) {
        TComponent* a = form.FindComponent(p.first);
        TComponent* b = form.FindComponent(p.second);
        std::string state;
        if (!a || !b) {
            state = "absent";
        } else {
            bool on1 = UsableNow(*a), on2 = UsableNow(*b);
            // A pair out of step shows both states: button (or page), then menu item.
            state = on1 == on2 ? OnOff(on1) : std::string(OnOff(on1)) + "/" + OnOff(on2);
        }
        lines.push_back(std::string(p.first) + "/" + p.second + " " + state);
    }
    lines.push_back("header " + GroupState(Find<TWinControl>(form, "panEmpresa")));
    lines.push_back("year " + GroupState(Find<TWinControl>(form, "panAno")));
    std::string nav = "navigator ";
    if (auto* n = Find<TDBNavigator>(form, "dbnPadrao"))
        nav += std::string(OnOff(n->EnabledInParents())) + " " + SourceName(n->DataSource());
    else
        nav += "absent";
    if (auto* t = Find<TDBText>(form, "dbtNome")) nav += ", dbtNome " + DataTextBinding(*t);
    lines.push_back(nav);
    return lines;
}

std::string FocusView(TForm& form) {
    TWinControl* c = form.ActiveControl();
    return "focus " + (c ? c->Name() : std::string("none"));
}

std::string PageView(TForm& form) {
    TPageControl* pc = FirstPageControl(form);
    TTabSheet* page = pc ? pc->ActivePage() : nullptr;
    if (!page) return "page none";
    return "page " + page->Name() + " " + JsonText(page->Caption());
}

}  // namespace hlv::script
