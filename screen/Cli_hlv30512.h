#pragma once
// TfrmReceitaBruta: the screen "Cálculo Receita Bruta (Simples Nacional)"
// (screen code HLV30512). One class; its handlers live in one source file per
// concern, as grouped below:
//   Shell.cpp          creation, resource loading, start-up, connection
//   Header.cpp         company and Simples Nacional table selection
//   OperationTypes.cpp operation-type lists, checks and saving
//   CommandState.cpp   state rules, page change, menu page switches, grid enter rules
//   Toolbar.cpp        toolbar commands
//   Months.cpp         year loading, month text and pick list, month entry rules
//   MonthGuards.cpp    edit, post and delete guards of the months
//   Calculation.cpp    saving months, recalculation, calculation and block commands
//   StatusColumn.cpp   status cell drawing
//
// Components and data sets are built from the screen resource
// (screen/resource/) and bound to the pointers below by name; the pointers
// carry the component names exactly. Handlers are wired by name from the
// resource.

#include <string>

#include "platform/data/Value.h"
#include "platform/data/Packet.h"
#include "platform/ui/Types.h"
#include "platform/ui/Form.h"
#include "platform/ui/DBGrid.h"
#include "platform/hostlib/PadraoGrid.h"

namespace hlv {
class TComponent;
class TControl;
class TWinControl;
class TPanel;
class TScrollBox;
class TLabel;
class TEdit;
class TMaskEdit;
class TSpinEdit;
class TImage;
class TPageControl;
class TTabSheet;
class TMenuItem;
class TMainMenu;
class TPopupMenu;
class TDBText;
class TDBNavigator;
class TDataSet;
class TClientDataSet;
class TDataSource;
class TField;
class TNetConnection;
class TMessages;
class TBtnPesquisa;
class TButtonFlat;
}  // namespace hlv

class TADOIBQuery;
struct ScreenTestAccess;

class TfrmReceitaBruta : public hlv::TfrmPadraoGrid {
public:
    // Builds the components from the resource, binds the pointers below and
    // registers every handler. FormCreate is not run here: the creator runs
    // it (DoCreate) once it has stored the screen where it keeps it.
    explicit TfrmReceitaBruta(hlv::TComponent* Owner);
    ~TfrmReceitaBruta() override;

    // ------------------------------------------------------------ components
    // The base screen's components (panMenu and its command buttons, the
    // command menu items, pgcPadrao with tshPadrao and dbgPadrao on
    // dtsPadrao, panNavigator with dbnPadrao and dbtNome, lblCodTela, the
    // catalogues msgPadrao and msgMensagensPadroes) are TfrmPadraoGrid's.

    // Toolbar command pairs (base) and the two buttons of this screen.
    hlv::TButtonFlat* sbtCalcReceita = nullptr;
    hlv::TButtonFlat* sbtBlockReceita = nullptr;

    // Header.
    hlv::TPanel* panEmpresa = nullptr;
    hlv::TLabel* lblEmpresa = nullptr;
    hlv::TMaskEdit* medEmpresa = nullptr;
    hlv::TBtnPesquisa* sbtEmpresa = nullptr;
    hlv::TEdit* edtNMEmpresa = nullptr;
    hlv::TImage* imgBloqueado = nullptr;
    hlv::TImage* imgCalculado = nullptr;
    hlv::TLabel* lblTabelaSN = nullptr;
    hlv::TMaskEdit* medTabelaSN = nullptr;
    hlv::TBtnPesquisa* btnTabelaSN = nullptr;
    hlv::TEdit* edtNmTabelaSN = nullptr;

    // Pages.
    hlv::TPanel* panCompoe = nullptr;
    hlv::TLabel* lblCompoe = nullptr;
    hlv::TPanel* panDeduz = nullptr;
    hlv::TLabel* lblDeduz = nullptr;
    hlv::TPanel* panDeduzRec = nullptr;
    hlv::TScrollBox* scbDeduzRec = nullptr;
    hlv::TDBGrid* dbgDeduzRec = nullptr;
    hlv::TTabSheet* tshReceita = nullptr;
    hlv::TPanel* panAno = nullptr;
    hlv::TLabel* lblAno = nullptr;
    hlv::TSpinEdit* spinAno = nullptr;
    hlv::TPanel* panMes = nullptr;
    hlv::TScrollBox* scbMes = nullptr;
    hlv::TDBGrid* dbgReceitaBruta = nullptr;

    // Menus (base: mnuMenu, mnuOperacao, mnuManutencao, mnuListagem and the
    // command items).
    hlv::TMenuItem* mnuTipoOper = nullptr;
    hlv::TMenuItem* mnuRecBruta = nullptr;
    hlv::TMenuItem* mnuLinha1 = nullptr;
    hlv::TMenuItem* mnuLinha4 = nullptr;
    hlv::TMenuItem* mnuCalc = nullptr;
    hlv::TMenuItem* mnuBloqueio = nullptr;

