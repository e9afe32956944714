// The operation-type lists of the "Tipo de Operação" page: loading, the
// Entrada/Saída words, the lookup of a new row, the two-query check, saving,
// and the rules that keep existing rows from being edited or deleted from the
// keyboard.
#include <algorithm>

#include <gtest/gtest.h>

#include "platform/data/Abort.h"
#include "platform/hostlib/Messages.h"
#include "platform/ui/Mask.h"
#include "tests/screen/OperationTypesHelpers.h"

using namespace hlv;

namespace {

// Exercises the two operation-type lists through focus changes, toolbar clicks and key handlers,
// with a fake server that records calls and hands out queued answers. A new row is filled by the
// lookup or by a typed code. A code is checked with two queries on leaving its column and again on
// posting, and a posted or deleted row is sent as a change packet through SetTipoOper. Answers
// must be queued in the order the screen asks, one for each expected request. Existing rows refuse
// editing without a message.
const std::vector<TipoOperRow> kCompoe = {{"01", "VENDA MERCADORIA", "S", "C", "00001"},
                                          {"03", "VENDA SERVICO", "S", "C", "00001"}};
// The exit type stands before the entry type on purpose: after loading, "02" must come first,
// which shows that the list sorts and does not keep the server's order.
const std::vector<TipoOperRow> kDeduz = {{"04", "DEVOLUCAO VENDA", "S", "D", "00001"},
                                         {"02", "DEVOLUCAO COMPRA", "E", "D", "00001"}};

// The host lines left by a single query: the animation is shown and hidden again.
const Strings kOneQuery = {"busy: show kind 6", "busy: hide"};

// ---------------------------------------------------------------- loading

class OperationTypeLists : public OperationTypesFixture {};

TEST_F(OperationTypeLists, LeavingTheHeaderLoadsTheComposingListFirstWithoutTheCompany) {
    // The company and the table are looked up while the header is typed and again when it is left,
    // hence two answers for each.
    Server().QueueData("GetEmpresa", EmpresaPacket({{"01", "ACME"}}));
    Server().QueueData("GetEmpresa", EmpresaPacket({{"01", "ACME"}}));
    Server().QueueData("GetTabelaSN", TabelaSNPacket({{"00001", "ANEXO I"}}));
    Server().QueueData("GetTabelaSN", TabelaSNPacket({{"00001", "ANEXO I"}}));
    Server().QueueData("GetTipoOper", TipoOperPacket(kCompoe));
    Server().QueueData("GetTipoOper", TipoOperPacket(kDeduz));
    ASSERT_TRUE(Type(frm->medEmpresa, "1"));
    ASSERT_TRUE(Type(frm->medTabelaSN, "1"));
    // Drops the lookups made while typing, so the call list starts with the move out of the
    // header.
    ClearCalls();
    ClearHost();

    ASSERT_TRUE(Focus(frm->dbgPadrao));

    EXPECT_EQ(Calls(), (Strings{R"(GetTabelaSN("01", "00001"))", R"(GetEmpresa("01"))",
                                R"(GetTabelaSN("01", "00001"))", R"(GetTipoOper("C", "00001"))",
                                R"(GetTipoOper("D", "00001"))"}));
    // Five calls with a show and a hide line each make ten. An animation that spanned two queries
    // would give fewer.
    EXPECT_EQ(BusyLines().size(), 10u) << "every query behind its own animation";
    EXPECT_FALSE(Host().BusyOnScreen());
    EXPECT_EQ(Compoe().RecordCount(), 2);
    EXPECT_EQ(Deduz().RecordCount(), 2);
    EXPECT_FALSE(frm->BoRecarregaTipoOper());
    // The deducting list shows entry types before exit ones.
    Deduz().First();
    EXPECT_EQ(Value(Deduz(), "CDTIPOOPER"), "02");
}

TEST_F(OperationTypeLists, EachLoadIsFramedByTheQueryAnimation) {
    OpenLists(kCompoe, kDeduz);
    Server().QueueData("GetTipoOper", TipoOperPacket(kCompoe));
    // Calls the loader directly: it asks again although the list is already open and not marked
    // stale.
    Run([this] { frm->GetTipoOper('C'); });
    EXPECT_EQ(Calls(), (Strings{R"(GetTipoOper("C", "00001"))"}));
    EXPECT_EQ(BusyLines(), kOneQuery);
}

TEST_F(OperationTypeLists, AFailedSecondLoadLeavesTheComposingListLoadedAndTheFlagSet) {
    Server().QueueData("GetEmpresa", EmpresaPacket({{"01", "ACME"}}));
    Server().QueueData("GetEmpresa", EmpresaPacket({{"01", "ACME"}}));
    Server().QueueData("GetTabelaSN", TabelaSNPacket({{"00001", "ANEXO I"}}));
    Server().QueueData("GetTabelaSN", TabelaSNPacket({{"00001", "ANEXO I"}}));
    // The composing list is asked for first, so it takes the data and the deducting list gets the
    // refusal.
    Server().QueueData("GetTipoOper", TipoOperPacket(kCompoe));
    Server().QueueRefusal("GetTipoOper", "Tabela em manutenção.");
    ASSERT_TRUE(Type(frm->medEmpresa, "1"));
    ASSERT_TRUE(Type(frm->medTabelaSN, "1"));
    ClearHost();

    EXPECT_FALSE(Focus(frm->dbgPadrao));

    EXPECT_EQ(HostErrors(), (Strings{"Tabela em manutenção."}));
    EXPECT_FALSE(Host().BusyOnScreen());
    EXPECT_EQ(Compoe().State(), dsBrowse);
    EXPECT_EQ(Compoe().RecordCount(), 2);
    EXPECT_FALSE(Deduz().Active());
    // The flag covers both lists together: it is cleared only when both have loaded, so one loaded
    // list is not enough.
    EXPECT_TRUE(frm->BoRecarregaTipoOper()) << "the next entry into a grid tries again";
}

TEST_F(OperationTypeLists, EntradaSaidaIsShownAsAWordInBothListsForDisplayAndEditing) {
    struct Case {
        std::string value, text;
    };
    // The empty value is a case of its own: it shows as an empty text, not as one of the two
    // words.
    const std::vector<Case> cases = {{"E", "Entrada"}, {"S", "Saída"}, {"", ""}};
    std::vector<TipoOperRow> compoe, deduz;
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const std::string code = "0" + std::to_string(i + 1);
        compoe.push_back({code, "TIPO " + code, cases[i].value, "C", "00001"});
        deduz.push_back({code, "TIPO " + code, cases[i].value, "D", "00001"});
    }
    OpenLists(compoe, deduz);

