// Second look at the shell, the header, the operation types, the command
// state and the toolbar: the layout properties and the wiring of every
// event by handler name, the table code given as users type it, and the
// paths that the first tests left out.
#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/data/FormatSettings.h"
#include "platform/hostlib/StrUtils.h"
#include "platform/net/RpcChannel.h"
#include "platform/ui/Application.h"
#include "platform/ui/Form.h"
#include "platform/ui/ComCtrls.h"
#include "platform/ui/DBCtrls.h"
#include "platform/ui/ExtCtrls.h"
#include "platform/ui/Mask.h"
#include "platform/ui/Menus.h"
#include "platform/ui/Spin.h"
#include "tests/screen/OperationTypesHelpers.h"

using namespace hlv;

namespace {

class ReviewLayout : public ScreenFixture {};

// The form is 555 x 638 as designed; a host's window frame leaves it a client
// area of 547 x 602, in which the bands and pages fall on the described places.
TEST_F(ReviewLayout, BandsPagesAndPanelsHaveTheirPlaces) {
    EXPECT_EQ(frm->Width(), 555);
    EXPECT_EQ(frm->Height(), 638);
    ASSERT_TRUE(Run([this] { frm->SetBounds(563, 27, 547, 602); }));

    for (TControl* band : {static_cast<TControl*>(frm->panMenu), static_cast<TControl*>(frm->panEmpresa),
                           static_cast<TControl*>(frm->pgcPadrao), static_cast<TControl*>(frm->panNavigator)}) {
        EXPECT_EQ(band->Left(), 0) << band->Name();
        EXPECT_EQ(band->Width(), 547) << band->Name();
    }
    EXPECT_EQ(frm->panMenu->Top(), 0);
    EXPECT_EQ(frm->panEmpresa->Top(), 28);
    EXPECT_EQ(frm->panEmpresa->Height(), 53);
    EXPECT_EQ(frm->pgcPadrao->Top(), 81);
    EXPECT_EQ(frm->pgcPadrao->Height(), 493);
    EXPECT_EQ(frm->panNavigator->Top(), 574);

    ASSERT_EQ(frm->pgcPadrao->PageCount(), 2);
    EXPECT_EQ(frm->pgcPadrao->Pages(0), frm->tshPadrao);
    EXPECT_EQ(frm->pgcPadrao->Pages(1), frm->tshReceita);
    EXPECT_TRUE(frm->tshPadrao->TabVisible());

    struct Band {
        TControl* control;
        TWinControl* parent;
        int top, height;
    };
    const Band bands[] = {
        {frm->panCompoe, frm->tshPadrao, 0, 25},     {frm->panDbgPadrao, frm->tshPadrao, 25, 216},
        {frm->panDeduz, frm->tshPadrao, 241, 25},    {frm->panDeduzRec, frm->tshPadrao, 266, 199},
        {frm->panAno, frm->tshReceita, 0, 30},       {frm->panMes, frm->tshReceita, 30, 435},
    };
    for (const Band& b : bands) {
        EXPECT_EQ(b.control->Parent(), b.parent) << b.control->Name();
        EXPECT_EQ(b.control->Top(), b.top) << b.control->Name();
        EXPECT_EQ(b.control->Height(), b.height) << b.control->Name();
    }
    // The grids in their scroll boxes.
    EXPECT_EQ(frm->dbgPadrao->Parent(), frm->scbFolhaDados);
    EXPECT_EQ(frm->scbFolhaDados->Parent(), frm->panDbgPadrao);
    EXPECT_EQ(frm->dbgDeduzRec->Parent(), frm->scbDeduzRec);
    EXPECT_EQ(frm->scbDeduzRec->Parent(), frm->panDeduzRec);
    EXPECT_EQ(frm->dbgReceitaBruta->Parent(), frm->scbMes);
    EXPECT_EQ(frm->scbMes->Parent(), frm->panMes);
    EXPECT_EQ(frm->lblAno->Parent(), frm->panAno);
    EXPECT_EQ(frm->spinAno->Parent(), frm->panAno);
    EXPECT_EQ(frm->lblAno->Left(), 6);
    EXPECT_EQ(frm->lblAno->Top(), 7);
    EXPECT_EQ(frm->lblCompoe->Parent(), frm->panCompoe);
    EXPECT_EQ(frm->lblDeduz->Parent(), frm->panDeduz);
    for (TControl* c : {static_cast<TControl*>(frm->lblEmpresa), static_cast<TControl*>(frm->medEmpresa),
                        static_cast<TControl*>(frm->sbtEmpresa), static_cast<TControl*>(frm->edtNMEmpresa),
                        static_cast<TControl*>(frm->imgBloqueado), static_cast<TControl*>(frm->imgCalculado),
                        static_cast<TControl*>(frm->lblTabelaSN), static_cast<TControl*>(frm->medTabelaSN),
                        static_cast<TControl*>(frm->btnTabelaSN), static_cast<TControl*>(frm->edtNmTabelaSN)})
        EXPECT_EQ(c->Parent(), frm->panEmpresa) << c->Name();
    for (TControl* c : {frm->sbtCalcReceita, frm->sbtBlockReceita}) EXPECT_EQ(c->Parent(), frm->panMenu) << c->Name();
}

TEST_F(ReviewLayout, StartStateAsDesigned) {
    TfrmReceitaBruta design(nullptr);
    EXPECT_FALSE(design.sbtCalcReceita->Enabled());
    EXPECT_FALSE(design.sbtBlockReceita->Enabled());
    EXPECT_TRUE(design.mnuTipoOper->Checked());
    EXPECT_FALSE(design.mnuRecBruta->Checked());
    EXPECT_EQ(design.spinAno->Value(), 1900);
    EXPECT_FALSE(design.mnuListagem->Enabled());
    EXPECT_FALSE(design.sbtImprimir->Enabled());
    EXPECT_EQ(design.pgcPadrao->ActivePage(), design.tshPadrao);
}

// ---------------------------------------------------------------- module entry

class ReviewEntry : public ScreenFixture {
protected:
    ReviewEntry() { createOnSetUp = false; }
};

TEST_F(ReviewEntry, ASecondEntryBringsTheScreenBackToTheFront) {
    CreateScreen();
    ASSERT_NE(frm, nullptr);
    EXPECT_EQ(Application().ActiveForm(), frm);
    // Another form of the host comes in front, and the screen is minimized.
    TForm other(nullptr, "frmOutra");
    other.Show();
    frm->SetWindowState(wsMinimized);
    ASSERT_EQ(Application().ActiveForm(), &other);

    CreateScreen();
    EXPECT_EQ(Application().ActiveForm(), frm);
    EXPECT_EQ(frm->WindowState(), wsNormal);
    EXPECT_EQ(Server().Connects().size(), 1u);
}

TEST_F(ReviewEntry, TheModuleVariableHoldsTheScreenWhileItIsBeingCreated) {
    // The connect of FormCreate looks at the module's variables.
    std::vector<std::pair<bool, bool>> seen;  // (screen stored, created flag)
    TChannelFactory fake = Server().Factory();
    TDefaultChannelScope watch([&, fake] {
        seen.emplace_back(frm != nullptr, boIdCriado);
        return fake();
    });
    Server().RefuseConnections(true);
    EXPECT_ANY_THROW(CreateScreen());
    EXPECT_EQ(frm, nullptr) << "null again after the failed creation";
    Server().RefuseConnections(false);
    CreateScreen();
    ASSERT_NE(frm, nullptr);
    EXPECT_EQ(seen, (std::vector<std::pair<bool, bool>>{{true, false}, {true, false}}));
    EXPECT_TRUE(boIdCriado);
}

// ---------------------------------------------------------------- wiring by name

// Whether calling event reaches the handler registered under name: the
// handler is replaced by a recorder of the event's own type (events look
// their handler up by name on every call).
template <class E, class Invoke>
bool Reaches(TfrmReceitaBruta& f, const E& event, const std::string& name, Invoke invoke) {
    if (!event) return false;
    bool hit = false;
    f.RegisterHandler(name, E([&hit](auto&&...) { hit = true; }));
    try {
        invoke(event);
    } catch (...) {
        return false;
    }
    return hit;
}

class ReviewWiring : public ScreenFixture {};

TEST_F(ReviewWiring, EveryControlEventRunsTheHandlerOfItsName) {
    TfrmReceitaBruta& f = *frm;
    auto notify = [](const TNotifyEvent& e) { e(nullptr); };
    auto key = [](const TKeyEvent& e) {
        WORD k = VK_DELETE;
        e(nullptr, k, TShiftState(ssCtrl));
    };
    auto press = [](const TKeyPressEvent& e) {
        char32_t k = U'1';
        e(nullptr, k);
    };
    auto pesq = [](const TBeforePesqEvent& e) {
        bool go = true;
        e(nullptr, go);
    };
    struct NotifyCase {
        const TNotifyEvent* event;
        const char* what;
        const char* handler;
    };
    const NotifyCase notifies[] = {
        {&f.OnCreate, "form OnCreate", "FormCreate"},
        {&f.OnActivate, "form OnActivate", "FormActivate"},
        {&f.panEmpresa->OnEnter, "panEmpresa.OnEnter", "panEmpresaEnter"},
        {&f.panEmpresa->OnExit, "panEmpresa.OnExit", "panEmpresaExit"},
        {&f.medEmpresa->OnChange, "medEmpresa.OnChange", "medEmpresaChange"},
        {&f.medEmpresa->OnExit, "medEmpresa.OnExit", "medEmpresaExit"},
        {&f.medTabelaSN->OnChange, "medTabelaSN.OnChange", "medTabelaSNChange"},
        {&f.medTabelaSN->OnExit, "medTabelaSN.OnExit", "medTabelaSNExit"},
        {&f.sbtEmpresa->OnAfterPesq, "sbtEmpresa.OnAfterPesq", "sbtEmpresaAfterPesq"},
        {&f.btnTabelaSN->OnAfterPesq, "btnTabelaSN.OnAfterPesq", "btnTabelaSNAfterPesq"},
        {&f.sbtCalcReceita->OnClick, "sbtCalcReceita.OnClick", "sbtCalcReceitaClick"},
        {&f.sbtBlockReceita->OnClick, "sbtBlockReceita.OnClick", "sbtBlockReceitaClick"},
        {&f.sbtIncluir->OnClick, "sbtIncluir.OnClick", "sbtIncluirClick"},
        {&f.sbtAlterar->OnClick, "sbtAlterar.OnClick", "sbtAlterarClick"},
        {&f.sbtExcluir->OnClick, "sbtExcluir.OnClick", "sbtExcluirClick"},
        {&f.sbtVerificar->OnClick, "sbtVerificar.OnClick", "sbtVerificarClick"},
        {&f.sbtConfirmar->OnClick, "sbtConfirmar.OnClick", "sbtConfirmarClick"},
        {&f.sbtCancelar->OnClick, "sbtCancelar.OnClick", "sbtCancelarClick"},
        {&f.pgcPadrao->OnChange, "pgcPadrao.OnChange", "pgcPadraoChange"},
        {&f.panAno->OnEnter, "panAno.OnEnter", "panAnoEnter"},
        {&f.panAno->OnExit, "panAno.OnExit", "panAnoExit"},
        {&f.dbgPadrao->OnColExit, "dbgPadrao.OnColExit", "dbgPadraoColExit"},
        {&f.dbgPadrao->OnEditButtonClick, "dbgPadrao.OnEditButtonClick", "dbgPadraoEditButtonClick"},
        {&f.dbgPadrao->OnEnter, "dbgPadrao.OnEnter", "dbgPadraoEnter"},
        {&f.dbgPadrao->OnExit, "dbgPadrao.OnExit", "dbgPadraoExit"},
        {&f.dbgDeduzRec->OnColExit, "dbgDeduzRec.OnColExit", "dbgDeduzRecColExit"},
        {&f.dbgDeduzRec->OnEditButtonClick, "dbgDeduzRec.OnEditButtonClick", "dbgDeduzRecEditButtonClick"},
        {&f.dbgDeduzRec->OnEnter, "dbgDeduzRec.OnEnter", "dbgDeduzRecEnter"},
        {&f.dbgDeduzRec->OnExit, "dbgDeduzRec.OnExit", "dbgDeduzRecExit"},
        {&f.dbgReceitaBruta->OnColEnter, "dbgReceitaBruta.OnColEnter", "dbgReceitaBrutaColEnter"},
        {&f.dbgReceitaBruta->OnColExit, "dbgReceitaBruta.OnColExit", "dbgReceitaBrutaColExit"},
        {&f.dbgReceitaBruta->OnEditButtonClick, "dbgReceitaBruta.OnEditButtonClick", "dbgReceitaBrutaEditButtonClick"},
        {&f.dbgReceitaBruta->OnEnter, "dbgReceitaBruta.OnEnter", "dbgReceitaBrutaEnter"},
        {&f.dbgReceitaBruta->OnExit, "dbgReceitaBruta.OnExit", "dbgReceitaBrutaExit"},
        {&f.mnuTipoOper->OnClick, "mnuTipoOper.OnClick", "mnuTipoOperClick"},
        {&f.mnuRecBruta->OnClick, "mnuRecBruta.OnClick", "mnuRecBrutaClick"},
        {&f.mnuCalc->OnClick, "mnuCalc.OnClick", "sbtCalcReceitaClick"},
        {&f.mnuBloqueio->OnClick, "mnuBloqueio.OnClick", "sbtBlockReceitaClick"},
        {&f.mnuIncluir->OnClick, "mnuIncluir.OnClick", "sbtIncluirClick"},
        {&f.mnuAlterar->OnClick, "mnuAlterar.OnClick", "sbtAlterarClick"},
        {&f.mnuExcluir->OnClick, "mnuExcluir.OnClick", "sbtExcluirClick"},
        {&f.mnuVerificar->OnClick, "mnuVerificar.OnClick", "sbtVerificarClick"},
        {&f.mnuConfirmar->OnClick, "mnuConfirmar.OnClick", "sbtConfirmarClick"},
        {&f.mnuCancelar->OnClick, "mnuCancelar.OnClick", "sbtCancelarClick"},
    };
    for (const NotifyCase& c : notifies) EXPECT_TRUE(Reaches(f, *c.event, c.handler, notify)) << c.what;

    EXPECT_TRUE(Reaches(f, f.netReceitaBruta->BeforeConnect(), "netReceitaBrutaBeforeConnect", notify));
    EXPECT_TRUE(Reaches(f, f.sbtEmpresa->OnBeforePesq, "sbtEmpresaBeforePesq", pesq));
    EXPECT_TRUE(Reaches(f, f.btnTabelaSN->OnBeforePesq, "btnTabelaSNBeforePesq", pesq));
    EXPECT_TRUE(Reaches(f, f.dbgPadrao->OnKeyDown, "dbgPadraoKeyDown", key));
    EXPECT_TRUE(Reaches(f, f.dbgPadrao->OnKeyPress, "dbgPadraoKeyPress", press));
    // The deducting grid shares the other grids' key handlers.
    EXPECT_TRUE(Reaches(f, f.dbgDeduzRec->OnKeyDown, "dbgReceitaBrutaKeyDown", key));
    EXPECT_TRUE(Reaches(f, f.dbgDeduzRec->OnKeyPress, "dbgPadraoKeyPress", press));
    EXPECT_TRUE(Reaches(f, f.dbgReceitaBruta->OnKeyDown, "dbgReceitaBrutaKeyDown", key));
    EXPECT_TRUE(Reaches(f, f.dbgReceitaBruta->OnKeyPress, "dbgReceitaBrutaKeyPress", press));
    EXPECT_TRUE(Reaches(f, f.dbgReceitaBruta->OnDrawColumnCell, "dbgReceitaBrutaDrawColumnCell",
                        [&f](const TDrawColumnCellEvent& e) {
                            e(nullptr, Rect(0, 0, 10, 10), 0, f.dbgReceitaBruta->Columns()[0], TGridDrawState());
                        }));
    // The header's lookup buttons and the base's extra buttons have no click of their own here.
    EXPECT_FALSE(f.sbtAuxiliar->OnClick);
    EXPECT_FALSE(f.sbtAdicional->OnClick);
}

TEST_F(ReviewWiring, EveryDataSetEventRunsTheHandlerOfItsName) {
    TfrmReceitaBruta& f = *frm;
    struct Case {
        TClientDataSet* set;
        TDataSetNotifyEvent TClientDataSet::* event;
        const char* what;
        const char* handler;
    };
    const Case cases[] = {
        {f.cdsCompoeRec, &TClientDataSet::BeforeEdit, "cdsCompoeRec.BeforeEdit", "cdsCompoeRecBeforeEdit"},
        {f.cdsCompoeRec, &TClientDataSet::BeforePost, "cdsCompoeRec.BeforePost", "cdsCompoeRecBeforePost"},
        {f.cdsCompoeRec, &TClientDataSet::AfterPost, "cdsCompoeRec.AfterPost", "cdsCompoeRecAfterPost"},
        {f.cdsCompoeRec, &TClientDataSet::AfterDelete, "cdsCompoeRec.AfterDelete", "cdsCompoeRecAfterPost"},
        {f.cdsCompoeRec, &TClientDataSet::AfterCancel, "cdsCompoeRec.AfterCancel", "cdsCompoeRecAfterCancel"},
        {f.cdsDeduzRec, &TClientDataSet::BeforeEdit, "cdsDeduzRec.BeforeEdit", "cdsDeduzRecBeforeEdit"},
        {f.cdsDeduzRec, &TClientDataSet::BeforePost, "cdsDeduzRec.BeforePost", "cdsDeduzRecBeforePost"},
        {f.cdsDeduzRec, &TClientDataSet::AfterPost, "cdsDeduzRec.AfterPost", "cdsDeduzRecAfterPost"},
        {f.cdsDeduzRec, &TClientDataSet::AfterDelete, "cdsDeduzRec.AfterDelete", "cdsDeduzRecAfterPost"},
        {f.cdsDeduzRec, &TClientDataSet::AfterCancel, "cdsDeduzRec.AfterCancel", "cdsDeduzRecAfterCancel"},
        {f.cdsReceitaBruta, &TClientDataSet::OnNewRecord, "cdsReceitaBruta.OnNewRecord", "cdsReceitaBrutaNewRecord"},
        {f.cdsReceitaBruta, &TClientDataSet::BeforeEdit, "cdsReceitaBruta.BeforeEdit", "cdsReceitaBrutaBeforeEdit"},
        {f.cdsReceitaBruta, &TClientDataSet::BeforePost, "cdsReceitaBruta.BeforePost", "cdsReceitaBrutaBeforePost"},
        {f.cdsReceitaBruta, &TClientDataSet::BeforeDelete, "cdsReceitaBruta.BeforeDelete", "cdsReceitaBrutaBeforeDelete"},
        {f.cdsReceitaBruta, &TClientDataSet::AfterPost, "cdsReceitaBruta.AfterPost", "cdsReceitaBrutaAfterPost"},
        {f.cdsReceitaBruta, &TClientDataSet::AfterDelete, "cdsReceitaBruta.AfterDelete", "cdsReceitaBrutaAfterDelete"},
        {f.cdsReceitaBruta, &TClientDataSet::AfterCancel, "cdsReceitaBruta.AfterCancel", "cdsReceitaBrutaAfterCancel"},
        {f.cdsReceitaBruta, &TClientDataSet::AfterScroll, "cdsReceitaBruta.AfterScroll", "cdsReceitaBrutaAfterScroll"},
    };
    for (const Case& c : cases) {
        TClientDataSet* set = c.set;
        EXPECT_TRUE(Reaches(f, set->*c.event, c.handler, [set](const TDataSetNotifyEvent& e) { e(*set); })) << c.what;
    }
    // Of the three lists, only the events above are wired.
    const std::vector<TDataSetNotifyEvent TClientDataSet::*> all = {
        &TClientDataSet::BeforeOpen,   &TClientDataSet::AfterOpen,   &TClientDataSet::BeforeClose,
        &TClientDataSet::AfterClose,   &TClientDataSet::BeforeInsert, &TClientDataSet::AfterInsert,
        &TClientDataSet::OnNewRecord,  &TClientDataSet::BeforeEdit,  &TClientDataSet::AfterEdit,
        &TClientDataSet::BeforePost,   &TClientDataSet::AfterPost,   &TClientDataSet::BeforeCancel,
        &TClientDataSet::AfterCancel,  &TClientDataSet::BeforeDelete, &TClientDataSet::AfterDelete,
        &TClientDataSet::BeforeScroll, &TClientDataSet::AfterScroll};
    for (TClientDataSet* set : {f.cdsCompoeRec, f.cdsDeduzRec, f.cdsReceitaBruta}) {
        int wired = 0;
        for (auto event : all) wired += static_cast<bool>(set->*event);
        int expected = 0;
        for (const Case& c : cases) expected += c.set == set;
        EXPECT_EQ(wired, expected) << set->Name();
    }
    // The answer sets and the month pick list have no events at all, but the
    // Entrada/Saída words of the type lookup.
    for (TClientDataSet* set : {f.cdsEmpresa, f.cdsTabelaSN, f.cdsTipoOper, f.cdsVdReceita, f.cdsReceitaAnterior,
                                f.cdsNotasLanc, f.cdsPesqMes}) {
        for (auto event : all) EXPECT_FALSE(set->*event) << set->Name();
        for (TField* field : set->Fields()) {
            const bool words = set == f.cdsTipoOper && field->FieldName() == "IDENTRSAIDOP";
            EXPECT_EQ(static_cast<bool>(field->OnGetText), words) << set->Name() << "." << field->FieldName();
            EXPECT_FALSE(field->OnSetText || field->OnValidate || field->OnChange)
                << set->Name() << "." << field->FieldName();
        }
    }
}

TEST_F(ReviewWiring, FieldAndDataSourceEventsRunTheHandlersOfTheirNames) {
    TfrmReceitaBruta& f = *frm;
    auto getText = [](TField& field) {
        return [&field](const TFieldGetTextEvent& e) {
            std::string text;
            e(field, text, true);
        };
    };
    EXPECT_TRUE(Reaches(f, f.cdsCompoeRecIDENTRSAIDOP->OnGetText, "cdsCompoeRecIDENTRSAIDOPGetText",
                        getText(*f.cdsCompoeRecIDENTRSAIDOP)));
    EXPECT_TRUE(Reaches(f, f.cdsDeduzRecIDENTRSAIDOP->OnGetText, "cdsDeduzRecIDENTRSAIDOPGetText",
                        getText(*f.cdsDeduzRecIDENTRSAIDOP)));
    EXPECT_TRUE(Reaches(f, f.cdsReceitaBrutaDTREFRECEITABR->OnGetText, "cdsReceitaBrutaDTREFRECEITABRGetText",
                        getText(*f.cdsReceitaBrutaDTREFRECEITABR)));
    EXPECT_TRUE(Reaches(f, f.cdsReceitaBrutaDTREFRECEITABR->OnSetText, "cdsReceitaBrutaDTREFRECEITABRSetText",
                        [&f](const TFieldSetTextEvent& e) { e(*f.cdsReceitaBrutaDTREFRECEITABR, "3"); }));
    EXPECT_TRUE(Reaches(f, f.cdsReceitaBrutaVRSALDOCOMPOE->OnValidate, "cdsReceitaBrutaVRSALDOCOMPOEValidate",
                        [&f](const TFieldNotifyEvent& e) { e(*f.cdsReceitaBrutaVRSALDOCOMPOE); }));
    EXPECT_TRUE(Reaches(f, f.cdsReceitaBrutaVRSALDODEDUZ->OnValidate, "cdsReceitaBrutaVRSALDODEDUZValidate",
                        [&f](const TFieldNotifyEvent& e) { e(*f.cdsReceitaBrutaVRSALDODEDUZ); }));
    // No other field of the three lists has an event.
    const std::vector<TField*> withEvents = {f.cdsCompoeRecIDENTRSAIDOP, f.cdsDeduzRecIDENTRSAIDOP,
                                             f.cdsReceitaBrutaDTREFRECEITABR, f.cdsReceitaBrutaVRSALDOCOMPOE,
                                             f.cdsReceitaBrutaVRSALDODEDUZ};
    for (TClientDataSet* set : {f.cdsCompoeRec, f.cdsDeduzRec, f.cdsReceitaBruta})
        for (TField* field : set->Fields()) {
            const int events = static_cast<bool>(field->OnGetText) + static_cast<bool>(field->OnSetText) +
                               static_cast<bool>(field->OnValidate) + static_cast<bool>(field->OnChange);
            const bool listed = std::find(withEvents.begin(), withEvents.end(), field) != withEvents.end();
            EXPECT_EQ(events, !listed ? 0 : field == f.cdsReceitaBrutaDTREFRECEITABR ? 2 : 1)
                << set->Name() << "." << field->FieldName();
        }

    auto state = [](const std::function<void(TObject*)>& e) { e(nullptr); };
    EXPECT_TRUE(Reaches(f, f.dtsPadrao->OnStateChange, "dtsPadraoStateChange", state));
    EXPECT_TRUE(Reaches(f, f.dtsDeduzRec->OnStateChange, "dtsDeduzRecStateChange", state));
    EXPECT_TRUE(Reaches(f, f.dtsReceitaBruta->OnStateChange, "dtsReceitaBrutaStateChange", state));
    for (TDataSource* ds : {f.dtsEmpresa, f.dtsTabelaSN, f.dtsTipoOper, f.dtsPesqMes})
        EXPECT_FALSE(ds->OnStateChange || ds->OnDataChange) << ds->Name();
}

// ---------------------------------------------------------------- data sets

class ReviewDataSets : public ScreenFixture {};

TEST_F(ReviewDataSets, EverySetButTheMonthPickListIsClosedAtStartAndTheListsLogTheirChanges) {
    for (TClientDataSet* set : {frm->cdsCompoeRec, frm->cdsDeduzRec, frm->cdsReceitaBruta, frm->cdsEmpresa,
                                frm->cdsTabelaSN, frm->cdsTipoOper, frm->cdsVdReceita, frm->cdsReceitaAnterior,
                                frm->cdsNotasLanc})
        EXPECT_FALSE(set->Active()) << set->Name();
    for (TClientDataSet* set : {frm->cdsCompoeRec, frm->cdsDeduzRec, frm->cdsReceitaBruta})
        EXPECT_TRUE(set->LogChanges()) << set->Name();
}

TEST_F(ReviewDataSets, AmountsShowGroupedWithTwoDecimalsInTheUsersSeparators) {
    MonthRow row;
    row.month = Month(2024, 3);
    row.receita = 1234.5;
    row.compoe = 1234.5;
    row.deduz = 1234.5;
    row.saldoNeg = 1234.5;
    frm->cdsReceitaBruta->SetData(MonthsPacket({row}));
    const TFormatSettings saved = FormatSettings();
    for (auto [locale, text] : {std::pair{"C", "1,234.50"}, {"pt_BR", "1.234,50"}}) {
        SetFormatLocale(locale);
        for (const char* name : {"VRRECEITABR", "VRSALDOCOMPOE", "VRSALDODEDUZ", "VRSALDONEGMES"})
            EXPECT_EQ(frm->cdsReceitaBruta->FieldByName(name).DisplayText(), text) << name << " in " << locale;
    }
    SetFormatSettings(saved);
}

TEST_F(ReviewDataSets, TheMonthsAreSortedByTheirMonth) {
    std::vector<MonthRow> rows(3);
    rows[0].month = Month(2024, 11);
    rows[1].month = Month(2024, 2);
    rows[2].month = Month(2024, 7);
    frm->cdsReceitaBruta->SetData(MonthsPacket(rows));
    std::vector<TDateTime> order;
    for (frm->cdsReceitaBruta->First(); !frm->cdsReceitaBruta->Eof(); frm->cdsReceitaBruta->Next())
        order.push_back(frm->cdsReceitaBrutaDTREFRECEITABR->AsDateTime());
    EXPECT_EQ(order, (std::vector<TDateTime>{Month(2024, 2), Month(2024, 7), Month(2024, 11)}));
}

TEST_F(ReviewDataSets, EachListRefusesAPacketWithoutOneOfItsFieldsAndStaysClosed) {
    for (TClientDataSet* set : {frm->cdsCompoeRec, frm->cdsDeduzRec, frm->cdsReceitaBruta}) {
        MonthRow month;
        month.month = Month(2024, 1);
        const DataPacket full = set == frm->cdsReceitaBruta ? MonthsPacket({month})
                                                            : TipoOperPacket({{"01", "VENDA", "S", "C", "00001"}});
        for (std::size_t drop = 0; drop < full.columns.size(); ++drop) {
            DataPacket p = full;
            p.columns.erase(p.columns.begin() + static_cast<std::ptrdiff_t>(drop));
            for (auto& r : p.rows) r.erase(r.begin() + static_cast<std::ptrdiff_t>(drop));
            EXPECT_ANY_THROW(set->SetData(p)) << set->Name() << " without " << full.columns[drop].name;
            EXPECT_FALSE(set->Active()) << set->Name() << " without " << full.columns[drop].name;
        }
        // A packet may carry more than the declared fields; the set keeps its own.
        DataPacket wider = full;
        wider.columns.push_back({"EXTRA", TFieldType::ftString, 3});
        for (auto& r : wider.rows) r.push_back(hlv::Value(std::string("X")));
        ASSERT_NO_THROW(set->SetData(wider)) << set->Name();
        EXPECT_EQ(set->RecordCount(), 1) << set->Name();
        EXPECT_EQ(set->FindField("EXTRA"), nullptr) << set->Name();
        EXPECT_EQ(set->FieldCount(), static_cast<int>(full.columns.size())) << set->Name();
    }
}

// ---------------------------------------------------------------- catalogue

TEST_F(ReviewDataSets, TheCatalogueHoldsEveryTextExactly) {
    const std::string head = "Atenção! Ao confirmar esta operação o sistema irá desbloquear os meses posteriores ao mês\r\n";
    const std::vector<std::pair<std::string, std::string>> entries = {
        {"Excl", "Confirma exclusão?"},
        {"Ano_Deve", "Ano deve ser informado."},
        {"Empresa_N_Cad", "Empresa não cadastrada."},
        {"Empresa_Inf", "Empresa deve ser informada."},
        {"TipoOper", "Tipo de Operação"},
        {"TpOper_Inform", "Tipo de operação deve ser informado."},
        {"Tp_N_Cadastrado", "Tipo de operação não cadastrado."},
        {"Oper_Bloq", "Operação cancelada! Cálculo da Receita bruta já bloqueada."},
        {"Mes_Inf", "Mês deve ser informado."},
        {"1", "1 - Janeiro"},
        {"2", "2 - Fevereiro"},
        {"3", "3 - Março"},
        {"4", "4 - Abril"},
        {"5", "5 - Maio"},
        {"6", "6 - Junho"},
        {"7", "7 - Julho"},
        {"8", "8 - Agosto"},
        {"9", "9 - Setembro"},
        {"10", "10 - Outubro"},
        {"11", "11 - Novembro"},
        {"12", "12 - Dezembro"},
        {"Mes_Error", "Mês informado não existe."},
        {"Tp_Ja_Cadastrado", "Tipo de operação já cadastrado."},
        {"Mes_Valido", "Informe um mês válido."},
        {"Mes_J_Cad", "Mês já cadastrado para o ano informado."},
        {"Valor_Inv", "Valor informado é inválido."},
        {"mes", "Mês"},
        {"Recalc_Mes", head + "corrente e irá recalcular a receita. Confirma a operação?"},
        {"Receita_Calculo", "Processando o cálculo da receita bruta no servidor.."},
        {"Excl_Mes", head + "corrente a ser excluído e irá recalcular a receita. Confirma a operação?"},
        {"Recalculo_Bloqueio", "Atenção! Existem notas lançadas no sistema para este mês. Deseja recalcular?"},
        {"VRSALDOCOMPOE", "Compõe receita deve ser maior ou igual a zero."},
        {"VRSALDODEDUZ", "Deduz receita deve ser maior ou igual a zero."},
        {"E", "Entrada"},
        {"S", "Saída"},
        {"Tabela_N_Cad", "Tabela do Simples Nacional não cadastrada para a empresa informada."},
        {"Tabela_Inf", "Tabela do Simples Nacional deve ser informada."},
        {"Excl_Do_Mes", "do mês"},
        {"Excl_Do_TipoOper", "do tipo de operação"},
        {"Ano_Invalido", "Ano deve estar entre 1900 e 9999."},
        {"Tp_Outra_Operacao", "Tipo de operação cadastrado como %s: não pode ser incluído nesta lista."},
        {"TipoOper_Nenhum", "Não há tipo de operação disponível para incluir nesta lista."},
    };
    const auto& items = frm->msgPadrao->Items();
    ASSERT_EQ(items.size(), entries.size());
    for (std::size_t i = 0; i < entries.size(); ++i) {
        EXPECT_EQ(items[i].substr(0, items[i].find('|')), entries[i].first) << "entry " << i + 1;
        EXPECT_EQ(frm->msgPadrao->Msg(entries[i].first), entries[i].second) << entries[i].first;
    }
    // The base catalogue answers the toolbar's two questions.
    EXPECT_TRUE(frm->msgMensagensPadroes->HasMsg("Excl"));
    EXPECT_TRUE(frm->msgMensagensPadroes->HasMsg("Canc"));
    EXPECT_TRUE(frm->msgMensagensPadroes->HasMsg("Salva"));
}

// ---------------------------------------------------------------- header

class ReviewHeader : public ScreenFixture {
protected:
    void QueueHeaderExitAndLists() {
        Server().QueueData("GetEmpresa", EmpresaPacket({{"01", "EMPRESA 01"}}));
        Server().QueueData("GetTabelaSN", TabelaSNPacket({{"00001", "TABELA 00001"}}));
        Server().QueueData("GetTipoOper", TipoOperPacket({{"10", "VENDA", "S", "C", "00001"}}));
        Server().QueueData("GetTipoOper", TipoOperPacket({}));
    }
};

TEST_F(ReviewHeader, ReenteringAndLeavingTheHeaderUnchangedChecksAndReloadsAgain) {
    EnterHeader();
    // Through the table edit: its own check, then the header's four calls.
    ASSERT_TRUE(Focus(frm->medTabelaSN));
    EXPECT_FALSE(frm->cdsCompoeRec->Active());
    Server().QueueData("GetTabelaSN", TabelaSNPacket({{"00001", "TABELA 00001"}}));
    QueueHeaderExitAndLists();
    ASSERT_TRUE(Focus(frm->dbgDeduzRec));
    EXPECT_EQ(Calls(), (Strings{R"(GetTabelaSN("01", "00001"))", R"(GetEmpresa("01"))", R"(GetTabelaSN("01", "00001"))",
                                R"(GetTipoOper("C", "00001"))", R"(GetTipoOper("D", "00001"))"}));
    EXPECT_EQ(frm->medEmpresa->Text(), "01");
    EXPECT_EQ(frm->medTabelaSN->Text(), "00001");
    EXPECT_EQ(frm->cdsCompoeRec->RecordCount(), 1);
    EXPECT_TRUE(frm->cdsDeduzRec->Active());
    EXPECT_FALSE(frm->BoRecarregaTipoOper());
    EXPECT_TRUE(frm->BoRecarregaAno());

    // Through a control that checks nothing of its own: the header's four calls only.
    ClearCalls();
    ASSERT_TRUE(Run([this] { frm->edtNMEmpresa->SetEnabled(true); }));
    ASSERT_TRUE(Focus(frm->edtNMEmpresa));
    QueueHeaderExitAndLists();
    ASSERT_TRUE(Focus(frm->dbgPadrao));
    EXPECT_EQ(Calls().size(), 4u);
}

TEST_F(ReviewHeader, TheLookupsListStaysUntilTheNextCheckReplacesItWithOneRow) {
    Server().QueueData("GetEmpresa", EmpresaPacket({{"01", "ACME"}, {"02", "BETA"}, {"03", "GAMA"}}));
    Host().QueuePick(2);
    ASSERT_TRUE(Click(frm->sbtEmpresa));
    EXPECT_EQ(frm->cdsEmpresa->RecordCount(), 3);
    EXPECT_EQ(frm->medEmpresa->Text(), "03");
    EXPECT_EQ(frm->edtNMEmpresa->Text(), "GAMA");
    ClearCalls();

    Server().QueueData("GetEmpresa", EmpresaPacket({{"03", "GAMA"}}));
    ASSERT_TRUE(Focus(frm->medEmpresa));
    ASSERT_TRUE(Focus(frm->medTabelaSN));
    EXPECT_EQ(Calls(), (Strings{R"(GetEmpresa("03"))"}));
    EXPECT_EQ(frm->cdsEmpresa->RecordCount(), 1);
    EXPECT_EQ(frm->edtNMEmpresa->Text(), "GAMA");
}

TEST_F(ReviewHeader, ChangingOneDigitOfTheCompanyEmptiesTheTableSoTheHeaderAsksForIt) {
    EnterHeader();
    ASSERT_TRUE(Focus(frm->medEmpresa));
    ASSERT_TRUE(Run([this] { frm->medEmpresa->SelectAll(); frm->TypeText("02"); }));
    EXPECT_EQ(frm->medTabelaSN->Text(), "");
    EXPECT_EQ(frm->edtNmTabelaSN->Text(), "");
    EXPECT_EQ(frm->edtNMEmpresa->Text(), "");

    Server().QueueData("GetEmpresa", EmpresaPacket({{"02", "EMPRESA 02"}}));
    Server().QueueData("GetEmpresa", EmpresaPacket({{"02", "EMPRESA 02"}}));
    EXPECT_FALSE(Focus(frm->dbgPadrao));
    EXPECT_EQ(HostErrors(), (Strings{"Tabela do Simples Nacional deve ser informada."}));
    EXPECT_EQ(FocusedName(), "medTabelaSN");
    EXPECT_EQ(Calls(), (Strings{R"(GetEmpresa("02"))", R"(GetEmpresa("02"))"}));
    // Nothing further loaded, both flags as the enter rule left them.
    EXPECT_FALSE(frm->cdsCompoeRec->Active());
    EXPECT_TRUE(frm->BoRecarregaTipoOper());
    EXPECT_TRUE(frm->BoRecarregaAno());
}

TEST_F(ReviewHeader, AFailedTableListHidesTheAnimationAndOpensNoList) {
    for (bool refused : {false, true}) {
        SCOPED_TRACE(refused ? "refused" : "link down");
        ClearHost();
        if (refused)
            Server().QueueRefusal("GetTabelaSN", "Consulta recusada.");
        else
            Server().FailNext("GetTabelaSN", "link down");
        EXPECT_FALSE(Click(frm->btnTabelaSN));
        EXPECT_EQ(HostErrors().size(), 1u);
        EXPECT_FALSE(Host().BusyOnScreen());
        EXPECT_EQ(BusyLines(), (Strings{"busy: show kind 6", "busy: hide"}));
        EXPECT_TRUE(Host().Picks().empty());
        EXPECT_EQ(frm->medTabelaSN->Text(), "");
    }
}

}  // namespace
