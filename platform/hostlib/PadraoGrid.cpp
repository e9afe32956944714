#include "platform/hostlib/PadraoGrid.h"

#include <stdexcept>

#include "platform/data/DataSet.h"
#include "platform/data/DataSource.h"
#include "platform/hostlib/GridRoutines.h"
#include "platform/hostlib/HostButtons.h"
#include "platform/hostlib/HostServices.h"
#include "platform/hostlib/Messages.h"
#include "platform/ui/ComCtrls.h"
#include "platform/ui/DBCtrls.h"
#include "platform/ui/DBGrid.h"
#include "platform/ui/ExtCtrls.h"
#include "platform/ui/Menus.h"
#include "platform/ui/Resource.h"
#include "platform/ui/StdCtrls.h"

namespace hlv {

namespace {

template <class T>
T* Find(TComponent& form, const char* name) {
    T* c = dynamic_cast<T*>(form.FindComponent(name));
    if (!c) throw std::logic_error(std::string("The base screen resource lacks the component ") + name);
    return c;
}

bool Editing(TDataSetState s) { return s == dsEdit || s == dsInsert; }

bool Printable(char32_t ch) { return ch >= 0x20 && ch != 0x7F; }

}  // namespace

TfrmPadraoGrid::TfrmPadraoGrid(TComponent* owner, std::string name) : TForm(owner, std::move(name)) {
    const std::string given = Name();
    RegisterHostLibClasses();
    RegisterBaseHandlers();
    LoadFormResource(*this, PadraoGridResource());
    if (!given.empty()) SetName(given);
    BindBaseComponents();
}

TfrmPadraoGrid::~TfrmPadraoGrid() = default;

void TfrmPadraoGrid::RegisterBaseHandlers() {
    RegisterHandler("FormCreate", &TfrmPadraoGrid::FormCreate);
    RegisterHandler("FormClose", &TfrmPadraoGrid::FormClose);
    RegisterHandler("FormCloseQuery", &TfrmPadraoGrid::FormCloseQuery);
    RegisterHandler("dtsPadraoStateChange", &TfrmPadraoGrid::dtsPadraoStateChange);
    RegisterHandler("sbtIncluirClick", &TfrmPadraoGrid::sbtIncluirClick);
    RegisterHandler("sbtAlterarClick", &TfrmPadraoGrid::sbtAlterarClick);
    RegisterHandler("sbtExcluirClick", &TfrmPadraoGrid::sbtExcluirClick);
    RegisterHandler("sbtVerificarClick", &TfrmPadraoGrid::sbtVerificarClick);
    RegisterHandler("sbtConfirmarClick", &TfrmPadraoGrid::sbtConfirmarClick);
    RegisterHandler("sbtCancelarClick", &TfrmPadraoGrid::sbtCancelarClick);
    RegisterHandler("sbtFecharClick", &TfrmPadraoGrid::sbtFecharClick);
    RegisterHandler("dbgPadraoKeyDown", &TfrmPadraoGrid::dbgPadraoKeyDown);
    RegisterHandler("dbgPadraoKeyPress", &TfrmPadraoGrid::dbgPadraoKeyPress);
}

void TfrmPadraoGrid::BindBaseComponents() {
    panMenu = Find<TPanel>(*this, "panMenu");
    sbtIncluir = Find<TButtonFlat>(*this, "sbtIncluir");
    sbtAlterar = Find<TButtonFlat>(*this, "sbtAlterar");
    sbtExcluir = Find<TButtonFlat>(*this, "sbtExcluir");
    sbtAuxiliar = Find<TButtonFlat>(*this, "sbtAuxiliar");
    sbtVerificar = Find<TButtonFlat>(*this, "sbtVerificar");
    sbtConfirmar = Find<TButtonFlat>(*this, "sbtConfirmar");
    sbtCancelar = Find<TButtonFlat>(*this, "sbtCancelar");
    sbtAdicional = Find<TButtonFlat>(*this, "sbtAdicional");
    sbtImprimir = Find<TButtonFlat>(*this, "sbtImprimir");
    sbtAjuda = Find<TButtonFlat>(*this, "sbtAjuda");
    sbtFechar = Find<TButtonFlat>(*this, "sbtFechar");
    lblCodTela = Find<TLabel>(*this, "lblCodTela");

    mnuMenu = Find<TMainMenu>(*this, "mnuMenu");
    mnuOperacao = Find<TMenuItem>(*this, "mnuOperacao");
    mnuListagem = Find<TMenuItem>(*this, "mnuListagem");
    mnuManutencao = Find<TMenuItem>(*this, "mnuManutencao");
    mnuIncluir = Find<TMenuItem>(*this, "mnuIncluir");
    mnuAlterar = Find<TMenuItem>(*this, "mnuAlterar");
    mnuExcluir = Find<TMenuItem>(*this, "mnuExcluir");
    mnuAuxiliar = Find<TMenuItem>(*this, "mnuAuxiliar");
    mnuVerificar = Find<TMenuItem>(*this, "mnuVerificar");
    mnuConfirmar = Find<TMenuItem>(*this, "mnuConfirmar");
    mnuCancelar = Find<TMenuItem>(*this, "mnuCancelar");
    mnuAdicional = Find<TMenuItem>(*this, "mnuAdicional");

    pgcPadrao = Find<TPageControl>(*this, "pgcPadrao");
    tshPadrao = Find<TTabSheet>(*this, "tshPadrao");
    panDbgPadrao = Find<TPanel>(*this, "panDbgPadrao");
    scbFolhaDados = Find<TScrollBox>(*this, "scbFolhaDados");
    dbgPadrao = Find<TDBGrid>(*this, "dbgPadrao");
    dtsPadrao = Find<TDataSource>(*this, "dtsPadrao");

    panNavigator = Find<TPanel>(*this, "panNavigator");
    dbnPadrao = Find<TDBNavigator>(*this, "dbnPadrao");
    dbtNome = Find<TDBText>(*this, "dbtNome");

    msgPadrao = Find<TMessages>(*this, "msgPadrao");
    msgMensagensPadroes = Find<TMessages>(*this, "msgMensagensPadroes");
    psdConfigurar = Find<TPrinterSetupDialog>(*this, "psdConfigurar");
    prdImprimir = Find<TPrintDialog>(*this, "prdImprimir");
    pmnNavegar = Find<TPopupMenu>(*this, "pmnNavegar");
}

TDataSet* TfrmPadraoGrid::PadraoDataSet() const { return dtsPadrao ? dtsPadrao->DataSet() : nullptr; }

void TfrmPadraoGrid::SetButtonFromMenu(TControl* button, const TMenuItem* item) {
    if (!button || !item) throw std::invalid_argument("SetButtonFromMenu needs a button and its menu item");
    button->SetEnabled(item->Enabled());
}

void TfrmPadraoGrid::SetButtonsFromMenus() {
    SetButtonFromMenu(sbtIncluir, mnuIncluir);
    SetButtonFromMenu(sbtAlterar, mnuAlterar);
    SetButtonFromMenu(sbtExcluir, mnuExcluir);
    SetButtonFromMenu(sbtAuxiliar, mnuAuxiliar);
    SetButtonFromMenu(sbtVerificar, mnuVerificar);
    SetButtonFromMenu(sbtConfirmar, mnuConfirmar);
    SetButtonFromMenu(sbtCancelar, mnuCancelar);
    SetButtonFromMenu(sbtAdicional, mnuAdicional);
}

TField* TfrmPadraoGrid::FirstInsertOnlyField(const TDataSet& set) {
    for (TField* f : set.Fields())
        if (f->Tag() % 2 != 0) return f;
    return nullptr;
}

void TfrmPadraoGrid::FormCreate(TObject*) {
    // The base's own rule: a derived rule of the same name may rely on parts
    // of the screen that its own creation step has not prepared yet.
    TfrmPadraoGrid::dtsPadraoStateChange(dtsPadrao);
    SetButtonsFromMenus();
}

void TfrmPadraoGrid::FormClose(TObject*, TCloseAction& Action) { Action = caFree; }

void TfrmPadraoGrid::FormCloseQuery(TObject*, bool& CanClose) {
    TDataSet* set = OpenRowDataSet();
    if (!set || !Editing(set->State())) return;
    switch (msgMensagensPadroes->ShowMsg("Salva", mtConfirmation, {mbYes, mbNo, mbCancel}, 0, mbYes)) {
    case mrYes:
        // The confirm command's own steps: what is typed in the cell counts.
        RefreshGrid(*this);
        set->Post();
        CanClose = !Editing(set->State());
        break;
    case mrNo:
        set->Cancel();
        break;
    default:
        CanClose = false;
        break;
    }
}

TDataSet* TfrmPadraoGrid::OpenRowDataSet() const {
    TDataSet* set = PadraoDataSet();
    return set && Editing(set->State()) ? set : nullptr;
}

std::string TfrmPadraoGrid::DeleteSubject(const TDataSet&) const { return {}; }

bool TfrmPadraoGrid::ConfirmaExclusao(const TDataSet& set) const {
    return MessageDlg(QuestionAbout(msgMensagensPadroes->Msg("Excl"), DeleteSubject(set)), mtConfirmation,
                      {mbYes, mbNo}, 0, mbNo) == mrYes;
}

bool TfrmPadraoGrid::ConfirmaCancelamento() const {
    return msgMensagensPadroes->ShowMsg("Canc", mtConfirmation, {mbYes, mbNo}, 0, mbNo) == mrYes;
}

void TfrmPadraoGrid::dtsPadraoStateChange(TObject*) {
    if (!mnuIncluir) return;  // a state change while the resource is still being loaded
    const TDataSet* set = PadraoDataSet();
    const TDataSetState state = set ? set->State() : dsInactive;
    const bool browse = state == dsBrowse;
    const bool rows = browse && !set->IsEmpty();
    const bool editing = Editing(state);

    mnuIncluir->SetEnabled(browse);
    mnuExcluir->SetEnabled(rows);
    mnuVerificar->SetEnabled(rows);
    mnuConfirmar->SetEnabled(editing);
    mnuCancelar->SetEnabled(editing);
    SetButtonFromMenu(sbtIncluir, mnuIncluir);
    SetButtonFromMenu(sbtExcluir, mnuExcluir);
    SetButtonFromMenu(sbtVerificar, mnuVerificar);
    SetButtonFromMenu(sbtConfirmar, mnuConfirmar);
    SetButtonFromMenu(sbtCancelar, mnuCancelar);
    dbnPadrao->SetEnabled(browse);
}

void TfrmPadraoGrid::sbtIncluirClick(TObject*) {
    TDataSet* set = PadraoDataSet();
    if (!set || set->State() != dsBrowse) return;
    if (TField* f = FirstInsertOnlyField(*set)) f->FocusControl();
    set->Insert();
}

void TfrmPadraoGrid::sbtAlterarClick(TObject*) {
    TDataSet* set = PadraoDataSet();
    if (!set || set->State() != dsBrowse || set->IsEmpty()) return;
    set->Edit();
}

void TfrmPadraoGrid::sbtExcluirClick(TObject*) {
    TDataSet* set = PadraoDataSet();
    if (!set || set->State() != dsBrowse || set->IsEmpty()) return;
    if (!ConfirmaExclusao(*set)) return;
    set->Delete();
    // A delete leaves the set in browse state, so no state change tells the
    // rule that the list may now be empty.
    dtsPadraoStateChange(dtsPadrao);
}

void TfrmPadraoGrid::sbtVerificarClick(TObject*) {
    TDataSet* set = PadraoDataSet();
    if (!set || set->State() != dsBrowse) return;
    set->Refresh();
}

void TfrmPadraoGrid::sbtConfirmarClick(TObject*) {
    RefreshGrid(*this);
    TDataSet* set = PadraoDataSet();
    if (set && Editing(set->State())) set->Post();
}

void TfrmPadraoGrid::sbtCancelarClick(TObject*) {
    TDataSet* set = PadraoDataSet();
    if (!set || !Editing(set->State())) return;
    if (!ConfirmaCancelamento()) return;
    set->Cancel();
}

void TfrmPadraoGrid::sbtFecharClick(TObject*) { Close(); }

void TfrmPadraoGrid::dbgPadraoKeyDown(TObject*, WORD& Key, TShiftState Shift) {
    if (Key == VK_INSERT && Shift.Empty()) {
        Key = 0;
        if (mnuIncluir->Enabled()) mnuIncluir->Click();
    } else if (Key == VK_DELETE && Shift == TShiftState(ssCtrl)) {
        Key = 0;
        if (mnuExcluir->Enabled()) mnuExcluir->Click();
    }
}

void TfrmPadraoGrid::dbgPadraoKeyPress(TObject*, char32_t& Key) {
    if (!Printable(Key)) return;
    const TField* f = dbgPadrao->SelectedField();
    if (f && f->Tag() % 2 != 0 && dtsPadrao->State() != dsInsert) Key = U'\0';
}

}  // namespace hlv