    for (TClientDataSet* list : {&Compoe(), &Deduz()}) {
        for (const Case& c : cases) {
            // Rows are found by value and not by position, because the deducting list has an order
            // of its own.
            list->First();
            while (!list->Eof() && list->FieldByName("IDENTRSAIDOP").AsString() != c.value) list->Next();
            ASSERT_FALSE(list->Eof()) << list->Name() << " has no row with '" << c.value << "'";
            const TField& f = list->FieldByName("IDENTRSAIDOP");
            EXPECT_EQ(f.DisplayText(), c.text) << list->Name() << " '" << c.value << "'";
            EXPECT_EQ(f.Text(), c.text) << list->Name() << " '" << c.value << "' (editing)";
        }
    }
    // The grid shows the word in the Entrada/Saída column.
    Compoe().First();
    // The first composing row was built from the first case, "E", and column 2 is the
    // Entrada/Saída column.
    EXPECT_EQ(frm->dbgPadrao->CellText(0, 2), "Entrada");
}

// ---------------------------------------------------------------- lookup

class OperationTypeLookup : public OperationTypesFixture {};

TEST_F(OperationTypeLookup, TheComposingLookupAsksForUnclassifiedSaidaTypesAndFillsTheNewRow) {
    OpenLists(kCompoe, kDeduz);
    ASSERT_TRUE(Incluir());
    ASSERT_EQ(Compoe().State(), dsInsert);
    ASSERT_TRUE(frm->dbgPadrao->EditButtonShown());
    Server().QueueData("GetPesqTipoOper", PesqTipoOperPacket({{"05", "VENDA ATIVO", "S"}, {"07", "REMESSA", "S"}}));
    // The index counts from 0, so 1 picks "07", the second row of the answer. Taking the second
    // row shows that the chosen row is copied, not simply the first.
    Host().QueuePick(1);
    // Clears the host lines so far; the queued pick survives, as the pick line below shows.
    ClearHost();

    ASSERT_TRUE(ClickEditButton(frm->dbgPadrao));

    EXPECT_EQ(Calls(), (Strings{R"(GetPesqTipoOper("S", "T", "T", "S", "00001"))"}));
    EXPECT_TRUE(ScopeAlwaysByReference());
    // The animation is hidden and the cursor restored before the list opens, so neither stays over
    // the dialog.
    EXPECT_EQ(HostLines(), (Strings{"busy: show kind 6", "cursor: hourglass", "busy: hide", "cursor: default",
                                    "pick: Tipo de Operação (2 rows) -> row 1"}));
    EXPECT_EQ(Compoe().State(), dsInsert) << "the row is neither checked nor posted here";
    // The answer holds only code, name and kind. The table comes from the header and the letter
    // "C" from the list the row belongs to.
    EXPECT_EQ(Value(Compoe(), "CDSIMPLESNACIONAL"), "00001");
    EXPECT_EQ(Value(Compoe(), "CDTIPOOPER"), "07");
    EXPECT_EQ(Value(Compoe(), "NMTIPOOPER"), "REMESSA");
    EXPECT_EQ(Value(Compoe(), "IDENTRSAIDOP"), "S");
    EXPECT_EQ(Value(Compoe(), "IDTIPOOPERREC"), "C");
}

TEST_F(OperationTypeLookup, TheDeductingLookupAsksForBothKindsAndMarksTheRowD) {
    OpenLists(kCompoe, kDeduz);
    // The toolbar acts on the grid that has the focus, so the deducting grid is entered before the
    // insert.
    ASSERT_TRUE(Focus(frm->dbgDeduzRec));
    ASSERT_TRUE(Incluir());
    ASSERT_EQ(Deduz().State(), dsInsert);
    Server().QueueData("GetPesqTipoOper", PesqTipoOperPacket({{"06", "DEVOLUCAO", "E"}}));
    Host().QueuePick(0);

    ASSERT_TRUE(ClickEditButton(frm->dbgDeduzRec));

    // The first argument is "T" here and "S" in the composing lookup: the deducting list accepts
    // entry and exit types alike.
    EXPECT_EQ(Calls(), (Strings{R"(GetPesqTipoOper("T", "T", "T", "S", "00001"))"}));
    EXPECT_TRUE(ScopeAlwaysByReference());
    EXPECT_EQ(Deduz().State(), dsInsert);
    EXPECT_EQ(Value(Deduz(), "CDTIPOOPER"), "06");
    EXPECT_EQ(Value(Deduz(), "NMTIPOOPER"), "DEVOLUCAO");
    EXPECT_EQ(Value(Deduz(), "IDENTRSAIDOP"), "E");
    EXPECT_EQ(Value(Deduz(), "IDTIPOOPERREC"), "D");
    EXPECT_EQ(Value(Deduz(), "CDSIMPLESNACIONAL"), "00001");
    EXPECT_EQ(Value(Compoe(), "CDTIPOOPER"), "01") << "the other list is untouched";
}