    // Catalogues (base) and the connection.
    hlv::TNetConnection* netReceitaBruta = nullptr;
    TADOIBQuery* qryTipoOper = nullptr;

    // ------------------------------------------------------------ data sets
    hlv::TClientDataSet* cdsCompoeRec = nullptr;
    hlv::TClientDataSet* cdsDeduzRec = nullptr;
    hlv::TClientDataSet* cdsReceitaBruta = nullptr;
    hlv::TClientDataSet* cdsEmpresa = nullptr;
    hlv::TClientDataSet* cdsTabelaSN = nullptr;
    hlv::TClientDataSet* cdsTipoOper = nullptr;
    hlv::TClientDataSet* cdsVdReceita = nullptr;
    hlv::TClientDataSet* cdsReceitaAnterior = nullptr;
    hlv::TClientDataSet* cdsNotasLanc = nullptr;
    hlv::TClientDataSet* cdsPesqMes = nullptr;

    hlv::TDataSource* dtsDeduzRec = nullptr;
    hlv::TDataSource* dtsReceitaBruta = nullptr;
    hlv::TDataSource* dtsEmpresa = nullptr;
    hlv::TDataSource* dtsTabelaSN = nullptr;
    hlv::TDataSource* dtsTipoOper = nullptr;
    hlv::TDataSource* dtsPesqMes = nullptr;

    // Declared fields (named data set + field name).
    hlv::TField* cdsCompoeRecCDTIPOOPER = nullptr;
    hlv::TField* cdsCompoeRecNMTIPOOPER = nullptr;
    hlv::TField* cdsCompoeRecIDENTRSAIDOP = nullptr;
    hlv::TField* cdsCompoeRecIDTIPOOPERREC = nullptr;
    hlv::TField* cdsCompoeRecCDSIMPLESNACIONAL = nullptr;

    hlv::TField* cdsDeduzRecCDTIPOOPER = nullptr;
    hlv::TField* cdsDeduzRecNMTIPOOPER = nullptr;
    hlv::TField* cdsDeduzRecIDENTRSAIDOP = nullptr;
    hlv::TField* cdsDeduzRecIDTIPOOPERREC = nullptr;
    hlv::TField* cdsDeduzRecCDSIMPLESNACIONAL = nullptr;

    hlv::TField* cdsReceitaBrutaDTREFRECEITABR = nullptr;
    hlv::TField* cdsReceitaBrutaIDSTATUSMES = nullptr;
    hlv::TField* cdsReceitaBrutaVRRECEITABR = nullptr;
    hlv::TField* cdsReceitaBrutaCDEMPRESA = nullptr;
    hlv::TField* cdsReceitaBrutaVRSALDOCOMPOE = nullptr;
    hlv::TField* cdsReceitaBrutaVRSALDODEDUZ = nullptr;
    hlv::TField* cdsReceitaBrutaVRSALDONEGMES = nullptr;
    hlv::TField* cdsReceitaBrutaIDINFMANUAL = nullptr;
    hlv::TField* cdsReceitaBrutaCDSIMPLESNACIONAL = nullptr;

    hlv::TField* cdsPesqMesCDMES = nullptr;
    hlv::TField* cdsPesqMesMES = nullptr;

    // ------------------------------------------------------------ Shell.cpp
    void FormCreate(hlv::TObject* Sender) override;
    void FormActivate(hlv::TObject* Sender);
    void netReceitaBrutaBeforeConnect(hlv::TObject* Sender);

    // ------------------------------------------------------------ Header.cpp
    void Vd_Empresa(bool Flag);
    void medEmpresaExit(hlv::TObject* Sender);
    void medEmpresaChange(hlv::TObject* Sender);
    void sbtEmpresaBeforePesq(hlv::TObject* Sender, bool& Value);
    void sbtEmpresaAfterPesq(hlv::TObject* Sender);
    void panEmpresaEnter(hlv::TObject* Sender);
    void panEmpresaExit(hlv::TObject* Sender);
    void Vd_TabelaSN(bool Flag);
    void medTabelaSNExit(hlv::TObject* Sender);
    void medTabelaSNChange(hlv::TObject* Sender);
    void btnTabelaSNBeforePesq(hlv::TObject* Sender, bool& Value);
    void btnTabelaSNAfterPesq(hlv::TObject* Sender);

