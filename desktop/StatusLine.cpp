#include "desktop/StatusLine.h"

#include <QLabel>
#include <QStatusBar>
#include <memory>

#include "platform/data/DataSet.h"
#include "platform/ui/DBGrid.h"
#include "platform/ui/Form.h"

namespace hlv::desktop {

namespace {
QLabel* AddLabel(QStatusBar& bar, const char* name) {
    auto* label = new QLabel(&bar);
    label->setObjectName(name);
    label->hide();
    bar.addPermanentWidget(label);
    return label;
}

void Show(QLabel* label, const QString& text) {
    label->setText(text);
    label->setVisible(!text.isEmpty());
}
}  // namespace

TStatusLine::TStatusLine(QStatusBar& bar)
    : QObject(&bar),
      screenText_(AddLabel(bar, "screenStatusLabel")),
      state_(AddLabel(bar, "stateLabel")),
      user_(AddLabel(bar, "userLabel")),
      server_(AddLabel(bar, "serverLabel")) {}

TStatusLine::~TStatusLine() { Forget(); }

void TStatusLine::SetServer(const QString& text) { Show(server_, text); }
void TStatusLine::SetUser(const QString& text) { Show(user_, text.isEmpty() ? QString() : "Usuário: " + text); }

QString TStatusLine::ServerText() const { return server_->text(); }
QString TStatusLine::UserText() const { return user_->text(); }
QString TStatusLine::StateText() const { return state_->text(); }
QString TStatusLine::ScreenText() const { return screenText_->text(); }

QString TStatusLine::StateOf(const TForm& form) {
    bool editing = false;
    for (TControl* c : form.AllControls()) {
        auto* grid = dynamic_cast<TDBGrid*>(c);
        const TDataSet* set = grid ? grid->DataSet() : nullptr;
        if (!set) continue;
        if (set->State() == dsInsert) return QString::fromUtf8("Inserindo");
        editing = editing || set->State() == dsEdit;
    }
    return editing ? QString::fromUtf8("Alterando") : QString();
}

void TStatusLine::Forget() {
    if (form_ && alive_ && *alive_) form_->RemoveChangeListener(listener_);
    if (alive_) *alive_ = nullptr;
    alive_.reset();
    form_ = nullptr;
}

void TStatusLine::Watch(TForm* form) {
    if (form == form_) return;
    Forget();
    form_ = form;
    if (form_) {
        alive_ = std::make_shared<TForm*>(form_);
        listener_ = form_->AddChangeListener([this](TComponent&, std::string_view property) {
            if (property == "Data" || property == "Editor" || property == "Enabled" || property == "StatusText" ||
                property == "Selection")
                Update();
        });
        std::weak_ptr<TForm*> weak = alive_;
        QPointer<TStatusLine> self(this);
        form_->AddDestroyListener([weak, self](TComponent&) {
            auto alive = weak.lock();
            if (!alive || !*alive) return;
            *alive = nullptr;
            if (self) {
                self->form_ = nullptr;
                self->Update();
            }
        });
    }
    Update();
}

void TStatusLine::Update() {
    Show(screenText_, form_ ? QString::fromStdString(form_->StatusText()) : QString());
    Show(state_, form_ ? StateOf(*form_) : QString());
}

}  // namespace hlv::desktop