TEST_F(OperationTypeLookup, ClosingTheListWithoutAChoiceLeavesTheNewRowAsItWas) {
    OpenLists(kCompoe, kDeduz);
    ASSERT_TRUE(Incluir());
    Server().QueueData("GetPesqTipoOper", PesqTipoOperPacket({{"05", "VENDA ATIVO", "S"}}));
    Host().QueuePickNone();

    ASSERT_TRUE(ClickEditButton(frm->dbgPadrao));

    EXPECT_EQ(Compoe().State(), dsInsert);
    // The table and the list letter are null as well: the row is written only after a choice, not
    // when the lookup opens.
    for (const char* f : {"CDTIPOOPER", "NMTIPOOPER", "IDENTRSAIDOP", "IDTIPOOPERREC", "CDSIMPLESNACIONAL"})
        EXPECT_TRUE(Compoe().FieldByName(f).IsNull()) << f;
}

TEST_F(OperationTypeLookup, AFailedQueryOpensNoListAndLeavesNoAnimation) {
    OpenLists(kCompoe, kDeduz);
    ASSERT_TRUE(Incluir());
    Server().QueueRefusal("GetPesqTipoOper", "Consulta recusada.");
    // A pick is made available although it must not be used; the empty Picks list then shows that
    // no dialog was opened.
    Host().QueuePick(0);

    EXPECT_FALSE(ClickEditButton(frm->dbgPadrao));

    EXPECT_EQ(HostErrors(), (Strings{"Consulta recusada."}));
    EXPECT_TRUE(Host().Picks().empty());
    EXPECT_FALSE(Host().BusyOnScreen());
    EXPECT_EQ(Compoe().State(), dsInsert);
    EXPECT_TRUE(Compoe().FieldByName("CDTIPOOPER").IsNull());
}

TEST_F(OperationTypeLookup, APickOnAnExistingRowIsRefusedWithoutAWord) {
    OpenLists(kCompoe, kDeduz);
    Server().QueueData("GetPesqTipoOper", PesqTipoOperPacket({{"05", "VENDA ATIVO", "S"}}));
    Host().QueuePick(0);

    // The handler is called directly on a browsed row. The pick would have to put the row into
    // edit state, which is refused by a silent abort, so Run gives false and the row keeps its
    // values.
    EXPECT_FALSE(Run([this] { frm->dbgPadraoEditButtonClick(frm->dbgPadrao); }));

    EXPECT_TRUE(HostErrors().empty());
    EXPECT_EQ(Compoe().State(), dsBrowse);
    EXPECT_EQ(Value(Compoe(), "CDTIPOOPER"), "01");
    EXPECT_EQ(Value(Compoe(), "NMTIPOOPER"), "VENDA MERCADORIA");
}

// ---------------------------------------------------------------- the two-query check

class OperationTypeCheck : public OperationTypesFixture {};

// A registered type of the other Entrada/Saída kind is refused saying so.
TEST_F(OperationTypeCheck, ATypeOfTheOtherKindIsRefusedNamingItsKind) {
    OpenLists(kCompoe, kDeduz);
    ASSERT_TRUE(Incluir());
    ASSERT_TRUE(TypeCell("4"));
    // Two different questions: the first, for "04" among the exit types, finds nothing; the
    // second, for either kind, finds it as "E". That second answer is what lets the message name
    // "Entrada".
    Server().QueueData("GetPesqTipoOper", PesqTipoOperPacket({}));
    Server().QueueData("GetPesqTipoOper", PesqTipoOperPacket({{"04", "COMPRA", "E"}}));

    EXPECT_FALSE(Tab());

    EXPECT_EQ(HostErrors(), (Strings{"Tipo de operação cadastrado como Entrada: não pode ser incluído nesta lista."}));
    EXPECT_EQ(Compoe().State(), dsInsert);
    EXPECT_EQ(Value(Compoe(), "NMTIPOOPER"), "") << "nothing of the refused type is copied";
    EXPECT_EQ(frm->dbgPadrao->SelectedIndex(), 0);
}

// A new row whose code is retyped after a successful check is checked on
// its own: the kind of the earlier type is not sent, and nothing of it stays.
TEST_F(OperationTypeCheck, ARetypedCodeIsCheckedWithoutTheEarlierTypesKind) {
    OpenLists(kCompoe, kDeduz);
    ASSERT_TRUE(Focus(frm->dbgDeduzRec));
    ASSERT_TRUE(Incluir());
    ASSERT_TRUE(TypeCell("6"));
    QueueFreeType({"06", "DEVOLUCAO", "E"});
    ASSERT_TRUE(Tab());
    ASSERT_EQ(Value(Deduz(), "IDENTRSAIDOP"), "E");
    // Back to the code column, so that the new code can be typed over the one already checked.
    ASSERT_TRUE(SelectColumn(frm->dbgDeduzRec, 0));
    ClearCalls();
    ASSERT_TRUE(TypeCell("3"));
    QueueFreeType({"03", "COMPRA", "S"});

    ASSERT_TRUE(Tab());

    // The first argument is empty although the row held "E" from type "06". Sending that "E" would
    // have refused "03", which is an "S" type.
    EXPECT_EQ(Calls(), (Strings{R"(GetPesqTipoOper("", "03", "T", "N", ""))",
                                R"(GetPesqTipoOper("T", "03", "T", "S", "00001"))"}));
    EXPECT_EQ(Value(Deduz(), "CDTIPOOPER"), "03");
    EXPECT_EQ(Value(Deduz(), "NMTIPOOPER"), "COMPRA");
    EXPECT_EQ(Value(Deduz(), "IDENTRSAIDOP"), "S");
    EXPECT_TRUE(HostErrors().empty());
}

