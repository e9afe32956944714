// Creation of the screen and its start-up: handler registration, the
// resource (data sets, component tree, catalogue, pictures), the binding of
// the component pointers, FormCreate, and the connection's BeforeConnect.
#include "screen/Cli_hlv30512.h"

#include <cstdio>
#include <map>
#include <stdexcept>

#include <nlohmann/json.hpp>

#include "platform/data/ClientDataSet.h"
#include "platform/data/DataSource.h"
#include "platform/data/Field.h"
#include "platform/hostlib/Busy.h"
#include "platform/hostlib/Config.h"
#include "platform/hostlib/HostButtons.h"
#include "platform/hostlib/Messages.h"
#include "platform/hostlib/PadraoGrid.h"
#include "platform/net/NetConnection.h"
#include "platform/ui/Ui.h"
#include "screen/ADOIBQuery.h"
#include "screen/DataSetResource.h"
#include "screen/Pixmap.h"
#include "screen/ScreenResource.h"

using namespace hlv;

namespace {

// The component of that name in the form, of type T; a missing or mistyped
// component is a fault of the resource, named here.
template <class T>
T* Bind(TForm& form, const char* name) {
    TComponent* c = form.FindComponent(name);
    if (!c) throw std::logic_error(std::string("frmReceitaBruta: the resource has no component '") + name + "'");
    T* t = dynamic_cast<T*>(c);
    if (!t) throw std::logic_error(std::string("frmReceitaBruta: component '") + name + "' is of another class");
    return t;
}

TField* BindField(TClientDataSet* cds, const char* fieldName) {
    TField* f = cds->FindField(fieldName);
    if (!f)
        throw std::logic_error("frmReceitaBruta: data set " + cds->Name() + " has no field '" + fieldName + "'");
    return f;
}

// Pictures are kept as pixel maps; the component resource names them as
// {"Pixmap": "pictures/x.pixmap"}, which becomes the loader's own bitmap form.
void ExpandPixmaps(TResourceJson& node) {
    if (node.is_object()) {
        if (node.size() == 1 && node.contains("Pixmap") && node["Pixmap"].is_string()) {
            TBitmap b = hlv30512::ParsePixmap(hlv30512::ResourceText(node["Pixmap"].get<std::string>()));
            TResourceJson palette = TResourceJson::object();
            std::vector<std::string> rows(static_cast<std::size_t>(b.Height()));
            std::map<TColor, char> keys;
            const std::string symbols =
                "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789.#+*-=%@$&";
            for (int y = 0; y < b.Height(); ++y)
                for (int x = 0; x < b.Width(); ++x) {
                    TColor c = b.Pixel(x, y);
                    auto it = keys.find(c);
                    if (it == keys.end()) {
                        if (keys.size() >= symbols.size()) throw std::invalid_argument("pixel map with too many colours");
                        char k = symbols[keys.size()];
                        it = keys.emplace(c, k).first;
                        char hex[8];
                        std::snprintf(hex, sizeof hex, "#%02X%02X%02X", GetRValue(c), GetGValue(c), GetBValue(c));
                        palette[std::string(1, k)] = hex;
                    }
                    rows[static_cast<std::size_t>(y)] += it->second;
                }
            node = TResourceJson{{"Width", b.Width()}, {"Height", b.Height()}, {"Palette", palette}, {"Rows", rows}};
            return;
        }
        for (auto& [key, value] : node.items()) ExpandPixmaps(value);
    } else if (node.is_array()) {
        for (auto& item : node) ExpandPixmaps(item);
    }
}

// Every class the screen's resource names is registered by the platform
// libraries, which outlive the module.
void RegisterScreenClasses() { RegisterHostLibClasses(); }

}  // namespace

// The screen's classes are registered before the base screen loads its own
// resource, so that both resources are read by the same setters.
TfrmReceitaBruta::TfrmReceitaBruta(TComponent* Owner)
    : TfrmPadraoGrid((RegisterScreenClasses(), Owner), "frmReceitaBruta") {
    RegisterHandlers();
    LoadScreenResource();
    BindComponents();
}

TfrmReceitaBruta::~TfrmReceitaBruta() = default;

// ---------------------------------------------------------------- creation

