#pragma once
// TfrmPadraoGrid: the host's base screen for maintaining a list in a grid.
// An MDI child form with a toolbar of command buttons paired with menu
// items, a page control whose first page holds the grid dbgPadrao on the
// data source dtsPadrao, a navigator band, the screen-code label and two
// message catalogues. Its components come from the base resource
// (platform/hostlib/resource/frmPadraoGrid.json), built by the constructor.
//
// A derived screen loads its own resource over this one (components marked
// "Inherited" are the base's) and replaces any handler by overriding the
// virtual method of the same name; it may call the base's version. Buttons
// and their menu items are wired to the same handler names, so a menu item
// always runs its button's command.
//
// Commands on the set of dtsPadrao (docs/hostlib.md):
//   insert  (browse)             focus the first field whose Tag is odd, Insert
//   delete  (browse, with rows)  ask "Excl" naming the row (default No); Yes: Delete
//   edit    (browse, with rows)  Edit
//   refresh (browse)             Refresh
//   confirm                      RefreshGrid, then Post in edit or insert state
//   cancel  (edit or insert)     ask "Canc" (default No); Yes: Cancel
//   close                        Close (the form is released; its owner sees
//                                the destruction through its destroy listeners);
//                                a row still open asks "Salva" first (FormCloseQuery)

#include <string>
#include <vector>

#include "platform/ui/Form.h"
#include "platform/hostlib/Export.h"

namespace hlv {

class TButtonFlat;
class TControl;
class TDataSet;
class TDataSource;
class TDBGrid;
class TDBNavigator;
class TDBText;
class TField;
class TLabel;
class TMainMenu;
class TMenuItem;
class TMessages;
class TPageControl;
class TPanel;
class TPopupMenu;
class TScrollBox;
class TTabSheet;

// Inert stand-ins for the printing dialogs the base screen carries: no host
// prints, so they hold nothing and show nothing.
class HLV_HOSTLIB_API TPrinterSetupDialog : public TComponent {
public:
    using TComponent::TComponent;
};
class HLV_HOSTLIB_API TPrintDialog : public TComponent {
public:
    using TComponent::TComponent;
};

class HLV_HOSTLIB_API TfrmPadraoGrid : public TForm {
public:
    // Builds the base components from the base resource and registers the
    // base handlers. FormCreate is not run here: whoever creates the screen
    // runs it (DoCreate) once the screen is complete.
    explicit TfrmPadraoGrid(TComponent* owner, std::string name = "frmPadraoGrid");
    ~TfrmPadraoGrid() override;

    // ---- components (named as in the resource)
    TPanel* panMenu = nullptr;
    TButtonFlat* sbtIncluir = nullptr;
    TButtonFlat* sbtAlterar = nullptr;
    TButtonFlat* sbtExcluir = nullptr;
    TButtonFlat* sbtAuxiliar = nullptr;
    TButtonFlat* sbtVerificar = nullptr;
    TButtonFlat* sbtConfirmar = nullptr;
    TButtonFlat* sbtCancelar = nullptr;
    TButtonFlat* sbtAdicional = nullptr;
    TButtonFlat* sbtImprimir = nullptr;
    TButtonFlat* sbtAjuda = nullptr;
    TButtonFlat* sbtFechar = nullptr;
    TLabel* lblCodTela = nullptr;

    TMainMenu* mnuMenu = nullptr;
    TMenuItem* mnuOperacao = nullptr;
    TMenuItem* mnuListagem = nullptr;
    TMenuItem* mnuManutencao = nullptr;
    TMenuItem* mnuIncluir = nullptr;
    TMenuItem* mnuAlterar = nullptr;
    TMenuItem* mnuExcluir = nullptr;
    TMenuItem* mnuAuxiliar = nullptr;
    TMenuItem* mnuVerificar = nullptr;
    TMenuItem* mnuConfirmar = nullptr;
    TMenuItem* mnuCancelar = nullptr;
    TMenuItem* mnuAdicional = nullptr;

    TPageControl* pgcPadrao = nullptr;
    TTabSheet* tshPadrao = nullptr;
    TPanel* panDbgPadrao = nullptr;
    TScrollBox* scbFolhaDados = nullptr;
    TDBGrid* dbgPadrao = nullptr;
    TDataSource* dtsPadrao = nullptr;

    TPanel* panNavigator = nullptr;
    TDBNavigator* dbnPadrao = nullptr;
    TDBText* dbtNome = nullptr;