// A lookup with nothing to offer tells the user.
TEST_F(OperationTypeCheck, ALookupWithNothingToOfferSaysSo) {
    OpenLists(kCompoe, kDeduz);
    ASSERT_TRUE(Incluir());
    Server().QueueData("GetPesqTipoOper", PesqTipoOperPacket({}));
    // An empty answer counts as a failure with a message, unlike a cancelled pick, where the click
    // succeeds and nothing is said.
    EXPECT_FALSE(ClickEditButton(frm->dbgPadrao));
    EXPECT_EQ(HostErrors(), (Strings{"Não há tipo de operação disponível para incluir nesta lista."}));
    EXPECT_TRUE(Host().Picks().empty()) << "no empty dialog";
    EXPECT_EQ(Compoe().State(), dsInsert);
}

TEST_F(OperationTypeCheck, AComposingRowIsCheckedWithSaidaOnLeavingItsCodeAndAgainWhenPosted) {
    OpenLists(kCompoe, kDeduz);
    ASSERT_TRUE(Incluir());
    // The code is typed as "5" and goes out as "05" in both queries.
    ASSERT_TRUE(TypeCell("5"));
    QueueFreeType({"05", "VENDA ATIVO", "S"});

    ASSERT_TRUE(Tab());

    // The first query asks whether the code is registered, without a table; the second, with the
    // table, whether it is still unclassified there.
    EXPECT_EQ(Calls(), (Strings{R"(GetPesqTipoOper("S", "05", "T", "N", ""))",
                                R"(GetPesqTipoOper("S", "05", "T", "S", "00001"))"}));
    EXPECT_TRUE(ScopeAlwaysByReference());
    EXPECT_EQ(BusyLines(), (Strings{"busy: show kind 6", "busy: hide", "busy: show kind 6", "busy: hide"}));
    EXPECT_EQ(Compoe().State(), dsInsert);
    EXPECT_EQ(frm->dbgPadrao->SelectedIndex(), 1);
    EXPECT_EQ(Value(Compoe(), "CDTIPOOPER"), "05");
    EXPECT_EQ(Value(Compoe(), "NMTIPOOPER"), "VENDA ATIVO");
    EXPECT_EQ(Value(Compoe(), "IDENTRSAIDOP"), "S");
    EXPECT_EQ(Value(Compoe(), "CDSIMPLESNACIONAL"), "00001");
    EXPECT_EQ(Value(Compoe(), "IDTIPOOPERREC"), "C");

    ClearCalls();
    // Posting runs the check again and so needs its own pair of answers. The cursor already stands
    // in column 1, so no column-exit check comes on top.
    QueueFreeType({"05", "VENDA ATIVO", "S"});
    ASSERT_TRUE(Confirmar());

    // On posting, the third argument of the second query is the list's own letter, "C", where
    // leaving the column sent "T".
    EXPECT_EQ(Calls(), (Strings{R"(GetPesqTipoOper("S", "05", "T", "N", ""))",
                                R"(GetPesqTipoOper("S", "05", "C", "S", "00001"))", "SetTipoOper(delta(+1 ~0 -0))"}));
    EXPECT_EQ(Compoe().State(), dsBrowse);
    EXPECT_EQ(Compoe().RecordCount(), 3);
}

TEST_F(OperationTypeCheck, ATypedCodeIsTrimmedAndWidenedBeforeTheQueries) {
    for (const std::string typed : {"7", " 7", "7 "}) {
        SCOPED_TRACE("typed '" + typed + "'");
        // Each turn loads the lists afresh, and that also clears the calls, so index 0 below is
        // the first query of this turn.
        OpenLists(kCompoe, kDeduz);
        ASSERT_TRUE(Incluir());
        ASSERT_TRUE(TypeCell(typed));
        QueueFreeType({"07", "REMESSA", "S"});
        ASSERT_TRUE(Tab());
        ASSERT_FALSE(Calls().empty());
        EXPECT_EQ(Calls()[0], R"(GetPesqTipoOper("S", "07", "T", "N", ""))");
        EXPECT_EQ(frm->dbgPadrao->CellText(frm->dbgPadrao->Row(), 0), "07");
        // Ends the insert, so the next turn does not open the lists with a new row still pending.
        ASSERT_TRUE(Run([this] { Compoe().Cancel(); }));
    }
}

TEST_F(OperationTypeCheck, ATypedDeductingRowAsksWithAnEmptySelectorThenWithT) {
    OpenLists(kCompoe, kDeduz);
    ASSERT_TRUE(Focus(frm->dbgDeduzRec));
    ASSERT_TRUE(Incluir());
    // Typed, not looked up: the row has no Entrada/Saída value yet, and that is why the first
    // query goes out with an empty first argument.
    ASSERT_TRUE(TypeCell("6"));
    QueueFreeType({"06", "DEVOLUCAO", "E"});

    ASSERT_TRUE(Tab());

    EXPECT_EQ(Calls(), (Strings{R"(GetPesqTipoOper("", "06", "T", "N", ""))",
                                R"(GetPesqTipoOper("T", "06", "T", "S", "00001"))"}));
    EXPECT_EQ(Value(Deduz(), "IDENTRSAIDOP"), "E") << "filled from the server's record";
    EXPECT_EQ(Value(Deduz(), "IDTIPOOPERREC"), "D");

    // Posting checks again, now with the row's own Entrada/Saída value.
    ClearCalls();
    // The check on leaving the column has filled "E" into the row, so on posting both queries
    // carry that value instead of "" and "T".
    QueueFreeType({"06", "DEVOLUCAO", "E"});
    ASSERT_TRUE(Confirmar());
    EXPECT_EQ(Calls(), (Strings{R"(GetPesqTipoOper("E", "06", "T", "N", ""))",
                                R"(GetPesqTipoOper("E", "06", "D", "S", "00001"))", "SetTipoOper(delta(+1 ~0 -0))"}));
    EXPECT_TRUE(ScopeAlwaysByReference());
}