void TfrmReceitaBruta::RegisterHandlers() {
    using F = TfrmReceitaBruta;
    // Shell
    RegisterHandler("FormCreate", &F::FormCreate);
    RegisterHandler("FormActivate", &F::FormActivate);
    RegisterHandler("netReceitaBrutaBeforeConnect", &F::netReceitaBrutaBeforeConnect);
    // Header
    RegisterHandler("medEmpresaExit", &F::medEmpresaExit);
    RegisterHandler("medEmpresaChange", &F::medEmpresaChange);
    RegisterHandler("sbtEmpresaBeforePesq", &F::sbtEmpresaBeforePesq);
    RegisterHandler("sbtEmpresaAfterPesq", &F::sbtEmpresaAfterPesq);
    RegisterHandler("panEmpresaEnter", &F::panEmpresaEnter);
    RegisterHandler("panEmpresaExit", &F::panEmpresaExit);
    RegisterHandler("medTabelaSNExit", &F::medTabelaSNExit);
    RegisterHandler("medTabelaSNChange", &F::medTabelaSNChange);
    RegisterHandler("btnTabelaSNBeforePesq", &F::btnTabelaSNBeforePesq);
    RegisterHandler("btnTabelaSNAfterPesq", &F::btnTabelaSNAfterPesq);
    // Operation types
    RegisterHandler("cdsCompoeRecIDENTRSAIDOPGetText", &F::cdsCompoeRecIDENTRSAIDOPGetText);
    RegisterHandler("cdsDeduzRecIDENTRSAIDOPGetText", &F::cdsDeduzRecIDENTRSAIDOPGetText);
    RegisterHandler("cdsTipoOperIDENTRSAIDOPGetText", &F::cdsTipoOperIDENTRSAIDOPGetText);
    RegisterHandler("dbgPadraoEditButtonClick", &F::dbgPadraoEditButtonClick);
    RegisterHandler("dbgDeduzRecEditButtonClick", &F::dbgDeduzRecEditButtonClick);
    RegisterHandler("dbgPadraoKeyPress", &F::dbgPadraoKeyPress);
    RegisterHandler("dbgPadraoKeyDown", &F::dbgPadraoKeyDown);
    RegisterHandler("dbgPadraoExit", &F::dbgPadraoExit);
    RegisterHandler("dbgDeduzRecExit", &F::dbgDeduzRecExit);
    RegisterHandler("dbgPadraoColExit", &F::dbgPadraoColExit);
    RegisterHandler("dbgDeduzRecColExit", &F::dbgDeduzRecColExit);
    RegisterHandler("cdsCompoeRecBeforePost", &F::cdsCompoeRecBeforePost);
    RegisterHandler("cdsDeduzRecBeforePost", &F::cdsDeduzRecBeforePost);
    RegisterHandler("cdsCompoeRecAfterPost", &F::cdsCompoeRecAfterPost);
    RegisterHandler("cdsDeduzRecAfterPost", &F::cdsDeduzRecAfterPost);
    RegisterHandler("cdsCompoeRecBeforeEdit", &F::cdsCompoeRecBeforeEdit);
    RegisterHandler("cdsDeduzRecBeforeEdit", &F::cdsDeduzRecBeforeEdit);
    // Command state
    RegisterHandler("dtsPadraoStateChange", &F::dtsPadraoStateChange);
    RegisterHandler("dtsDeduzRecStateChange", &F::dtsDeduzRecStateChange);
    RegisterHandler("dtsReceitaBrutaStateChange", &F::dtsReceitaBrutaStateChange);
    RegisterHandler("pgcPadraoChange", &F::pgcPadraoChange);
    RegisterHandler("mnuTipoOperClick", &F::mnuTipoOperClick);
    RegisterHandler("mnuRecBrutaClick", &F::mnuRecBrutaClick);
    RegisterHandler("dbgPadraoEnter", &F::dbgPadraoEnter);
    RegisterHandler("dbgDeduzRecEnter", &F::dbgDeduzRecEnter);
    RegisterHandler("dbgReceitaBrutaEnter", &F::dbgReceitaBrutaEnter);
    RegisterHandler("cdsCompoeRecAfterCancel", &F::cdsCompoeRecAfterCancel);
    RegisterHandler("cdsDeduzRecAfterCancel", &F::cdsDeduzRecAfterCancel);
    RegisterHandler("cdsReceitaBrutaAfterCancel", &F::cdsReceitaBrutaAfterCancel);
    RegisterHandler("cdsReceitaBrutaAfterScroll", &F::cdsReceitaBrutaAfterScroll);
    // Toolbar
    RegisterHandler("sbtIncluirClick", &F::sbtIncluirClick);
    RegisterHandler("sbtAlterarClick", &F::sbtAlterarClick);
    RegisterHandler("sbtExcluirClick", &F::sbtExcluirClick);
    RegisterHandler("sbtCancelarClick", &F::sbtCancelarClick);
    RegisterHandler("sbtConfirmarClick", &F::sbtConfirmarClick);
    RegisterHandler("sbtVerificarClick", &F::sbtVerificarClick);
    // Months
    RegisterHandler("panAnoEnter", &F::panAnoEnter);
    RegisterHandler("panAnoExit", &F::panAnoExit);
    RegisterHandler("cdsReceitaBrutaDTREFRECEITABRGetText", &F::cdsReceitaBrutaDTREFRECEITABRGetText);
    RegisterHandler("cdsReceitaBrutaDTREFRECEITABRSetText", &F::cdsReceitaBrutaDTREFRECEITABRSetText);
    RegisterHandler("dbgReceitaBrutaEditButtonClick", &F::dbgReceitaBrutaEditButtonClick);
    RegisterHandler("cdsReceitaBrutaNewRecord", &F::cdsReceitaBrutaNewRecord);
    RegisterHandler("cdsReceitaBrutaVRSALDOCOMPOEValidate", &F::cdsReceitaBrutaVRSALDOCOMPOEValidate);
    RegisterHandler("cdsReceitaBrutaVRSALDODEDUZValidate", &F::cdsReceitaBrutaVRSALDODEDUZValidate);
    RegisterHandler("dbgReceitaBrutaColEnter", &F::dbgReceitaBrutaColEnter);
    RegisterHandler("dbgReceitaBrutaColExit", &F::dbgReceitaBrutaColExit);
    RegisterHandler("dbgReceitaBrutaKeyDown", &F::dbgReceitaBrutaKeyDown);
    RegisterHandler("dbgReceitaBrutaKeyPress", &F::dbgReceitaBrutaKeyPress);
    RegisterHandler("dbgReceitaBrutaExit", &F::dbgReceitaBrutaExit);
    // Month guards
    RegisterHandler("cdsReceitaBrutaBeforeEdit", &F::cdsReceitaBrutaBeforeEdit);
    RegisterHandler("cdsReceitaBrutaBeforePost", &F::cdsReceitaBrutaBeforePost);
    RegisterHandler("cdsReceitaBrutaBeforeDelete", &F::cdsReceitaBrutaBeforeDelete);
    // Calculation and blocking
    RegisterHandler("cdsReceitaBrutaAfterPost", &F::cdsReceitaBrutaAfterPost);
    RegisterHandler("cdsReceitaBrutaAfterDelete", &F::cdsReceitaBrutaAfterDelete);
    RegisterHandler("sbtCalcReceitaClick", &F::sbtCalcReceitaClick);
    RegisterHandler("sbtBlockReceitaClick", &F::sbtBlockReceitaClick);
    // Status column
    RegisterHandler("dbgReceitaBrutaDrawColumnCell", &F::dbgReceitaBrutaDrawColumnCell);
    RegisterHandler("dbgReceitaBrutaGetCellHint", &F::dbgReceitaBrutaGetCellHint);
}