    TMessages* msgPadrao = nullptr;            // the screen's own catalogue (empty in the base)
    TMessages* msgMensagensPadroes = nullptr;  // the base's standard messages: "Excl", "Canc", "Salva"
    TPrinterSetupDialog* psdConfigurar = nullptr;
    TPrintDialog* prdImprimir = nullptr;
    TPopupMenu* pmnNavegar = nullptr;

    // ---- handlers (wired by name in the base resource)
    // Sets the pairs for the state of dtsPadrao, then syncs every button.
    virtual void FormCreate(TObject* Sender);
    virtual void FormClose(TObject* Sender, TCloseAction& Action);
    // Closing while a row is being inserted or edited (OpenRowDataSet) asks
    // "Salva" with Sim / Não / Cancelar, so nothing typed is dropped without
    // a word: Sim posts the row as the confirm command does (its guards and
    // saving run; a refused post raises and the screen stays open), Não
    // cancels the row, Cancelar keeps the screen open with the row as it was.
    virtual void FormCloseQuery(TObject* Sender, bool& CanClose);
    // The base rule for the pairs it manages (docs/hostlib.md), from the state
    // of dtsPadrao whatever the Sender:
    //   mnuIncluir  browse            mnuExcluir, mnuVerificar  browse with rows
    //   mnuConfirmar, mnuCancelar  edit or insert    navigator  browse
    // then sbtIncluir, sbtExcluir, sbtVerificar, sbtConfirmar, sbtCancelar take
    // their items' state. The other pairs are the derived screen's.
    virtual void dtsPadraoStateChange(TObject* Sender);
    virtual void sbtIncluirClick(TObject* Sender);
    virtual void sbtAlterarClick(TObject* Sender);
    virtual void sbtExcluirClick(TObject* Sender);
    virtual void sbtVerificarClick(TObject* Sender);
    virtual void sbtConfirmarClick(TObject* Sender);
    virtual void sbtCancelarClick(TObject* Sender);
    virtual void sbtFecharClick(TObject* Sender);
    // Keys of dbgPadrao: Insert runs the insert command and Ctrl+Delete the
    // delete command, each only while its menu item is enabled (so the keys
    // obey the same rule as the toolbar); the grid's own handling of those
    // keys is suppressed.
    virtual void dbgPadraoKeyDown(TObject* Sender, WORD& Key, TShiftState Shift);
    // A character typed into a field whose Tag is odd is dropped unless the
    // row is being inserted (such fields are typed only on a new row).
    virtual void dbgPadraoKeyPress(TObject* Sender, char32_t& Key);

    // ---- helpers for derived screens
    // The button takes the enabled state of its menu item.
    static void SetButtonFromMenu(TControl* button, const TMenuItem* item);
    // Every command button of the base takes its menu item's state.
    void SetButtonsFromMenus();
    // The first field of the set, in field order, whose Tag is odd; null when none.
    static TField* FirstInsertOnlyField(const TDataSet& set);

protected:
    // The set of dtsPadrao, or null.
    TDataSet* PadraoDataSet() const;
    // The set whose row is being inserted or edited, that closing must not
    // drop; null when none. The base: the set of dtsPadrao. A screen with
    // more lists names the one open.
    virtual TDataSet* OpenRowDataSet() const;
    // What the delete question names for the current row of set (a screen
    // gives "do mês 03/2024"); empty, as in the base, asks the plain "Excl".
    virtual std::string DeleteSubject(const TDataSet& set) const;
    // The delete question ("Excl" naming the current row of set), with No
    // as its default button; true for Yes.
    bool ConfirmaExclusao(const TDataSet& set) const;
    // The cancel question ("Canc"), with No as its default button: a
    // cancel drops what was typed. True for Yes.
    bool ConfirmaCancelamento() const;

private:
    void RegisterBaseHandlers();
    void BindBaseComponents();
};

// Registers the host library's component classes (TButtonFlat, TBtnPesquisa,
// TMessages, the inert dialogs) and their resource properties with the
// control model's class registry; safe to call more than once. The base
// screen calls it before loading its resource.
HLV_HOSTLIB_API void RegisterHostLibClasses();

// The base screen's resource text (JSON, docs/resource-format.md).
HLV_HOSTLIB_API const std::string& PadraoGridResource();

}  // namespace hlv
