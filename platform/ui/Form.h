#pragma once
// A form (an MDI child window of the host, or the host's main window): the
// owner of the focus, of the change notifications a renderer listens to, and
// of the named event handlers the resource loader wires.
//
// Focus moves as in a classic desktop toolkit. Moving from control A to B:
//  1. the exit events run from A outward, one container at a time, up to
//     (not including) the innermost container holding both A and B; each
//     control counts as left just before its own exit event runs;
//  2. B becomes the focused control (ActiveControl);
//  3. the enter events run from that shared container inward down to B.
// An exception from an exit event stops the move: the focus stays on A (and
// A's exit runs again on the next attempt), unless a handler moved the focus
// itself, in which case it stays where that move put it. The exception then
// reaches the caller (the host's event loop). A handler may call SetFocus
// during an exit or enter event: that move replaces the one under way.

#include <any>
#include <functional>
#include <map>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "platform/ui/Control.h"
#include "platform/ui/Export.h"

namespace hlv {

class TMainMenu;

enum TWindowState { wsNormal, wsMinimized, wsMaximized };
enum TFormStyle { fsNormal, fsMDIChild, fsMDIForm };
enum TCloseAction { caNone, caHide, caFree, caMinimize };

using TCloseEvent = std::function<void(TObject* Sender, TCloseAction& Action)>;
using TCloseQueryEvent = std::function<void(TObject* Sender, bool& CanClose)>;
// Property is the name of what changed: "Enabled", "Visible", "Text",
// "Caption", "Checked", "ActivePage", "Focus", "Bounds", "Color", "Font",
// "Hint", "Glyph", "Picture", "Data" (a data-aware control's content),
// "Selection" (grid cell), "Editor" (grid in-place editor), "Columns",
// "Options", "Items" (menus), "ShortCut" (menu items), "WindowState",
// "StatusText".
using TChangeListener = std::function<void(TComponent& component, std::string_view property)>;

class HLV_UI_API TForm : public TWinControl {
public:
    explicit TForm(TComponent* owner = nullptr, std::string name = {});
    ~TForm() override;
    const char* ClassName() const override { return "TForm"; }
    const TForm* AsForm() const override { return this; }

    TFormStyle FormStyle() const { return formStyle_; }
    void SetFormStyle(TFormStyle s) { formStyle_ = s; }
    TWindowState WindowState() const { return windowState_; }
    void SetWindowState(TWindowState s);
    TMainMenu* Menu() const { return menu_; }
    void SetMenu(TMainMenu* m);
    // A line the host shows in its status bar while this form is in front
    // (a total, a count); empty for none. Changes notify "StatusText".
    const std::string& StatusText() const { return statusText_; }
    void SetStatusText(std::string text);

    // ---- lifecycle
    TNotifyEvent OnCreate;
    TNotifyEvent OnShow;
    TNotifyEvent OnActivate;
    TNotifyEvent OnDeactivate;
    TNotifyEvent OnDestroy;  // from the destructor, before the components go
    TCloseQueryEvent OnCloseQuery;
    TCloseEvent OnClose;

    // Runs OnCreate; the code that builds a form calls it once its components
    // are in place (after the resource is loaded).
    void DoCreate();
    // Makes the form visible and active: the first time, the ActiveControl
    // (or the first control in tab order) gets the focus with its enter
    // events; then OnActivate runs (each time the form becomes active).
    void Show();
    void Hide();
    bool IsActive() const { return active_; }
    // Closes as the user does: OnCloseQuery may refuse; OnClose then chooses
    // the action (default caFree): caFree releases the form (Release), caHide
    // hides it, caMinimize minimizes it, caNone keeps it.
    void Close();
    // Asks for the form's deletion once the running user action is over
    // (TApplication::ProcessReleases), so a form can close itself from its
    // own handler. Whoever owns the form deletes it in the release hook.
    void Release();
    bool Released() const { return released_; }
    // Called by ProcessReleases with the form; deletes (or hands back) it.
    // Without a hook the application's form-release hook is used.
    std::function<void(TForm&)> ReleaseHook;

    // ---- focus
    // The focused control, or null.
    TWinControl* ActiveControl() const { return activeControl_; }
    // On a shown form: SetFocus on c (null clears the focus without events).
    // On a form not shown yet: the control that gets the focus at Show.
    void SetActiveControl(TWinControl* c);
    // Moves the focus to c as described at the top of this file. Throws
    // EInvalidOperation naming c when c cannot take the focus.
    void FocusControl(TWinControl* c);
    // Focuses the next (or previous) control in tab order after current,
    // over the whole form, wrapping around; skips what cannot take the focus
    // and, when checkTabStop, what has TabStop off. Returns false when no
    // control qualifies.
    bool SelectNext(TWinControl* current, bool forward, bool checkTabStop);
    // Every focusable control of the form in tab order (depth first).
    std::vector<TWinControl*> TabSequence(bool checkTabStop) const;

