#include "desktop/FormView.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QPainter>
#include <QRegularExpression>
#include <stdexcept>

#include "desktop/ButtonWidgets.h"
#include "desktop/ContainerWidgets.h"
#include "desktop/ControlWidget.h"
#include "desktop/EditWidget.h"
#include "desktop/GridWidget.h"
#include "desktop/Keys.h"
#include "desktop/NavigatorWidget.h"
#include "desktop/PageControlWidget.h"
#include "desktop/Palette.h"
#include "desktop/TextWidgets.h"
#include "platform/data/Text.h"
#include "platform/ui/Ui.h"

namespace hlv::desktop {

TFormView::TFormView(TForm& form, QWidget* parent) : QWidget(parent), form_(&form) {
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_InputMethodEnabled);
    setObjectName(QString::fromStdString(form.Name()));
    Build();
    listener_ = form.AddChangeListener([this](TComponent& c, std::string_view property) { Changed(c, property); });
    // The MDI area takes Ctrl+Tab for itself (to switch its windows) before
    // the view sees it; on a screen it turns the screen's pages.
    qApp->installEventFilter(this);
    QPointer<TFormView> self(this);
    form.AddDestroyListener([self](TComponent&) {
        if (self) self->Detach();
    });
}

TFormView::~TFormView() {
    if (form_) form_->RemoveChangeListener(listener_);
}

QSize TFormView::sizeHint() const {
    if (!form_) return QWidget::sizeHint();
    return QSize(form_->Width(), form_->Height());
}

TControlWidget* TFormView::WidgetFor(const TComponent* control) const {
    auto it = widgets_.find(control);
    return it == widgets_.end() ? nullptr : it->second;
}

TControlWidget* TFormView::WidgetNamed(const std::string& name) const {
    if (!form_) return nullptr;
    return WidgetFor(form_->FindComponent(name));
}

TControlWidget* TFormView::Create(TControl& control) {
    QWidget* parent = this;
    if (control.Parent() && control.Parent() != form_) {
        TControlWidget* p = WidgetFor(control.Parent());
        if (!p) p = Create(*control.Parent());
        parent = p;
    }
    TControlWidget* w = nullptr;
    if (auto* grid = dynamic_cast<TDBGrid*>(&control)) w = new TGridWidget(*grid, *this, parent);
    else if (auto* pc = dynamic_cast<TPageControl*>(&control)) w = new TPageControlWidget(*pc, *this, parent);
    else if (auto* panel = dynamic_cast<TPanel*>(&control)) w = new TPanelWidget(*panel, *this, parent);
    else if (auto* box = dynamic_cast<TScrollBox*>(&control)) w = new TScrollBoxWidget(*box, *this, parent);
    else if (auto* edit = dynamic_cast<TCustomEdit*>(&control)) w = new TEditWidget(*edit, *this, parent);
    else if (auto* button = dynamic_cast<TFlatButton*>(&control)) w = new TFlatButtonWidget(*button, *this, parent);
    else if (auto* label = dynamic_cast<TLabel*>(&control)) w = new TLabelWidget(*label, *this, parent);
    else if (auto* text = dynamic_cast<TDBText*>(&control)) w = new TDBTextWidget(*text, *this, parent);
    else if (auto* image = dynamic_cast<TImage*>(&control)) w = new TImageWidget(*image, *this, parent);
    else if (auto* nav = dynamic_cast<TDBNavigator*>(&control)) w = new TNavigatorWidget(*nav, *this, parent);
    else if (dynamic_cast<TWinControl*>(&control)) w = new TContainerWidget(control, *this, parent);
    else w = new TControlWidget(control, *this, parent);
    widgets_[&control] = w;
    w->SyncGeometry();
    return w;
}

void TFormView::Build() {
    for (TControl* c : form_->AllControls())
        if (!WidgetFor(c)) Create(*c);
    // Windowed controls lie above the graphic ones (labels, pictures, flat
    // buttons), as in the classic toolkit.
    for (TControl* c : form_->AllControls())
        if (dynamic_cast<TWinControl*>(c)) WidgetFor(c)->raise();
}

void TFormView::SyncSubtree(TControl& control) {
    if (TControlWidget* w = WidgetFor(&control)) {
        w->SyncGeometry();
        w->update();
    }
    if (auto* win = dynamic_cast<TWinControl*>(&control))
        for (TControl* child : win->Controls()) SyncSubtree(*child);
}