TEST_F(OperationTypeCheck, ALookedUpDeductingRowIsCheckedWithItsOwnSelectorTwiceWhenPostedFromItsCode) {
    OpenLists(kCompoe, kDeduz);
    ASSERT_TRUE(PickThroughLookup(frm->dbgDeduzRec, {"08", "ESTORNO", "S"}));
    ASSERT_EQ(frm->dbgDeduzRec->SelectedIndex(), 0);
    ClearCalls();
    // One pair for leaving the code column and one for the post. The first argument is "S" from
    // the start, because the lookup had already filled the kind.
    QueueFreeType({"08", "ESTORNO", "S"});
    QueueFreeType({"08", "ESTORNO", "S"});

    ASSERT_TRUE(Confirmar());

    // The code column is selected: the column-exit check with "T" runs first.
    EXPECT_EQ(Calls(), (Strings{R"(GetPesqTipoOper("S", "08", "T", "N", ""))",
                                R"(GetPesqTipoOper("S", "08", "T", "S", "00001"))",
                                R"(GetPesqTipoOper("S", "08", "T", "N", ""))",
                                R"(GetPesqTipoOper("S", "08", "D", "S", "00001"))", "SetTipoOper(delta(+1 ~0 -0))"}));
    EXPECT_EQ(Deduz().State(), dsBrowse);
}

TEST_F(OperationTypeCheck, AnEmptyCodePassesTheColumnButNotThePost) {
    OpenLists(kCompoe, kDeduz);
    ASSERT_TRUE(Incluir());

    // Leaving an empty code is allowed and asks the server nothing, so a user can move about in a
    // new row.
    ASSERT_TRUE(Tab());
    EXPECT_TRUE(HostErrors().empty());
    EXPECT_TRUE(Calls().empty());
    EXPECT_EQ(frm->dbgPadrao->SelectedIndex(), 1);

    // Posting is where an empty code is refused. The row stays in insert state and the cursor
    // returns from column 1 to the code, so the user can type at once.
    EXPECT_FALSE(Confirmar());

    EXPECT_EQ(HostErrors(), (Strings{"Tipo de operação deve ser informado."}));
    EXPECT_TRUE(Calls().empty());
    EXPECT_EQ(Compoe().State(), dsInsert);
    EXPECT_EQ(FocusedName(), "dbgPadrao");
    EXPECT_EQ(frm->dbgPadrao->SelectedIndex(), 0) << "the cursor goes back to the code";
    EXPECT_FALSE(Host().BusyOnScreen());
}

TEST_F(OperationTypeCheck, AnUnregisteredCodeIsRefusedAfterAskingForItInEitherKind) {
    OpenLists(kCompoe, kDeduz);
    ASSERT_TRUE(Incluir());
    ASSERT_TRUE(TypeCell("9"));
    // Both answers are empty: not found among the exit types, then not found in either kind. Only
    // then is the code called unregistered; a hit on the second query would give the message that
    // names its kind.
    Server().QueueData("GetPesqTipoOper", PesqTipoOperPacket({}));
    Server().QueueData("GetPesqTipoOper", PesqTipoOperPacket({}));

    EXPECT_FALSE(Tab());

    EXPECT_EQ(HostErrors(), (Strings{"Tipo de operação não cadastrado."}));
    EXPECT_EQ(Calls(), (Strings{R"(GetPesqTipoOper("S", "09", "T", "N", ""))",
                                R"(GetPesqTipoOper("T", "09", "T", "N", ""))"}));
    EXPECT_EQ(FocusedName(), "dbgPadrao");
    EXPECT_EQ(frm->dbgPadrao->SelectedIndex(), 0);
    EXPECT_EQ(Compoe().State(), dsInsert);
    // The refusal keeps "09", widened from the typed "9", for the user to correct.
    EXPECT_EQ(Value(Compoe(), "CDTIPOOPER"), "09") << "the typed code stays, normalised";
    EXPECT_FALSE(Host().BusyOnScreen());
}

TEST_F(OperationTypeCheck, AClassifiedCodeClearsNameAndEntradaSaidaKeepsTheCodeAndRefusesThePost) {
    OpenLists(kCompoe, kDeduz);
    ASSERT_TRUE(PickThroughLookup(frm->dbgDeduzRec, {"08", "ESTORNO", "S"}));
    ASSERT_EQ(Value(Deduz(), "NMTIPOOPER"), "ESTORNO");
    // The first answer says the type is registered, the second, being empty, that it is no longer
    // free. One pair is enough, because the check on leaving the code column already fails and the
    // post is not reached.
    Server().QueueData("GetPesqTipoOper", PesqTipoOperPacket({{"08", "ESTORNO", "S"}}));
    Server().QueueData("GetPesqTipoOper", PesqTipoOperPacket({}));
    ClearHost();

    EXPECT_FALSE(Confirmar());

    EXPECT_EQ(HostErrors(), (Strings{"Tipo de operação já cadastrado."}));
    EXPECT_EQ(Deduz().State(), dsInsert);
    EXPECT_EQ(Value(Deduz(), "CDTIPOOPER"), "08");
    // Name and kind are cleared so that the row does not describe a type it was refused, while the
    // code above stays to be corrected.
    EXPECT_TRUE(Deduz().FieldByName("NMTIPOOPER").IsNull());
    EXPECT_TRUE(Deduz().FieldByName("IDENTRSAIDOP").IsNull());
    EXPECT_EQ(FocusedName(), "dbgDeduzRec");
    EXPECT_EQ(frm->dbgDeduzRec->SelectedIndex(), 0);
    EXPECT_EQ(CallsOf("SetTipoOper").size(), 0u);
    EXPECT_FALSE(Host().BusyOnScreen());
}