    // ---- keys from the host: go to the focused control (or the form).
    // Before the control sees it, a key is the shortcut of an enabled item
    // of the form's menu (which then runs), and Ctrl+Tab / Ctrl+Shift+Tab
    // bring the next / previous page of the page control forward (the one
    // around the focused control, else the form's first) as a click on its
    // tab does.
    void PressKey(WORD key, TShiftState shift = {});
    void TypeText(const std::string& utf8);

    // ---- observation
    int AddChangeListener(TChangeListener l);
    void RemoveChangeListener(int id);
    // Notifies the listeners (controls call it through TControl::Changed).
    void NotifyChanged(TComponent& c, std::string_view property);
    // Every control of the form in tree order (parents before children,
    // children in creation order); the form itself not included.
    std::vector<TControl*> AllControls() const;

    // ---- named event handlers (the resource wires them by name)
    // Registers a handler under name; a later registration of the same name
    // replaces the earlier one (a derived screen's handler replaces the
    // base's), also for events already wired, since wired events look the
    // handler up by name on every call. Accepts a std::function, a lambda
    // or a member function of the form's class:
    //   RegisterHandler("panEmpresaExit", &TfrmX::panEmpresaExit);
    template <class F>
        requires(!std::is_member_function_pointer_v<std::decay_t<F>>)
    void RegisterHandler(const std::string& name, F&& f) {
        handlers_[name] = std::any(std::function(std::forward<F>(f)));
    }
    template <class C, class R, class... A>
    void RegisterHandler(const std::string& name, R (C::*m)(A...)) {
        C* self = dynamic_cast<C*>(this);
        if (!self) throw std::logic_error("handler " + name + " belongs to another form class");
        handlers_[name] = std::any(std::function<R(A...)>([self, m](A... a) { return (self->*m)(std::forward<A>(a)...); }));
    }
    bool HasHandler(const std::string& name) const { return handlers_.count(name) != 0; }
    // The handler of that name as the event type E. Throws std::invalid_argument
    // for an unknown name or a handler of another signature.
    template <class E>
    E Handler(const std::string& name) const {
        auto it = handlers_.find(name);
        if (it == handlers_.end()) throw std::invalid_argument("unknown event handler '" + name + "'");
        const E* e = std::any_cast<E>(&it->second);
        if (!e) throw std::invalid_argument("event handler '" + name + "' has another signature");
        return *e;
    }
    // An event that calls, on each run, the handler registered under name at
    // that time. Checks now that the handler exists with the right signature.
    template <class E>
    E BindHandler(const std::string& name) {
        (void)Handler<E>(name);
        return MakeLateBound<E>(name, static_cast<E*>(nullptr));
    }

    // c (containing the focused control) became disabled or hidden: the
    // focus goes to the form itself, with the exit events from the focused
    // control outward, as the classic toolkit does.
    void DefocusControl(TWinControl* c);
    // Control removed from the form's tree: the focus forgets it.
    void ForgetControl(TControl* c);

private:
    template <class E, class R, class... A>
    E MakeLateBoundImpl(const std::string& name, std::function<R(A...)>*) {
        return [this, name](A... a) -> R { return Handler<E>(name)(std::forward<A>(a)...); };
    }
    template <class E>
    E MakeLateBound(const std::string& name, E* tag) { return MakeLateBoundImpl<E>(name, tag); }
    bool CanMoveFocusTo(TWinControl* c, std::string* why) const;

    TFormStyle formStyle_ = fsMDIChild;
    TWindowState windowState_ = wsNormal;
    TMainMenu* menu_ = nullptr;
    std::string statusText_;
    bool shownOnce_ = false;
    bool active_ = false;
    bool released_ = false;

    TWinControl* activeControl_ = nullptr;  // what has the focus
    TWinControl* entered_ = nullptr;        // innermost control whose enter ran and exit not yet
    TWinControl* designActive_ = nullptr;   // ActiveControl set before Show
    unsigned focusMoves_ = 0;               // counts moves, so a move knows a handler started another

    std::map<int, TChangeListener> listeners_;
    int nextListener_ = 1;
    std::map<std::string, std::any> handlers_;
};

}  // namespace hlv