void TFormView::Changed(TComponent& c, std::string_view property) {
    if (!form_) return;
    if (&c == form_) {
        if (property == "Focus") UpdateFocused();
        if (property == "Items" && OnMenuChanged) OnMenuChanged(nullptr, property);
        if (OnFormChanged) OnFormChanged(property);
        update();
        return;
    }
    if (auto* item = dynamic_cast<TMenuItem*>(&c)) {
        if (OnMenuChanged) OnMenuChanged(item, property);
        return;
    }
    auto* control = dynamic_cast<TControl*>(&c);
    if (!control) return;
    TControlWidget* w = WidgetFor(control);
    if (!w) {
        // A control placed on the form after it was first shown.
        if (control->ParentForm() == form_) Create(*control);
        return;
    }
    if (property == "Parent") {
        QWidget* parent = this;
        if (control->Parent() && control->Parent() != form_)
            if (TControlWidget* p = WidgetFor(control->Parent())) parent = p;
        if (w->parentWidget() != parent) w->setParent(parent);
        SyncSubtree(*control);
    } else if (property == "Bounds" || property == "Visible" || property == "Enabled" || property == "ActivePage" ||
               property == "Pages" || property == "TabVisible") {
        SyncSubtree(*control);
    }
    if (property == "Focus") UpdateFocused();
    w->ModelChanged(property);
}

void TFormView::UpdateFocused() {
    // The focus moved inside the model: the view keeps the keyboard so the
    // next key reaches the model's new focused control.
    if (form_ && form_->ActiveControl() && isVisible() && !hasFocus() && window()->isActiveWindow()) setFocus();
}

QString PastedText(const QString& clipboard) {
    QString line = clipboard.section(QRegularExpression(QStringLiteral("[\\r\\n]")), 0, 0);
    QString out;
    for (const QChar c : line)
        if (c == QLatin1Char('\t')) out += QLatin1Char(' ');
        else if (!c.isNonCharacter() && c.category() != QChar::Other_Control) out += c;
    return out.trimmed();
}

bool TFormView::Act(const std::function<void()>& action) {
    if (!form_) return false;
    Application().Dispatch(action);
    return form_ != nullptr;
}

bool TFormView::WindowFocused() const {
    const QWidget* w = window();
    return w && w->focusWidget() == this;
}

bool TFormView::eventFilter(QObject* watched, QEvent* e) {
    if (watched == this && e->type() == QEvent::KeyPress) {
        auto* k = static_cast<QKeyEvent*>(e);
        if ((k->key() == Qt::Key_Tab || k->key() == Qt::Key_Backtab) && (k->modifiers() & Qt::ControlModifier)) {
            keyPressEvent(k);
            return true;
        }
    }
    return QWidget::eventFilter(watched, e);
}

bool TFormView::IsHostShortcut(const QKeyEvent& k) const {
    const QKeySequence pressed(k.keyCombination());
    for (const QAction* a : window()->findChildren<QAction*>())
        if (a->isEnabled() && a->shortcuts().contains(pressed)) return true;
    return false;
}

bool TFormView::event(QEvent* e) {
    if (e->type() == QEvent::KeyPress) {
        // Tab and Shift+Tab are the model's: Qt must not move its own focus.
        auto* k = static_cast<QKeyEvent*>(e);
        if (k->key() == Qt::Key_Tab || k->key() == Qt::Key_Backtab) {
            keyPressEvent(k);
            return true;
        }
    } else if (e->type() == QEvent::ShortcutOverride) {
        // Keys the screen handles itself come here before any menu shortcut;
        // Alt combinations stay with the menu bar, and so do the keys of the
        // host's own commands (F1, Ctrl+Q).
        auto* k = static_cast<QKeyEvent*>(e);
        if (!(k->modifiers() & Qt::AltModifier) && !IsHostShortcut(*k) &&
            TranslateKey(k->key(), k->modifiers(), k->text()).kind != TKeyInput::None) {
            e->accept();
            return true;
        }
    }
    return QWidget::event(e);
}

