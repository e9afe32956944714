#pragma once
// The client area of a model form: one widget per control of the form, kept
// in step with the model through the form's change notifications, and the
// one place where the user's keys enter the model.
//
// The view holds the Qt focus for the whole form; its child widgets never
// take it. A key press goes to the model's focused control through
// TForm::PressKey (Tab, Enter, Escape, arrows, Delete, F-keys, keys with Ctrl
// or Alt) or TForm::TypeText (printable characters), so the model decides
// where the focus goes and which control reacts; the widgets only show the
// result. Every user action runs through TApplication::Dispatch, which shows
// a failure once and never the silent abort.

#include <QPointer>
#include <QWidget>

class QKeyEvent;
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>

namespace hlv {
class TComponent;
class TControl;
class TForm;
class TMenuItem;
}  // namespace hlv

namespace hlv::desktop {

class TControlWidget;

// What Ctrl+V (Shift+Insert) types into the focused control: the first line
// of the clipboard's text, tabs as blanks, control characters left out,
// trimmed.
QString PastedText(const QString& clipboard);

class TFormView : public QWidget {
public:
    explicit TFormView(TForm& form, QWidget* parent = nullptr);
    ~TFormView() override;

    // The form shown; null once the model destroyed it.
    TForm* Form() const { return form_; }
    // The widget of a control of the form, or null.
    TControlWidget* WidgetFor(const TComponent* control) const;
    TControlWidget* WidgetNamed(const std::string& name) const;
    template <class W>
    W* WidgetAs(const std::string& name) const {
        return dynamic_cast<W*>(WidgetNamed(name));
    }

    // Runs one user action on the form through the application's event
    // loop. False when the form was gone before or went away during it.
    bool Act(const std::function<void()>& action);

    // Whether the view holds its window's keyboard focus (the model's focus
    // is then shown: caret, focus rectangle).
    bool WindowFocused() const;

    // Types keys as the keyboard would send them (for the start-up steps):
    // "\t" Tab, "\T" Shift+Tab, "\n" Enter, "\e" Escape, "\\" a backslash,
    // every other character as typed. Throws std::invalid_argument on
    // another escape.
    void TypeKeys(const std::string& keys);
    // Clicks the tab of the page named name (component name or caption
    // without its '&'); false when there is no such page.
    bool ClickPage(const std::string& name);

    // The form's own changes ("Caption", "Visible", "WindowState",
    // "Bounds", "Items") for the window that frames the view.
    std::function<void(std::string_view property)> OnFormChanged;
    // A menu item of the form changed (null item: the form's menu itself).
    std::function<void(TMenuItem* item, std::string_view property)> OnMenuChanged;
    // The model destroyed the form (the view shows nothing any more).
    std::function<void()> OnFormDestroyed;

    QSize sizeHint() const override;

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void inputMethodEvent(QInputMethodEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    // A key bound to one of the window's own actions (help, quit).
    bool IsHostShortcut(const QKeyEvent& key) const;
    void Build();
    TControlWidget* Create(TControl& control);
    void Changed(TComponent& component, std::string_view property);
    void SyncSubtree(TControl& control);
    void UpdateFocused();
    void Detach();

    TForm* form_;
    int listener_ = 0;
    std::unordered_map<const TComponent*, TControlWidget*> widgets_;
};

}  // namespace hlv::desktop