    // ------------------------------------------------------------ OperationTypes.cpp
    // The list of kind "C" or "D" for the table in medTabelaSN.
    hlv::DataPacket GetTipoOper(char Kind);
    void cdsCompoeRecIDENTRSAIDOPGetText(hlv::TField& Sender, std::string& Text, bool DisplayText);
    void cdsDeduzRecIDENTRSAIDOPGetText(hlv::TField& Sender, std::string& Text, bool DisplayText);
    // The lookup of a new type shows the same words as the grids.
    void cdsTipoOperIDENTRSAIDOPGetText(hlv::TField& Sender, std::string& Text, bool DisplayText);
    void dbgPadraoEditButtonClick(hlv::TObject* Sender);
    void dbgDeduzRecEditButtonClick(hlv::TObject* Sender);
    void dbgPadraoKeyPress(hlv::TObject* Sender, char32_t& Key) override;
    void dbgPadraoKeyDown(hlv::TObject* Sender, hlv::WORD& Key, hlv::TShiftState Shift) override;
    void dbgPadraoExit(hlv::TObject* Sender);
    void dbgDeduzRecExit(hlv::TObject* Sender);
    void Vd_TipoOper(bool Flag, hlv::TDBGrid* Grid, const std::string& Mode);
    void dbgPadraoColExit(hlv::TObject* Sender);
    void dbgDeduzRecColExit(hlv::TObject* Sender);
    void cdsCompoeRecBeforePost(hlv::TClientDataSet& DataSet);
    void cdsDeduzRecBeforePost(hlv::TClientDataSet& DataSet);
    void cdsCompoeRecAfterPost(hlv::TClientDataSet& DataSet);
    void cdsDeduzRecAfterPost(hlv::TClientDataSet& DataSet);
    void cdsCompoeRecBeforeEdit(hlv::TClientDataSet& DataSet);
    void cdsDeduzRecBeforeEdit(hlv::TClientDataSet& DataSet);

    // ------------------------------------------------------------ CommandState.cpp
    void dtsPadraoStateChange(hlv::TObject* Sender) override;
    void dtsDeduzRecStateChange(hlv::TObject* Sender);
    void dtsReceitaBrutaStateChange(hlv::TObject* Sender);
    void pgcPadraoChange(hlv::TObject* Sender);
    void mnuTipoOperClick(hlv::TObject* Sender);
    void mnuRecBrutaClick(hlv::TObject* Sender);
    void dbgPadraoEnter(hlv::TObject* Sender);
    void dbgDeduzRecEnter(hlv::TObject* Sender);
    void dbgReceitaBrutaEnter(hlv::TObject* Sender);
    void cdsCompoeRecAfterCancel(hlv::TClientDataSet& DataSet);
    void cdsDeduzRecAfterCancel(hlv::TClientDataSet& DataSet);
    void cdsReceitaBrutaAfterCancel(hlv::TClientDataSet& DataSet);
    void cdsReceitaBrutaAfterScroll(hlv::TClientDataSet& DataSet);

    // ------------------------------------------------------------ Toolbar.cpp
    void sbtIncluirClick(hlv::TObject* Sender) override;
    void sbtAlterarClick(hlv::TObject* Sender) override;
    void sbtExcluirClick(hlv::TObject* Sender) override;
    void sbtCancelarClick(hlv::TObject* Sender) override;
    void sbtConfirmarClick(hlv::TObject* Sender) override;
    void sbtVerificarClick(hlv::TObject* Sender) override;

    // ------------------------------------------------------------ Months.cpp
    void panAnoEnter(hlv::TObject* Sender);
    void panAnoExit(hlv::TObject* Sender);
    // "1 - Janeiro" ... "12 - Dezembro" for the month of Date.
    std::string NomeMess(hlv::TDateTime Date);
    void cdsReceitaBrutaDTREFRECEITABRGetText(hlv::TField& Sender, std::string& Text, bool DisplayText);
    void cdsReceitaBrutaDTREFRECEITABRSetText(hlv::TField& Sender, const std::string& Text);
    void PreenchePickList();
    void dbgReceitaBrutaEditButtonClick(hlv::TObject* Sender);
    void cdsReceitaBrutaNewRecord(hlv::TClientDataSet& DataSet);
    void Vd_Mes(bool Required);
    void cdsReceitaBrutaVRSALDOCOMPOEValidate(hlv::TField& Sender);
    void cdsReceitaBrutaVRSALDODEDUZValidate(hlv::TField& Sender);
    void Vd_ColumnZero(int Column);
    void dbgReceitaBrutaColEnter(hlv::TObject* Sender);
    void dbgReceitaBrutaColExit(hlv::TObject* Sender);
    void dbgReceitaBrutaKeyDown(hlv::TObject* Sender, hlv::WORD& Key, hlv::TShiftState Shift);
    void dbgReceitaBrutaKeyPress(hlv::TObject* Sender, char32_t& Key);
    void dbgReceitaBrutaExit(hlv::TObject* Sender);