void TFormView::keyPressEvent(QKeyEvent* e) {
    if (e->matches(QKeySequence::Paste) && form_) {
        // The clipboard's text is typed into the focused control, so the
        // control's own rules take it as they take keys (an amount takes
        // digits and its separators, a code its digits). Only its first line:
        // a cell copied from a spreadsheet carries a line break.
        e->accept();
        const std::string text = PastedText(QGuiApplication::clipboard()->text()).toStdString();
        TForm* form = form_;
        if (!text.empty()) Act([form, text] { form->TypeText(text); });
        return;
    }
    const TKeyInput in = TranslateKey(e->key(), e->modifiers(), e->text());
    if (in.kind == TKeyInput::None || !form_) {
        QWidget::keyPressEvent(e);
        return;
    }
    e->accept();
    TForm* form = form_;
    if (in.kind == TKeyInput::Key) Act([form, in] { form->PressKey(in.key, in.shift); });
    else Act([form, in] { form->TypeText(in.text); });
}

void TFormView::inputMethodEvent(QInputMethodEvent* e) {
    // Composed characters (dead keys, input methods) arrive here.
    const QString text = e->commitString();
    if (!text.isEmpty() && form_) {
        TForm* form = form_;
        const std::string utf8 = text.toStdString();
        Act([form, utf8] { form->TypeText(utf8); });
    }
    e->accept();
}

void TFormView::focusInEvent(QFocusEvent*) {
    // The caret and focus rectangle show only while the window has the keys.
    if (!form_) return;
    if (TWinControl* c = form_->ActiveControl())
        if (TControlWidget* w = WidgetFor(c)) w->update();
}

void TFormView::focusOutEvent(QFocusEvent* e) { focusInEvent(e); }

void TFormView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), form_ ? ToQColor(form_->Color()) : ToQColor(clBtnFace));
}

void TFormView::Detach() {
    form_ = nullptr;
    widgets_.clear();
    update();
    if (OnFormDestroyed) OnFormDestroyed();
}

void TFormView::TypeKeys(const std::string& keys) {
    auto send = [this](int key, Qt::KeyboardModifiers mods, const QString& text) {
        QKeyEvent press(QEvent::KeyPress, key, mods, text);
        QCoreApplication::sendEvent(this, &press);
        QKeyEvent release(QEvent::KeyRelease, key, mods, text);
        QCoreApplication::sendEvent(this, &release);
    };
    const QString all = QString::fromStdString(keys);
    for (int i = 0; i < all.size(); ++i) {
        const QChar ch = all[i];
        if (ch == '\\') {
            if (i + 1 >= all.size()) throw std::invalid_argument("a key sequence cannot end in a backslash");
            const QChar e = all[++i];
            if (e == 't') send(Qt::Key_Tab, Qt::NoModifier, "\t");
            else if (e == 'T') send(Qt::Key_Backtab, Qt::ShiftModifier, QString());
            else if (e == 'n') send(Qt::Key_Return, Qt::NoModifier, "\r");
            else if (e == 'e') send(Qt::Key_Escape, Qt::NoModifier, QString(QChar(27)));
            else if (e == '\\') send(Qt::Key_Backslash, Qt::NoModifier, "\\");
            else throw std::invalid_argument(std::string("unknown key escape \\") + e.toLatin1());
            continue;
        }
        int key = 0;
        if (ch.isDigit() && ch.unicode() < 128) key = Qt::Key_0 + (ch.unicode() - '0');
        else if (ch.isLetter() && ch.unicode() < 128) key = Qt::Key_A + (ch.toUpper().unicode() - 'A');
        else if (ch == ' ') key = Qt::Key_Space;
        const Qt::KeyboardModifiers mods = ch.isUpper() ? Qt::ShiftModifier : Qt::NoModifier;
        send(key, mods, QString(ch));
    }
}

bool TFormView::ClickPage(const std::string& name) {
    if (!form_) return false;
    for (TControl* c : form_->AllControls()) {
        auto* page = dynamic_cast<TTabSheet*>(c);
        if (!page || !page->PageControl()) continue;
        const std::string caption = StripMnemonic(page->Caption());
        if (!SameText(page->Name(), name) && caption != name) continue;
        auto* w = dynamic_cast<TPageControlWidget*>(WidgetFor(page->PageControl()));
        if (!w) return false;
        w->ClickTab(page);
        return true;
    }
    return false;
}

}  // namespace hlv::desktop
