#include "automation/Session.h"

#include "platform/data/FormatSettings.h"

#include <vector>

#include "automation/ControlView.h"
#include "platform/data/Text.h"
#include "platform/hosting/ModuleInterface.h"
#include "platform/net/NetConnection.h"
#include "platform/ui/Application.h"
#include "platform/ui/ComCtrls.h"
#include "platform/ui/DBGrid.h"
#include "platform/ui/Form.h"
#include "platform/ui/Menus.h"
#include "platform/ui/Spin.h"
#include "platform/ui/StdCtrls.h"

namespace hlv::script {

namespace {

std::string ControlName(const TComponent& c) { return c.Name().empty() ? std::string("(unnamed)") : c.Name(); }

}  // namespace

TSession::TSession(TTranscript& transcript, TScriptHostServices& host, bool traceFocus)
    : transcript_(transcript), host_(host), traceFocus_(traceFocus) {
    // Failures that reach the event loop are shown once, as error lines; the
    // silent abort never gets here (TApplication filters it).
    Application().SetShowExceptionHook([this](const std::string& message, std::exception_ptr e) {
        try {
            std::rethrow_exception(e);
        } catch (const EScriptError& scriptError) {
            if (!pending_) pending_ = scriptError;
            return;
        } catch (...) {
        }
        transcript_.Line("error " + JsonText(message));
    });
}

TSession::~TSession() {
    UnloadModule();
    Application().SetShowExceptionHook(nullptr);
}

std::string TSession::FindModule() {
    return FindScreenModule();
}

void TSession::LoadModule(const std::string& path) {
    module_ = LoadScreenModule(path);
    iniProc_ = module_.Function<void (*)()>("IniProc");
    screenForm_ = module_.Function<TForm* (*)()>("hlv_ScreenForm");
    if (auto init = reinterpret_cast<void (*)()>(module_.FindSymbol("Initialize"))) init();
    finalized_ = false;
}

void TSession::UnloadModule() {
    if (!module_.Loaded()) return;
    if (!finalized_) {
        finalized_ = true;
        if (auto fini = reinterpret_cast<void (*)()>(module_.FindSymbol("Finalize"))) {
            // The screen's own destruction may still run handlers; what they
            // show belongs to the transcript as well.
            Application().Dispatch(fini);
        }
    }
    screen_ = nullptr;
    iniProc_ = nullptr;
    screenForm_ = nullptr;
    // The module stays mapped until the process ends: the platform's
    // process-wide registries may still hold code of it (the resource
    // loader's property setters), which must not go before they do; so the
    // handle is kept (reachable) and never closed.
    static auto* kept = new std::vector<TModule>();
    kept->push_back(std::move(module_));
}

void TSession::Act(int line, const std::function<void()>& action) {
    pending_.reset();
    host_.SetCurrentLine(line);
    Application().Dispatch(action);
    if (pending_) {
        EScriptError e = *pending_;
        pending_.reset();
        throw e;
    }
}

void TSession::Attach(TForm* form) {
    if (!form || form == screen_) return;
    screen_ = form;
    form->AddDestroyListener([this, form](TComponent&) {
        if (screen_ == form) screen_ = nullptr;
    });
    // Every call to the application server, as it is made.
    for (TComponent* c : form->Components())
        if (auto* net = dynamic_cast<TNetConnection*>(c))
            net->SetCallObserver([this](const std::string& method, const std::vector<TParam>& args) {
                transcript_.Line("call " + FormatCall(method, args));
            });
    if (traceFocus_) {
        // A move announces the control left and then the control reached;
        // a move back onto the focused control (a handler putting the focus
        // back where it was) announces that control twice in a row, which is
        // one move: the second announcement is not a line of its own.
        form->AddChangeListener([this, form](TComponent& c, std::string_view property) {
            const bool reached = property == "Focus" && &c == form->ActiveControl();
            if (reached && &c == focusJustShown_) {
                focusJustShown_ = nullptr;
                return;
            }
            focusJustShown_ = nullptr;
            if (!reached) return;
            transcript_.Line("focus " + ControlName(c));
            focusJustShown_ = &c;
        });
        // The focus the screen took while it was shown for the first time,
        // before the transcript could listen.
        if (TWinControl* focused = form->ActiveControl()) transcript_.Line("focus " + ControlName(*focused));
    }
}

void TSession::Open(int line) {
    if (!iniProc_) throw EScriptError(line, "nenhum módulo de tela foi carregado");
    Act(line, [this] { iniProc_(); });
    Attach(screenForm_());
}

TForm& TSession::Screen(int line) {
    if (screenForm_ && screenForm_() != screen_) Attach(screenForm_());
    if (!screen_) throw EScriptError(line, "a tela não está aberta (use \"open\" antes)");
    return *screen_;
}

TComponent& TSession::Find(int line, const std::string& name) {
    TForm& form = Screen(line);
    if (SameText(form.Name(), name)) return form;
    TComponent* c = form.FindComponent(name);
    if (!c) throw EScriptError(line, "a tela não tem um controle chamado \"" + name + "\"");
    return *c;
}

TControl& TSession::FindControl(int line, const std::string& name) {
    TComponent& c = Find(line, name);
    auto* control = dynamic_cast<TControl*>(&c);
    if (!control) throw EScriptError(line, "\"" + name + "\" não é um controle");
    return *control;
}

TDBGrid& TSession::FocusedGrid(int line, const std::string& command) {
    TForm& form = Screen(line);
    auto* grid = dynamic_cast<TDBGrid*>(form.ActiveControl());
    if (!grid)
        throw EScriptError(line, "\"" + command + "\" precisa do foco numa grade; ele está em " +
                                     (form.ActiveControl() ? ControlName(*form.ActiveControl()) : std::string("nada")));
    return *grid;
}

void TSession::Disabled(const TComponent& c) { transcript_.Line("disabled " + ControlName(c)); }

bool TSession::CheckFocusable(int line, TWinControl& control) {
    if (!control.TakesFocus()) throw EScriptError(line, ControlName(control) + " não pode receber o foco");
    if (!control.EnabledInParents()) {
        Disabled(control);
        return false;
    }
    if (!control.CanFocus())
        throw EScriptError(line, ControlName(control) + " não pode receber o foco agora (não está à vista)");
    return true;
}

void TSession::FocusLikeClick(TWinControl& control) {
    // A click focuses the controls that take the focus on a click (edits,
    // grids, page controls); the others get it as a click on their label would.
    if (control.FocusOnClick()) control.UserClick();
    else control.SetFocus();
}

void TSession::Play(const TCommand& cmd, int line) {
    switch (cmd.kind) {
    case TCommandKind::Open:
        Open(line);
        return;
    case TCommandKind::Close: {
        TForm& form = Screen(line);
        Act(line, [&form] { form.Close(); });
        return;
    }
    case TCommandKind::Focus: {
        auto* w = dynamic_cast<TWinControl*>(&FindControl(line, cmd.argument));
        if (!w) throw EScriptError(line, cmd.argument + " não pode receber o foco");
        if (!CheckFocusable(line, *w)) return;
        Act(line, [this, w] { FocusLikeClick(*w); });
        return;
    }
    case TCommandKind::Tab:
    case TCommandKind::BackTab: {
        TForm& form = Screen(line);
        TShiftState shift = cmd.kind == TCommandKind::BackTab ? TShiftState(ssShift) : TShiftState();
        Act(line, [&form, shift] { form.PressKey(VK_TAB, shift); });
        return;
    }
    case TCommandKind::Type: {
        TForm& form = Screen(line);
        Act(line, [&form, &cmd] { form.TypeText(cmd.argument); });
        return;
    }
    case TCommandKind::Key: {
        TForm& form = Screen(line);
        if (cmd.keyStroke.key == VK_DECIMAL && cmd.keyStroke.shift.Empty()) {
            // The keypad's decimal key types the locale's decimal separator,
            // as the desktop's does.
            Act(line, [&form] { form.TypeText(std::string(1, FormatSettings().decimalSep)); });
            return;
        }
        Act(line, [&form, &cmd] { form.PressKey(cmd.keyStroke.key, cmd.keyStroke.shift); });
        return;
    }
    case TCommandKind::Clear: {
        TForm& form = Screen(line);
        TWinControl* focused = form.ActiveControl();
        if (auto* edit = dynamic_cast<TCustomEdit*>(focused)) {
            Act(line, [&form, edit] {
                edit->SelectAll();
                form.PressKey(VK_DELETE);
            });
        } else if (auto* grid = dynamic_cast<TDBGrid*>(focused)) {
            // In a cell as the user empties it: the editor opens (F2 would
            // open the cell's lookup where it has one), the whole text is
            // selected, Delete.
            Act(line, [&form, grid] {
                if (!grid->InplaceEditor()) grid->ShowEditor();
                TInplaceEdit* editor = grid->InplaceEditor();
                if (!editor) return;  // the cell cannot be edited
                editor->SetSelStart(0);
                editor->SetSelLength(static_cast<int>(Utf8ToU32(editor->Text()).size()));
                form.PressKey(VK_DELETE);
            });
        } else {
            throw EScriptError(line, "\"clear\" precisa do foco num campo de texto ou numa grade; ele está em " +
                                         (focused ? ControlName(*focused) : std::string("nada")));
        }
        return;
    }
    case TCommandKind::Click: {
        TComponent& c = Find(line, cmd.argument);
        if (auto* item = dynamic_cast<TMenuItem*>(&c)) {
            if (!item->Visible() || item->IsLine()) throw EScriptError(line, ControlName(*item) + " não pode ser clicado");
            if (!UsableNow(*item)) {
                Disabled(*item);
                return;
            }
            Act(line, [item] { item->UserClick(); });
            return;
        }
        auto* control = dynamic_cast<TControl*>(&c);
        if (!control) throw EScriptError(line, "\"" + cmd.argument + "\" não é algo que se clique");
        if (!control->EnabledInParents()) {
            Disabled(*control);
            return;
        }
        if (!control->Showing()) throw EScriptError(line, ControlName(*control) + " não pode ser clicado (não está à vista)");
        Act(line, [control] { control->UserClick(); });
        return;
    }
    case TCommandKind::Page: {
        auto* page = dynamic_cast<TTabSheet*>(&Find(line, cmd.argument));
        if (!page || !page->PageControl()) throw EScriptError(line, "\"" + cmd.argument + "\" não é uma página");
        TPageControl* pc = page->PageControl();
        if (!page->EnabledInParents() || !pc->EnabledInParents()) {
            Disabled(*page);
            return;
        }
        if (!page->TabVisible() || !pc->Showing())
            throw EScriptError(line, ControlName(*page) + " não pode ser escolhida (a aba dela não está à vista)");
        Act(line, [pc, page] { pc->UserSelectPage(page); });
        return;
    }
    case TCommandKind::Col: {
        TDBGrid& grid = FocusedGrid(line, "col");
        int index = -1;
        for (int i = 0; i < grid.Columns().Count(); ++i)
            if (grid.Columns()[i].Visible() &&
                SameText(grid.Columns()[i].FieldName(), cmd.argument)) {
                index = i;
                break;
            }
        if (index < 0) throw EScriptError(line, grid.Name() + " não tem uma coluna do campo \"" + cmd.argument + "\"");
        Act(line, [&grid, index] { grid.ClickCell(grid.Row() >= 0 ? grid.Row() : 0, index); });
        return;
    }
    case TCommandKind::Row: {
        TDBGrid& grid = FocusedGrid(line, "row");
        if (cmd.number > grid.RowCount())
            throw EScriptError(line, grid.Name() + " tem " + std::to_string(grid.RowCount()) +
                                         (grid.RowCount() == 1 ? " linha" : " linhas") + ", não a linha " +
                                         std::to_string(cmd.number));
        Act(line, [&grid, &cmd] { grid.ClickCell(cmd.number - 1, grid.SelectedIndex()); });
        return;
    }
    case TCommandKind::EditButton: {
        TDBGrid& grid = FocusedGrid(line, "editbutton");
        Act(line, [&grid] { grid.ClickEditButton(); });
        return;
    }
    case TCommandKind::Answer:
        host_.QueueAnswer(cmd.cancel ? mrCancel : cmd.yes ? mrYes : mrNo);
        return;
    case TCommandKind::Pick:
        host_.QueuePick(cmd.none ? std::nullopt : std::optional<int>(cmd.number));
        return;
    case TCommandKind::Year: {
        auto* spin = dynamic_cast<TCustomEdit*>(&FindControl(line, "spinAno"));
        if (!spin) throw EScriptError(line, "spinAno não é um campo de texto");
        if (!CheckFocusable(line, *spin)) return;
        TForm& form = Screen(line);
        Act(line, [this, spin, &form, &cmd] {
            FocusLikeClick(*spin);
            if (!spin->Focused()) return;  // the focus did not get there
            spin->SelectAll();
            if (cmd.argument.empty()) form.PressKey(VK_DELETE);
            else form.TypeText(cmd.argument);
        });
        return;
    }
    case TCommandKind::Show:
        Show(line, cmd.argument);
        return;
    }
}

void TSession::Show(int line, const std::string& what) {
    TForm& form = Screen(line);
    if (what == "commands") {
        Act(line, [this, &form] {
            for (const auto& l : CommandsView(form)) transcript_.Line(l);
        });
        return;
    }
    if (what == "focus") {
        transcript_.Line(FocusView(form));
        return;
    }
    if (what == "page") {
        transcript_.Line(PageView(form));
        return;
    }
    TComponent& c = Find(line, what);
    // Painting a grid runs the screen's drawing handler: an error there is
    // the screen's, shown as any other.
    std::optional<std::vector<std::string>> lines;
    bool known = true;
    Act(line, [&] {
        lines = ComponentView(form, c);
        if (!lines) known = false;
    });
    if (!known) throw EScriptError(line, "\"" + what + "\" não é um controle que show saiba mostrar");
    if (lines)
        for (const auto& l : *lines) transcript_.Line(l);
}

}  // namespace hlv::script
