// The wiring of every event by handler name: each control, data set, field
// and data source event runs the handler registered under its name, and the
// events left unwired stay empty.
#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/ui/ComCtrls.h"
#include "platform/ui/DBCtrls.h"
#include "platform/ui/ExtCtrls.h"
#include "platform/ui/Mask.h"
#include "platform/ui/Menus.h"
#include "tests/screen/ScreenFixture.h"

using namespace hlv;

namespace {

// Whether calling event reaches the handler registered under name: the
// handler is replaced by a recorder of the event's own type (events look
// their handler up by name on every call).
template <class E, class Invoke>
bool Reaches(TfrmReceitaBruta& f, const E& event, const std::string& name, Invoke invoke) {
    // An event without a handler counts as not reached, and nothing is registered for it.
    if (!event) return false;
    bool hit = false;
    // The recorder takes any arguments, so one lambda fits every event type E. It refers to the
    // local `hit`, so it serves this one call; where several events share a handler name, each
    // call registers a new recorder with its own flag.
    f.RegisterHandler(name, E([&hit](auto&&...) { hit = true; }));
    try {
        invoke(event);
    } catch (...) {
        // A call that throws counts as a miss, even if the recorder ran before the exception.
        return false;
    }
    // An event wired to some other name runs that other handler and leaves `hit` false, so the
    // result tells a wrong name from the right one.
    return hit;
}

// Adds nothing to the screen fixture. The tests on it check the wiring both ways: a listed event
// must reach its named handler, and the data set, field and data source tests also check that
// events outside their lists are empty.
class EventWiring : public ScreenFixture {};

TEST_F(EventWiring, EveryControlEventRunsTheHandlerOfItsName) {
    TfrmReceitaBruta& f = *frm;
    // A null sender will do in these callers, because the recorder ignores its arguments. The key,
    // character and flag in the callers below are just as arbitrary; they only have to fit the
    // event's signature.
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
    // Holds a pointer to the form's live event, the label printed on failure and the handler name
    // expected. The event is not copied into the table.
    struct NotifyCase {
        const TNotifyEvent* event;
        const char* what;
        const char* handler;
    };
    // Handler names need not match the control. The menu items for actions that also have a button
    // use the button's handler, so mnuCalc expects sbtCalcReceitaClick and mnuIncluir expects
    // sbtIncluirClick, while mnuTipoOper and mnuRecBruta have handlers of their own. A new plain
    // notify event of a control belongs here as one more row.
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
    // EXPECT lets the loop go on after a failure, so one run reports every miswired row by its
    // label.
    for (const NotifyCase& c : notifies) EXPECT_TRUE(Reaches(f, *c.event, c.handler, notify)) << c.what;

    EXPECT_TRUE(Reaches(f, f.netReceitaBruta->BeforeConnect(), "netReceitaBrutaBeforeConnect", notify));
    // The events from here on have signatures other than the table's TNotifyEvent, so each is
    // checked on its own with a caller that fits it.
    EXPECT_TRUE(Reaches(f, f.sbtEmpresa->OnBeforePesq, "sbtEmpresaBeforePesq", pesq));
    EXPECT_TRUE(Reaches(f, f.btnTabelaSN->OnBeforePesq, "btnTabelaSNBeforePesq", pesq));
    EXPECT_TRUE(Reaches(f, f.dbgPadrao->OnKeyDown, "dbgPadraoKeyDown", key));
    EXPECT_TRUE(Reaches(f, f.dbgPadrao->OnKeyPress, "dbgPadraoKeyPress", press));
    // The deducting grid shares the other grids' key handlers.
    EXPECT_TRUE(Reaches(f, f.dbgDeduzRec->OnKeyDown, "dbgReceitaBrutaKeyDown", key));
    // The two shared handlers come from different grids: key down from dbgReceitaBruta and key
    // press from dbgPadrao. A change to either handler therefore also changes how dbgDeduzRec
    // behaves.
    EXPECT_TRUE(Reaches(f, f.dbgDeduzRec->OnKeyPress, "dbgPadraoKeyPress", press));
    EXPECT_TRUE(Reaches(f, f.dbgReceitaBruta->OnKeyDown, "dbgReceitaBrutaKeyDown", key));
    EXPECT_TRUE(Reaches(f, f.dbgReceitaBruta->OnKeyPress, "dbgReceitaBrutaKeyPress", press));
    EXPECT_TRUE(Reaches(f, f.dbgReceitaBruta->OnDrawColumnCell, "dbgReceitaBrutaDrawColumnCell",
                        [&f](const TDrawColumnCellEvent& e) {
                            // The event needs a real column to pass, so the grid must have at
                            // least one when this runs.
                            e(nullptr, Rect(0, 0, 10, 10), 0, f.dbgReceitaBruta->Columns()[0], TGridDrawState());
                        }));
    // The header's lookup buttons and the base's extra buttons have no click of their own here.
    EXPECT_FALSE(f.sbtAuxiliar->OnClick);
    EXPECT_FALSE(f.sbtAdicional->OnClick);
}

TEST_F(EventWiring, EveryDataSetEventRunsTheHandlerOfItsName) {
    TfrmReceitaBruta& f = *frm;
    // Names the set and the event apart, the event as a pointer to member. That lets the same rows
    // be counted per set further down, and lets one list of events be applied to any set.
    struct Case {
        TClientDataSet* set;
        TDataSetNotifyEvent TClientDataSet::* event;
        const char* what;
        const char* handler;
    };
    // The two operation lists send AfterDelete to their AfterPost handler, so a deletion there
    // runs the same code as a post. The months list has a separate AfterDelete handler, and is
    // also the only one of the three with OnNewRecord, BeforeDelete and AfterScroll.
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
        // Data set events take the set itself by reference, so the caller captures the row's set
        // instead of passing null as the control events do.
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
        // Counts the events of this set that have a handler, whatever its name.
        for (auto event : all) wired += static_cast<bool>(set->*event);
        int expected = 0;
        for (const Case& c : cases) expected += c.set == set;
        // Comparing counts is enough because the loop above has already shown that each listed
        // event is wired. The expected numbers are 5 for cdsCompoeRec, 5 for cdsDeduzRec and 8 for
        // cdsReceitaBruta. Wiring one more event without adding its row to `cases` makes `wired`
        // larger and fails here.
        EXPECT_EQ(wired, expected) << set->Name();
    }
    // The answer sets and the month pick list have no events at all, but the
    // Entrada/Saída words of the type lookup.
    for (TClientDataSet* set : {f.cdsEmpresa, f.cdsTabelaSN, f.cdsTipoOper, f.cdsVdReceita, f.cdsReceitaAnterior,
                                f.cdsNotasLanc, f.cdsPesqMes}) {
        for (auto event : all) EXPECT_FALSE(set->*event) << set->Name();
        for (TField* field : set->Fields()) {
            const bool words = set == f.cdsTipoOper && field->FieldName() == "IDENTRSAIDOP";
            // The comparison works both ways: IDENTRSAIDOP of cdsTipoOper must have a text
            // handler, and every other field of these sets must have none. Only its presence is
            // checked here, not its name.
            EXPECT_EQ(static_cast<bool>(field->OnGetText), words) << set->Name() << "." << field->FieldName();
            EXPECT_FALSE(field->OnSetText || field->OnValidate || field->OnChange)
                << set->Name() << "." << field->FieldName();
        }
    }
}