TEST_F(OperationTypeCheck, AFailedQueryHidesTheAnimationAndKeepsTheCursorOnTheCode) {
    OpenLists(kCompoe, kDeduz);
    ASSERT_TRUE(Incluir());
    ASSERT_TRUE(TypeCell("5"));
    // A broken connection, not a refusal: the user gets the screen's own wording about a server
    // that stopped responding rather than this text.
    Server().FailNext("GetPesqTipoOper", "conexão perdida");

    EXPECT_FALSE(Tab());

    // An ASSERT, because the next line reads the first element.
    ASSERT_EQ(HostErrors().size(), 1u);
    EXPECT_NE(HostErrors()[0].find("parou de responder"), std::string::npos) << HostErrors()[0];
    EXPECT_FALSE(Host().BusyOnScreen());
    EXPECT_EQ(frm->dbgPadrao->SelectedIndex(), 0);
    EXPECT_EQ(Compoe().State(), dsInsert);
}

// ---------------------------------------------------------------- saving

class OperationTypeSaving : public OperationTypesFixture {
protected:
    // Adds code through the lookup and posts it with the toolbar.
    bool AddThroughLookup(TDBGrid* grid, const PesqTipoOperRow& row) {
        if (!PickThroughLookup(grid, row)) return false;
        // Two pairs of answers: after the pick the cursor still stands on the code, so the toolbar
        // post first runs the column-exit check and then the check of the post itself.
        QueueFreeType(row);
        QueueFreeType(row);
        return Confirmar();
    }
    // The change packet of the index-th SetTipoOper call.
    ChangePacket SentDelta(std::size_t index) {
        std::vector<TFakeCall> sets;
        for (const auto& c : Server().Calls())
            if (c.method == "SetTipoOper") sets.push_back(c);
        // EXPECT_LT records the failure but does not stop, so the range is tested again before the
        // element is read. A missing call or a different argument gives an empty packet, and
        // callers assert the row count before they index into it.
        EXPECT_LT(index, sets.size());
        if (index >= sets.size() || sets[index].args.size() != 1 || !sets[index].args[0].IsDelta()) return {};
        return sets[index].args[0].Delta();
    }
    static std::string Cell(const ChangePacket& d, const PacketRow& row, const char* column) {
        int i = d.ColumnIndex(column);
        // A missing column or a value that is not text, null included, gives "?", which matches
        // none of the expected values and makes the comparison fail visibly.
        return i < 0 || !row[static_cast<std::size_t>(i)].IsString() ? "?" : row[static_cast<std::size_t>(i)].AsString();
    }
};

TEST_F(OperationTypeSaving, APostedRowIsSentOnceWithItsListLetterAndTheCacheIsToldOnce) {
    // Pointers to members let the same steps run for both lists; they are bound to the screen
    // through frm->* where they are used.
    struct Case {
        const char* name;
        TDBGrid* TfrmReceitaBruta::* grid;
        TClientDataSet* TfrmReceitaBruta::* list;
        const char* letter;
    };
    for (const Case& c : {Case{"composing", &TfrmReceitaBruta::dbgPadrao, &TfrmReceitaBruta::cdsCompoeRec, "C"},
                          Case{"deducting", &TfrmReceitaBruta::dbgDeduzRec, &TfrmReceitaBruta::cdsDeduzRec, "D"}}) {
        SCOPED_TRACE(c.name);
        OpenLists(kCompoe, kDeduz);
        ASSERT_TRUE(AddThroughLookup(frm->*c.grid, {"09", "BONIFICACAO", "S"}));

        // Index 0 in both turns, since OpenLists clears the recorded calls.
        ChangePacket d = SentDelta(0);
        ASSERT_EQ(d.inserted.size(), 1u);
        EXPECT_TRUE(d.deleted.empty());
        EXPECT_TRUE(d.modified.empty());
        EXPECT_EQ(Cell(d, d.inserted[0], "CDTIPOOPER"), "09");
        EXPECT_EQ(Cell(d, d.inserted[0], "IDTIPOOPERREC"), c.letter);
        EXPECT_EQ(Cell(d, d.inserted[0], "CDSIMPLESNACIONAL"), "00001");
        // A single refresh that names one table: the save tells the cache once, however many
        // queries came before it.
        EXPECT_EQ(Host().CacheRefreshes(), (std::vector<Strings>{{"TIPOOPERAC"}}));
        EXPECT_EQ((frm->*c.list)->ChangeCount(), 0);
        EXPECT_FALSE(Host().BusyOnScreen());
        const Strings busy = BusyLines();
        // Guards the subtraction below, which would wrap around on a shorter list.
        ASSERT_GE(busy.size(), 2u);
        // The save shows kind 1, the queries kind 6. Only the last two lines are compared, because
        // the lookup and the checks have left theirs before them.
        EXPECT_EQ(busy[busy.size() - 2], "busy: show kind 1");
        EXPECT_EQ(busy.back(), "busy: hide");
    }
}