    // ------------------------------------------------------------ MonthGuards.cpp
    void cdsReceitaBrutaBeforeEdit(hlv::TClientDataSet& DataSet);
    void cdsReceitaBrutaBeforePost(hlv::TClientDataSet& DataSet);
    void cdsReceitaBrutaBeforeDelete(hlv::TClientDataSet& DataSet);

    // ------------------------------------------------------------ Calculation.cpp
    void cdsReceitaBrutaAfterPost(hlv::TClientDataSet& DataSet);
    void cdsReceitaBrutaAfterDelete(hlv::TClientDataSet& DataSet);
    void sbtCalcReceitaClick(hlv::TObject* Sender);
    void sbtBlockReceitaClick(hlv::TObject* Sender);

    // ------------------------------------------------------------ StatusColumn.cpp
    void dbgReceitaBrutaDrawColumnCell(hlv::TObject* Sender, const hlv::TRect& Rect, int DataCol,
                                       hlv::TColumn& Column, hlv::TGridDrawState State);
    // The tool tip of a status cell: what its picture (or blank) means.
    void dbgReceitaBrutaGetCellHint(hlv::TObject* Sender, hlv::TColumn& Column, std::string& Hint);

    // ------------------------------------------------------------ state, read-only
    double VrSaldoNegAnterior() const { return vrSaldoNegAnterior; }
    bool BoRecalcula() const { return boRecalcula; }
    bool BoRecarregaAno() const { return boRecarregaAno; }
    bool BoRecarregaTipoOper() const { return boRecarregaTipoOper; }
    hlv::TDateTime DtRefExcluida() const { return dtRefExcluida; }

protected:
    // ------------------------------------------------------------ Toolbar.cpp
    // The list with a row open: closing asks before it drops that row.
    hlv::TDataSet* OpenRowDataSet() const override;
    // "do mês 03/2024", "do tipo de operação 05 - VENDA DE MERCADORIAS".
    std::string DeleteSubject(const hlv::TDataSet& set) const override;

private:
    friend struct ScreenTestAccess;

    // ------------------------------------------------------------ Shell.cpp: creation steps
    void LoadScreenResource();
    void BindComponents();
    void RegisterHandlers();

    // ------------------------------------------------------------ OperationTypes.cpp (helpers)
    // Sends List's change log (its AfterPost and AfterDelete) behind the
    // saving animation; once the server took it, merges it and tells the
    // host's cache. A refused packet is not kept: the list is reloaded
    // (DescartaTipoOper) before the failure passes on.
    void SalvaTipoOper(hlv::TClientDataSet& List);
    // After the server refused the change packet of List: reloads List so it
    // shows what the server holds and nothing refused waits in its log for
    // the next save; when even the reload fails the list is closed and left
    // stale, to be loaded when its grid is entered.
    void DescartaTipoOper(hlv::TClientDataSet& List);

    // ------------------------------------------------------------ Months.cpp (helpers)
    // Calls Method(company, Month, table) on the application server and
    // checks the answer.
    hlv::DataPacket ChamaMes(const std::string& Method, hlv::TDateTime Month);
    // Asks Method for the current month, behind the query animation, and
    // loads the answer into Target.
    void ConsultaMes(const std::string& Method, hlv::TClientDataSet& Target);
    // Total and negative balance of the current month from its amounts and
    // the carried negative balance.
    void CalculaReceita(double Compoe, double Deduz);
    // Makes Month the current row when the year holds it, else the first row.
    void VaiParaMes(hlv::TDateTime Month);
    // Whether any of the four amounts of the current month is above zero.
    bool TemValor();
    // The negative balance in cdsReceitaAnterior; 0 when nothing is carried.
    double SaldoNegCarregado();

    // ------------------------------------------------------------ Calculation.cpp (helpers)
    // Sends the change log of the months behind the saving animation and
    // merges it once the server took it. A refused packet is not kept: the
    // year is reloaded (DescartaMeses) before the failure passes on.
    void SalvaMeses();
    // The months' twin of DescartaTipoOper.
    void DescartaMeses();
    // Before a calculation from Month that the user did not ask for as such
    // (the block command's offer): true when no later month would be
    // unblocked (GetReceitaByStat empty) or the user answered "Recalc_Mes"
    // with Yes.
    bool RecalculoConfirmado(hlv::TDateTime Month);

    // ------------------------------------------------------------ StatusColumn.cpp (helpers)
    // The year's total gross revenue as the form's status text while the
    // months are in front and loaded; no text otherwise.
    void MostraTotalAno();

    double vrSaldoNegAnterior = 0;
    bool boRecalcula = false;
    bool boRecarregaAno = false;
    bool boRecarregaTipoOper = false;
    hlv::TDateTime dtRefExcluida;
};
