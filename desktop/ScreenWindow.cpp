#include "desktop/ScreenWindow.h"

#include <QCloseEvent>
#include <QMdiArea>
#include <QTimer>

#include "desktop/FormView.h"
#include "platform/ui/Form.h"

namespace hlv::desktop {

namespace {
struct TGuard {
    int& n;
    explicit TGuard(int& c) : n(c) { ++n; }
    ~TGuard() { --n; }
};
}  // namespace

TScreenWindow::TScreenWindow(TForm& form, QWidget* parent) : QMdiSubWindow(parent), view_(new TFormView(form)) {
    setWidget(view_);
    setObjectName(QString::fromStdString(form.Name()) + "Window");
    setWindowTitle(QString::fromStdString(form.Caption()));
    setAttribute(Qt::WA_DeleteOnClose, false);
    setFocusProxy(view_);
    view_->OnFormChanged = [this](std::string_view property) { FormChanged(property); };
    view_->OnFormDestroyed = [this] {
        // Later: the destruction may come from a handler running in this window.
        QPointer<TScreenWindow> self(this);
        QTimer::singleShot(0, [self] {
            if (!self) return;
            if (self->OnClosed) self->OnClosed();
            self->hide();
            self->deleteLater();
        });
    };
}

TScreenWindow::~TScreenWindow() = default;

TForm* TScreenWindow::Form() const { return view_->Form(); }

QMargins TScreenWindow::FrameMargins() const {
    // The frame and title bar around the view, as the sub-window lays it out.
    return contentsMargins();
}

void TScreenWindow::ShowFirstTime(const QSize& area) {
    TForm* form = Form();
    if (!form) return;
    TGuard guard(syncing_);
    const QSize outer(form->Width(), form->Height());
    resize(outer);
    show();
    // Now the frame is known: the model takes the client size.
    const QMargins m = FrameMargins();
    const QSize client(std::max(0, outer.width() - m.left() - m.right()), std::max(0, outer.height() - m.top() - m.bottom()));
    // The form's place, moved in when the main window is too small for it.
    const int x = std::max(0, std::min(form->Left(), area.width() - outer.width()));
    const int y = std::max(0, std::min(form->Top(), area.height() - outer.height()));
    move(x, y);
    form->SetBounds(x, y, client.width(), client.height());
    view_->resize(client);
    placed_ = true;
    ApplyWindowState();
}

void TScreenWindow::BringToFront() {
    if (!Form()) return;
    ApplyWindowState();
    if (!isVisible()) show();
    raise();
    if (QMdiArea* area = mdiArea()) area->setActiveSubWindow(this);
    view_->setFocus();
}

void TScreenWindow::ApplyWindowState() {
    TForm* form = Form();
    if (!form) return;
    TGuard guard(syncing_);
    switch (form->WindowState()) {
        case wsNormal:
            if (isMinimized() || isMaximized()) showNormal();
            break;
        case wsMinimized:
            if (!isMinimized()) showMinimized();
            break;
        case wsMaximized:
            if (!isMaximized()) showMaximized();
            break;
    }
}

void TScreenWindow::ApplyBounds() {
    TForm* form = Form();
    if (!form || !placed_ || isMinimized() || isMaximized()) return;
    TGuard guard(syncing_);
    const QMargins m = FrameMargins();
    move(form->Left(), form->Top());
    resize(form->Width() + m.left() + m.right(), form->Height() + m.top() + m.bottom());
}

void TScreenWindow::StoreBounds() {
    TForm* form = Form();
    if (!form || !placed_ || syncing_ || isMinimized()) return;
    TGuard guard(syncing_);
    const QMargins m = FrameMargins();
    const int w = std::max(0, width() - m.left() - m.right());
    const int h = std::max(0, height() - m.top() - m.bottom());
    TForm* f = form;
    const QPoint at = pos();
    view_->Act([f, at, w, h] { f->SetBounds(at.x(), at.y(), w, h); });
}

void TScreenWindow::FormChanged(std::string_view property) {
    TForm* form = Form();
    if (!form) return;
    if (property == "Caption") setWindowTitle(QString::fromStdString(form->Caption()));
    else if (property == "WindowState") ApplyWindowState();
    else if (property == "Bounds" && !syncing_) ApplyBounds();
    else if (property == "Visible") {
        if (form->Visible()) {
            BringToFront();
        } else {
            if (OnHiding) OnHiding(*form);
            hide();
        }
    }
}

void TScreenWindow::closeEvent(QCloseEvent* event) {
    TForm* form = Form();
    if (!form) {
        event->accept();
        return;
    }
    // The model's close rules decide; a freed form closes this window
    // through OnFormDestroyed.
    event->ignore();
    view_->Act([form] { form->Close(); });
}

void TScreenWindow::moveEvent(QMoveEvent* event) {
    QMdiSubWindow::moveEvent(event);
    StoreBounds();
}

void TScreenWindow::resizeEvent(QResizeEvent* event) {
    QMdiSubWindow::resizeEvent(event);
    StoreBounds();
}

void TScreenWindow::changeEvent(QEvent* event) {
    QMdiSubWindow::changeEvent(event);
    if (event->type() != QEvent::WindowStateChange || syncing_) return;
    TForm* form = Form();
    if (!form) return;
    const TWindowState state = isMinimized() ? wsMinimized : isMaximized() ? wsMaximized : wsNormal;
    if (state == form->WindowState()) return;
    TGuard guard(syncing_);
    view_->Act([form, state] { form->SetWindowState(state); });
}

}  // namespace hlv::desktop