// A refused save is told once, the list shows what the server holds, and the
// next change goes alone.
TEST_F(OperationTypeSaving, ARefusedSaveReloadsTheListAndTheNextChangeGoesAlone) {
    OpenLists(kCompoe, kDeduz);
    // Answers are queued by method, so the refusal waits for SetTipoOper while the lookup and the
    // checks in between take their own.
    Server().QueueRefusal("SetTipoOper", "Tabela bloqueada.");
    // After a refused save the list is loaded again, which takes this answer.
    Server().QueueData("GetTipoOper", TipoOperPacket(kCompoe));
    EXPECT_FALSE(AddThroughLookup(frm->dbgPadrao, {"09", "BONIFICACAO", "S"}));

    EXPECT_EQ(HostErrors(), (Strings{"Tabela bloqueada."}));
    EXPECT_FALSE(Host().BusyOnScreen());
    EXPECT_TRUE(Host().CacheRefreshes().empty());
    EXPECT_EQ(Compoe().State(), dsBrowse);
    EXPECT_EQ(Compoe().RecordCount(), 2) << "the refused row is not shown as saved";
    // The reload also empties the change log. If "09" stayed in it, the next save would send it
    // along with the new row.
    EXPECT_EQ(Compoe().ChangeCount(), 0);

    ASSERT_TRUE(AddThroughLookup(frm->dbgPadrao, {"11", "DOACAO", "S"}));
    // The refused call was recorded as index 0, so the second save is index 1. It must hold "11"
    // alone.
    ChangePacket d = SentDelta(1);
    ASSERT_EQ(d.inserted.size(), 1u);
    EXPECT_EQ(Cell(d, d.inserted[0], "CDTIPOOPER"), "11");
    EXPECT_EQ(Compoe().ChangeCount(), 0);
    EXPECT_EQ(Host().CacheRefreshes().size(), 1u);
}

TEST_F(OperationTypeSaving, ARefusedSaveWhoseReloadFailsClosesTheList) {
    OpenLists(kCompoe, kDeduz);
    Server().QueueRefusal("SetTipoOper", "Tabela bloqueada.");
    Server().FailNext("GetTipoOper", "connection reset");
    EXPECT_FALSE(AddThroughLookup(frm->dbgPadrao, {"09", "BONIFICACAO", "S"}));
    // The reload fails as well, but only the refusal is reported; the user gets one message for
    // one action.
    EXPECT_EQ(HostErrors(), (Strings{"Tabela bloqueada."}));
    // With no rows that can be relied on, the list is closed and the reload flag is set, so the
    // next entry into a grid loads it again.
    EXPECT_FALSE(Compoe().Active());
    EXPECT_TRUE(frm->BoRecarregaTipoOper());
    EXPECT_FALSE(Host().BusyOnScreen());
}

TEST_F(OperationTypeSaving, DeletingARowSendsItsDeleteThroughTheSameSave) {
    OpenLists(kCompoe, kDeduz);
    ASSERT_TRUE(Focus(frm->dbgDeduzRec));
    // The first row of the sorted list is "02", the entry type, although it was queued second.
    Deduz().First();
    // Answers the question that Excluir asks before it deletes.
    Host().QueueYes();

    ASSERT_TRUE(Excluir());

    // The save is the only call: deleting does not run the two-query check.
    EXPECT_EQ(Calls(), (Strings{"SetTipoOper(delta(+0 ~0 -1))"}));
    ChangePacket d = SentDelta(0);
    ASSERT_EQ(d.deleted.size(), 1u);
    EXPECT_EQ(Cell(d, d.deleted[0], "CDTIPOOPER"), "02");
    EXPECT_EQ(Deduz().RecordCount(), 1);
    EXPECT_EQ(Host().CacheRefreshes().size(), 1u);
}

TEST_F(OperationTypeSaving, NothingInTheLogMeansNoCallAndNoAnimation) {
    OpenLists(kCompoe, kDeduz);
    // Calls the after-post handlers directly with an empty change log. They must look at the log
    // before they show the animation or call the server.
    ASSERT_TRUE(Run([this] {
        frm->cdsCompoeRecAfterPost(Compoe());
        frm->cdsDeduzRecAfterPost(Deduz());
    }));
    EXPECT_TRUE(Calls().empty());
    EXPECT_TRUE(HostLines().empty());
}

// ---------------------------------------------------------------- no edits, no keyboard deletes

class OperationTypeKeys : public OperationTypesFixture {};

TEST_F(OperationTypeKeys, AnExistingRowCannotBePutIntoEditBySilentRefusal) {
    OpenLists(kCompoe, kDeduz);
    for (TClientDataSet* list : {&Compoe(), &Deduz()}) {
        const std::string before = Value(*list, "CDTIPOOPER");
        // Edit is aborted without a message: Run gives false, the state stays dsBrowse and no host
        // error is left.
        EXPECT_FALSE(Run([list] { list->Edit(); })) << list->Name();
        EXPECT_EQ(list->State(), dsBrowse) << list->Name();
        EXPECT_EQ(Value(*list, "CDTIPOOPER"), before);
    }
    EXPECT_TRUE(HostErrors().empty());
}

TEST_F(OperationTypeKeys, TypingOverAnExistingCodeChangesNothingAndTabStillMovesOn) {
    OpenLists(kCompoe, kDeduz);
    ASSERT_EQ(frm->dbgPadrao->SelectedIndex(), 0);

    // TypeCell succeeds although nothing changes: the keystroke is swallowed and is not treated as
    // an error.
    ASSERT_TRUE(TypeCell("9"));

    EXPECT_EQ(Compoe().State(), dsBrowse);
    EXPECT_FALSE(frm->dbgPadrao->EditorMode());
    EXPECT_EQ(Value(Compoe(), "CDTIPOOPER"), "01");
    EXPECT_TRUE(HostErrors().empty());
    ASSERT_TRUE(Tab());
    EXPECT_EQ(frm->dbgPadrao->SelectedIndex(), 1);
}