TEST_F(EventWiring, FieldAndDataSourceEventsRunTheHandlersOfTheirNames) {
    TfrmReceitaBruta& f = *frm;
    // Builds a caller bound to one field, since the event takes the field by reference. The inner
    // lambda keeps a reference to the form's field, not a copy, so the form must outlive it.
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
    // The typed "3" is never interpreted, because the recorder stands in for the real handler.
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
            // Each event present adds one, so a field scores from 0 to 4.
            const int events = static_cast<bool>(field->OnGetText) + static_cast<bool>(field->OnSetText) +
                               static_cast<bool>(field->OnValidate) + static_cast<bool>(field->OnChange);
            const bool listed = std::find(withEvents.begin(), withEvents.end(), field) != withEvents.end();
            // The month field DTREFRECEITABR must score 2, for its get and set text handlers. The
            // other four listed fields must score 1, and any field outside the list 0. Giving a
            // field an event means adding it to `withEvents`, and a second event on a field needs
            // its own branch here.
            EXPECT_EQ(events, !listed ? 0 : field == f.cdsReceitaBrutaDTREFRECEITABR ? 2 : 1)
                << set->Name() << "." << field->FieldName();
        }

    // The data source event is called through a plain std::function taking the sender, and null is
    // enough for the recorder.
    auto state = [](const std::function<void(TObject*)>& e) { e(nullptr); };
    EXPECT_TRUE(Reaches(f, f.dtsPadrao->OnStateChange, "dtsPadraoStateChange", state));
    EXPECT_TRUE(Reaches(f, f.dtsDeduzRec->OnStateChange, "dtsDeduzRecStateChange", state));
    EXPECT_TRUE(Reaches(f, f.dtsReceitaBruta->OnStateChange, "dtsReceitaBrutaStateChange", state));
    // These sources must have neither event. For the three sources above, only OnStateChange is
    // checked.
    for (TDataSource* ds : {f.dtsEmpresa, f.dtsTabelaSN, f.dtsTipoOper, f.dtsPesqMes})
        EXPECT_FALSE(ds->OnStateChange || ds->OnDataChange) << ds->Name();
}

}  // namespace