void TfrmReceitaBruta::LoadScreenResource() {
    hlv30512::LoadDataSetResource(*this, hlv30512::ResourceText("datasets.json"));

    TResourceJson tree = TResourceJson::parse(hlv30512::ResourceText("frmReceitaBruta.json"));
    ExpandPixmaps(tree);
    LoadFormResource(*this, tree);

    msgPadrao->LoadFromText(hlv30512::ResourceText("msgPadrao.txt"));
}

void TfrmReceitaBruta::BindComponents() {
    auto& f = *this;

    sbtCalcReceita = Bind<TButtonFlat>(f, "sbtCalcReceita");
    sbtBlockReceita = Bind<TButtonFlat>(f, "sbtBlockReceita");

    panEmpresa = Bind<TPanel>(f, "panEmpresa");
    lblEmpresa = Bind<TLabel>(f, "lblEmpresa");
    medEmpresa = Bind<TMaskEdit>(f, "medEmpresa");
    sbtEmpresa = Bind<TBtnPesquisa>(f, "sbtEmpresa");
    edtNMEmpresa = Bind<TEdit>(f, "edtNMEmpresa");
    imgBloqueado = Bind<TImage>(f, "imgBloqueado");
    imgCalculado = Bind<TImage>(f, "imgCalculado");
    lblTabelaSN = Bind<TLabel>(f, "lblTabelaSN");
    medTabelaSN = Bind<TMaskEdit>(f, "medTabelaSN");
    btnTabelaSN = Bind<TBtnPesquisa>(f, "btnTabelaSN");
    edtNmTabelaSN = Bind<TEdit>(f, "edtNmTabelaSN");

    panCompoe = Bind<TPanel>(f, "panCompoe");
    lblCompoe = Bind<TLabel>(f, "lblCompoe");
    panDeduz = Bind<TPanel>(f, "panDeduz");
    lblDeduz = Bind<TLabel>(f, "lblDeduz");
    panDeduzRec = Bind<TPanel>(f, "panDeduzRec");
    scbDeduzRec = Bind<TScrollBox>(f, "scbDeduzRec");
    dbgDeduzRec = Bind<TDBGrid>(f, "dbgDeduzRec");
    tshReceita = Bind<TTabSheet>(f, "tshReceita");
    panAno = Bind<TPanel>(f, "panAno");
    lblAno = Bind<TLabel>(f, "lblAno");
    spinAno = Bind<TSpinEdit>(f, "spinAno");
    panMes = Bind<TPanel>(f, "panMes");
    scbMes = Bind<TScrollBox>(f, "scbMes");
    dbgReceitaBruta = Bind<TDBGrid>(f, "dbgReceitaBruta");

    mnuTipoOper = Bind<TMenuItem>(f, "mnuTipoOper");
    mnuRecBruta = Bind<TMenuItem>(f, "mnuRecBruta");
    mnuLinha1 = Bind<TMenuItem>(f, "mnuLinha1");
    mnuLinha4 = Bind<TMenuItem>(f, "mnuLinha4");
    mnuCalc = Bind<TMenuItem>(f, "mnuCalc");
    mnuBloqueio = Bind<TMenuItem>(f, "mnuBloqueio");

    netReceitaBruta = Bind<TNetConnection>(f, "netReceitaBruta");
    qryTipoOper = Bind<TADOIBQuery>(f, "qryTipoOper");

    cdsCompoeRec = Bind<TClientDataSet>(f, "cdsCompoeRec");
    cdsDeduzRec = Bind<TClientDataSet>(f, "cdsDeduzRec");
    cdsReceitaBruta = Bind<TClientDataSet>(f, "cdsReceitaBruta");
    cdsEmpresa = Bind<TClientDataSet>(f, "cdsEmpresa");
    cdsTabelaSN = Bind<TClientDataSet>(f, "cdsTabelaSN");
    cdsTipoOper = Bind<TClientDataSet>(f, "cdsTipoOper");
    cdsVdReceita = Bind<TClientDataSet>(f, "cdsVdReceita");
    cdsReceitaAnterior = Bind<TClientDataSet>(f, "cdsReceitaAnterior");
    cdsNotasLanc = Bind<TClientDataSet>(f, "cdsNotasLanc");
    cdsPesqMes = Bind<TClientDataSet>(f, "cdsPesqMes");

    dtsDeduzRec = Bind<TDataSource>(f, "dtsDeduzRec");
    dtsReceitaBruta = Bind<TDataSource>(f, "dtsReceitaBruta");
    dtsEmpresa = Bind<TDataSource>(f, "dtsEmpresa");
    dtsTabelaSN = Bind<TDataSource>(f, "dtsTabelaSN");
    dtsTipoOper = Bind<TDataSource>(f, "dtsTipoOper");
    dtsPesqMes = Bind<TDataSource>(f, "dtsPesqMes");

    cdsCompoeRecCDTIPOOPER = BindField(cdsCompoeRec, "CDTIPOOPER");
    cdsCompoeRecNMTIPOOPER = BindField(cdsCompoeRec, "NMTIPOOPER");
    cdsCompoeRecIDENTRSAIDOP = BindField(cdsCompoeRec, "IDENTRSAIDOP");
    cdsCompoeRecIDTIPOOPERREC = BindField(cdsCompoeRec, "IDTIPOOPERREC");
    cdsCompoeRecCDSIMPLESNACIONAL = BindField(cdsCompoeRec, "CDSIMPLESNACIONAL");
    cdsDeduzRecCDTIPOOPER = BindField(cdsDeduzRec, "CDTIPOOPER");
    cdsDeduzRecNMTIPOOPER = BindField(cdsDeduzRec, "NMTIPOOPER");
    cdsDeduzRecIDENTRSAIDOP = BindField(cdsDeduzRec, "IDENTRSAIDOP");
    cdsDeduzRecIDTIPOOPERREC = BindField(cdsDeduzRec, "IDTIPOOPERREC");
    cdsDeduzRecCDSIMPLESNACIONAL = BindField(cdsDeduzRec, "CDSIMPLESNACIONAL");
    cdsReceitaBrutaDTREFRECEITABR = BindField(cdsReceitaBruta, "DTREFRECEITABR");
    cdsReceitaBrutaIDSTATUSMES = BindField(cdsReceitaBruta, "IDSTATUSMES");
    cdsReceitaBrutaVRRECEITABR = BindField(cdsReceitaBruta, "VRRECEITABR");
    cdsReceitaBrutaCDEMPRESA = BindField(cdsReceitaBruta, "CDEMPRESA");
    cdsReceitaBrutaVRSALDOCOMPOE = BindField(cdsReceitaBruta, "VRSALDOCOMPOE");
    cdsReceitaBrutaVRSALDODEDUZ = BindField(cdsReceitaBruta, "VRSALDODEDUZ");
    cdsReceitaBrutaVRSALDONEGMES = BindField(cdsReceitaBruta, "VRSALDONEGMES");
    cdsReceitaBrutaIDINFMANUAL = BindField(cdsReceitaBruta, "IDINFMANUAL");
    cdsReceitaBrutaCDSIMPLESNACIONAL = BindField(cdsReceitaBruta, "CDSIMPLESNACIONAL");
    cdsPesqMesCDMES = BindField(cdsPesqMes, "CDMES");
    cdsPesqMesMES = BindField(cdsPesqMes, "MES");
}