TEST_F(OperationTypeKeys, OnlyTheCodeOfARowNotBeingInsertedRefusesCharacters) {
    OpenLists(kCompoe, kDeduz);
    struct Case {
        bool inserting;
        int column;
        char32_t key;
        bool passes;
    };
    // Key 8 is backspace, 9 tab and 13 enter. Backspace is refused like a character because it
    // would change the code; tab and enter pass, so the user can still move on. In column 1, or
    // while inserting, the rule does not apply.
    const std::vector<Case> cases = {
        {false, 0, U'9', false}, {false, 0, U'a', false}, {false, 0, 8, false},  {false, 0, 9, true},
        {false, 0, 13, true},    {false, 1, U'9', true},  {true, 0, U'9', true}, {true, 0, 8, true},
    };
    for (TDBGrid* grid : {frm->dbgPadrao, frm->dbgDeduzRec}) {
        TDataSet& list = *grid->DataSet();
        for (const Case& c : cases) {
            ASSERT_TRUE(Run([&] {
                // Changes state only when the case needs it, so two inserting cases in a row share
                // one new row and two browsing cases cancel nothing.
                if (c.inserting && list.State() != dsInsert) list.Insert();
                if (!c.inserting && list.State() == dsInsert) list.Cancel();
                grid->SetSelectedIndex(c.column);
            }));
            char32_t key = c.key;
            // One handler serves both grids and has to work from the grid it is given. The key
            // goes by reference, and setting it to zero swallows it.
            frm->dbgPadraoKeyPress(grid, key);
            EXPECT_EQ(key == c.key, c.passes) << grid->Name() << " inserting " << c.inserting << " column "
                                               << c.column << " key " << static_cast<int>(c.key);
            if (!c.passes) {
                EXPECT_EQ(key, U'\0');
            }
        }
        // The last case leaves a new row behind; it is dropped before the next grid is tested.
        ASSERT_TRUE(Run([&] { list.Cancel(); }));
    }
}

TEST_F(OperationTypeKeys, CtrlDeleteDeletesNothingInEitherGrid) {
    OpenLists(kCompoe, kDeduz);
    for (TDBGrid* grid : {frm->dbgPadrao, frm->dbgDeduzRec}) {
        // The grid's own keyboard delete would go ahead if the key reached it.
        grid->ConfirmDeleteHook = [](TDBGrid&) { return true; };
        ASSERT_TRUE(Focus(grid));
        // Extra modifiers must not get round the rule: Shift or Alt held together with Ctrl still
        // deletes nothing.
        for (TShiftState shift : {TShiftState(ssCtrl), TShiftState{ssCtrl, ssShift}, TShiftState{ssCtrl, ssAlt}}) {
            ASSERT_TRUE(Press(VK_DELETE, shift));
            EXPECT_EQ(grid->DataSet()->RecordCount(), 2) << grid->Name();
        }
    }
    EXPECT_TRUE(Calls().empty());
    // No question was asked either: the key is stopped before the delete starts, not answered with
    // No.
    EXPECT_TRUE(Host().Questions().empty());
}

TEST_F(OperationTypeKeys, CtrlDeleteIsTheOnlyKeyTheKeyDownRuleTakes) {
    OpenLists(kCompoe, kDeduz);
    struct Case {
        WORD key;
        TShiftState shift;
        bool dropped;
    };
    for (const Case& c : {Case{VK_DELETE, ssCtrl, true}, Case{VK_DELETE, {ssCtrl, ssShift}, true},
                          Case{VK_DELETE, {}, false}, Case{VK_DELETE, ssShift, false}, Case{'D', ssCtrl, false},
                          Case{VK_INSERT, {}, false}}) {
        // A copy, because the handler takes the key by reference and sets it to 0 to drop it. The
        // case keeps the original for the message.
        WORD key = c.key;
        frm->dbgPadraoKeyDown(frm->dbgPadrao, key, c.shift);
        EXPECT_EQ(key == 0, c.dropped) << "key " << c.key << " shift " << c.shift.Bits();
    }
}

// ---------------------------------------------------------------- leaving a grid

class OperationTypeExit : public OperationTypesFixture {};

TEST_F(OperationTypeExit, LeavingTheGridWithAFilledNewRowPostsItWithTheCheck) {
    OpenLists(kCompoe, kDeduz);
    ASSERT_TRUE(Focus(frm->dbgDeduzRec));
    ASSERT_TRUE(Incluir());
    ASSERT_TRUE(TypeCell("6"));
    // Leaving the grid first leaves the code column and then posts the row, and both steps run the
    // check.
    QueueFreeType({"06", "DEVOLUCAO", "E"});
    QueueFreeType({"06", "DEVOLUCAO", "E"});

    ASSERT_TRUE(Focus(frm->dbgPadrao));

    // The first argument changes from "" and "T" to "E", because the first check has filled the
    // row's kind before the post checks it again.
    EXPECT_EQ(Calls(), (Strings{R"(GetPesqTipoOper("", "06", "T", "N", ""))",
                                R"(GetPesqTipoOper("T", "06", "T", "S", "00001"))",
                                R"(GetPesqTipoOper("E", "06", "T", "N", ""))",
                                R"(GetPesqTipoOper("E", "06", "D", "S", "00001"))", "SetTipoOper(delta(+1 ~0 -0))"}));
    EXPECT_EQ(Deduz().State(), dsBrowse);
    EXPECT_EQ(Deduz().RecordCount(), 3);
    EXPECT_EQ(FocusedName(), "dbgPadrao");
}

TEST_F(OperationTypeExit, LeavingTheGridWithAnEmptyNewRowIsRefusedAndKeepsTheFocus) {
    OpenLists(kCompoe, kDeduz);
    ASSERT_TRUE(Focus(frm->dbgDeduzRec));
    ASSERT_TRUE(Incluir());

    // Leaving the grid posts the pending row. The empty code fails that post, which also refuses
    // the focus change, so the new row is neither lost nor left pending behind another grid.
    EXPECT_FALSE(Focus(frm->dbgPadrao));

    EXPECT_EQ(HostErrors(), (Strings{"Tipo de operação deve ser informado."}));
    EXPECT_EQ(Deduz().State(), dsInsert);
    EXPECT_EQ(FocusedName(), "dbgDeduzRec");
    EXPECT_EQ(frm->dbgDeduzRec->SelectedIndex(), 0);
    EXPECT_TRUE(Calls().empty());
}

}  // namespace
