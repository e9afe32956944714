#include "desktop/ControlWidget.h"

#include <QMouseEvent>
#include <QPainter>

#include "desktop/FormView.h"
#include "desktop/Palette.h"
#include "platform/ui/Form.h"
#include "platform/ui/StdCtrls.h"

namespace hlv::desktop {

TControlWidget::TControlWidget(TControl& control, TFormView& view, QWidget* parent)
    : QWidget(parent), control_(&control), view_(&view) {
    setFocusPolicy(Qt::NoFocus);
    setAttribute(Qt::WA_OpaquePaintEvent, false);
    setObjectName(QString::fromStdString(control.Name()));
}

bool TControlWidget::Attached() const { return view_->Form() != nullptr; }

bool TControlWidget::ModelEnabled() const { return Attached() && control_->EnabledInParents(); }

bool TControlWidget::ModelFocused() const {
    if (!Attached()) return false;
    TForm* form = view_->Form();
    return form->ActiveControl() == control_ && view_->WindowFocused();
}

QSize TControlWidget::ViewSize() const { return QSize(control_->Width(), control_->Height()); }

void TControlWidget::SyncGeometry() {
    if (!Attached()) return;
    const QSize size = ViewSize();
    setGeometry(control_->Left(), control_->Top(), size.width(), size.height());
    const bool wantToolTip = control_->ShowHint() && !control_->Hint().empty();
    QString hint = QString::fromStdString(control_->Hint());
    // The lookup button of an edit says which key opens it from the edit.
    if (!hint.isEmpty())
        for (TControl* c : view_->Form()->AllControls())
            if (auto* e = dynamic_cast<TCustomEdit*>(c); e && e->LookupControl() == control_) {
                hint += " (F2)";
                break;
            }
    setToolTip(wantToolTip ? hint : QString());
    // The hint also goes to the main window's status bar under the mouse.
    setStatusTip(hint);
    setVisible(control_->Visible());
}

void TControlWidget::ModelChanged(std::string_view property) {
    if (property == "Hint") SyncGeometry();
    update();
}

bool TControlWidget::Act(const std::function<void()>& action) {
    view_->Act(action);
    return Attached();
}

void TControlWidget::paintEvent(QPaintEvent*) {
    if (!Attached()) return;
    QPainter p(this);
    Paint(p);
}

void TControlWidget::Paint(QPainter&) {}

void TControlWidget::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || !Attached() || !rect().contains(event->position().toPoint())) return;
    TControl* c = control_;
    Act([c] { c->UserClick(); });
}

// ---------------------------------------------------------------- drawing

void DrawBevel(QPainter& p, const QRect& r, TFrame kind) {
    if (r.width() < 2 || r.height() < 2) return;
    const QColor topLeft = kind == TFrame::Raised ? BtnHighlight() : BtnShadow();
    const QColor bottomRight = kind == TFrame::Raised ? BtnShadow() : BtnHighlight();
    p.setPen(topLeft);
    p.drawLine(r.left(), r.top(), r.right() - 1, r.top());
    p.drawLine(r.left(), r.top(), r.left(), r.bottom() - 1);
    p.setPen(bottomRight);
    p.drawLine(r.left(), r.bottom(), r.right(), r.bottom());
    p.drawLine(r.right(), r.top(), r.right(), r.bottom());
}

void DrawSunkenFrame(QPainter& p, const QRect& r) {
    if (r.width() < 4 || r.height() < 4) return;
    DrawBevel(p, r, TFrame::Lowered);
    const QRect inner = r.adjusted(1, 1, -1, -1);
    p.setPen(BtnDarkShadow());
    p.drawLine(inner.left(), inner.top(), inner.right() - 1, inner.top());
    p.drawLine(inner.left(), inner.top(), inner.left(), inner.bottom() - 1);
    p.setPen(BtnLight());
    p.drawLine(inner.left(), inner.bottom(), inner.right(), inner.bottom());
    p.drawLine(inner.right(), inner.top(), inner.right(), inner.bottom());
}

void DrawRaisedFrame(QPainter& p, const QRect& r) {
    if (r.width() < 4 || r.height() < 4) return;
    p.setPen(BtnHighlight());
    p.drawLine(r.left(), r.top(), r.right() - 1, r.top());
    p.drawLine(r.left(), r.top(), r.left(), r.bottom() - 1);
    p.setPen(BtnDarkShadow());
    p.drawLine(r.left(), r.bottom(), r.right(), r.bottom());
    p.drawLine(r.right(), r.top(), r.right(), r.bottom());
    const QRect inner = r.adjusted(1, 1, -1, -1);
    p.setPen(BtnShadow());
    p.drawLine(inner.left(), inner.bottom(), inner.right(), inner.bottom());
    p.drawLine(inner.right(), inner.top(), inner.right(), inner.bottom());
}

void DrawFocusRect(QPainter& p, const QRect& r) {
    QPen pen(QColor(0, 0, 0));
    pen.setStyle(Qt::DotLine);
    p.save();
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    p.drawRect(r.adjusted(0, 0, -1, -1));
    p.restore();
}

void TContainerWidget::Paint(QPainter& p) { p.fillRect(rect(), ToQColor(Control().Color())); }

}  // namespace hlv::desktop