// ---------------------------------------------------------------- start-up

void TfrmReceitaBruta::FormCreate(TObject* Sender) {
    TfrmPadraoGrid::FormCreate(Sender);

    // The connection: Host and Port come from BeforeConnect.
    {
        TBusyScope busy(TBusyKind::Connecting);
        netReceitaBruta->SetConnected(true);
    }

    // Fields that can be typed only while their row is inserted.
    cdsCompoeRecCDTIPOOPER->SetTag(1);
    cdsDeduzRecCDTIPOOPER->SetTag(1);
    cdsReceitaBrutaDTREFRECEITABR->SetTag(1);
    cdsReceitaBrutaVRRECEITABR->SetTag(1);
    cdsReceitaBrutaIDSTATUSMES->SetTag(1);

    PreenchePickList();
    spinAno->SetText(Now().Format("yyyy"));
    vrSaldoNegAnterior = 0;

    pgcPadrao->SetActivePage(tshPadrao);
    pgcPadraoChange(pgcPadrao);

    boRecarregaAno = false;
    boRecarregaTipoOper = false;
}

void TfrmReceitaBruta::FormActivate(TObject*) {}

void TfrmReceitaBruta::netReceitaBrutaBeforeConnect(TObject*) {
    netReceitaBruta->SetHost(WebURL());
    netReceitaBruta->SetPort(WebPort());
    netReceitaBruta->SetTls(WebTls());
}
