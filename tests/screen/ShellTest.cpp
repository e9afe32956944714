// The screen's creation and start-up: FormCreate's steps in order, the
// connection's BeforeConnect, a failing connection, and what the screen is
// right after IniProc.
#include "tests/screen/ScreenFixture.h"

#include "platform/hostlib/Busy.h"
#include "screen/Module.h"

using namespace hlv;

namespace {

// Checks how the screen is created, restored, closed and destroyed. The constructor switches off
// creation during set-up, so each test first arranges the server or host and then calls
// CreateScreen itself. The tests watch frm and boIdCriado, which have to agree: both are set after
// a successful creation and both are cleared after a refusal, a close or the death of the owner.
// Logged connects, busy lines and cursor lines are compared as whole lists, so an extra step or a
// wrong order fails as surely as a missing one.
class ShellTest : public ScreenFixture {
protected:
    ShellTest() { createOnSetUp = false; }
};

// Takes the year from Now() instead of a literal, so the expected text of spinAno moves with the
// calendar.
std::string ThisYear() { return Now().Format("yyyy"); }

}  // namespace

TEST_F(ShellTest, CreationConnectsBehindTheConnectingAnimation) {
    CreateScreen();
    ASSERT_NE(frm, nullptr);
    EXPECT_TRUE(boIdCriado);
    EXPECT_EQ(Server().Connects(), (Strings{"127.0.0.1:3050"}));
    EXPECT_EQ(BusyLines(), (Strings{"busy: show kind 0", "busy: hide"}));
    EXPECT_EQ(Host().Cursor(), THostCursor::crDefault);
    EXPECT_TRUE(frm->netReceitaBruta->Connected());
    EXPECT_EQ(frm->netReceitaBruta->ServerName(), "HLV30512.rdmReceitaBruta");
    EXPECT_FALSE(frm->netReceitaBruta->ThrowException());
    EXPECT_TRUE(Calls().empty()) << "creation calls no module method";
}

TEST_F(ShellTest, FormCreateLeavesTheOperationTypePageReadyAndEverythingClosed) {
    CreateScreen();
    ASSERT_NE(frm, nullptr);
    // The active page and the checked menu item are two separate states that have to match, so
    // both are checked.
    EXPECT_EQ(frm->pgcPadrao->ActivePage(), frm->tshPadrao);
    EXPECT_TRUE(frm->mnuTipoOper->Checked());
    EXPECT_FALSE(frm->mnuRecBruta->Checked());
    EXPECT_EQ(frm->spinAno->Text(), ThisYear());
    // ThisYear() could share a formatting slip with the screen; the length check holds on its own,
    // since a year such as 2024 must give exactly 4 characters.
    EXPECT_EQ(frm->spinAno->Text().size(), 4u);
    EXPECT_EQ(frm->VrSaldoNegAnterior(), 0.0);
    for (TClientDataSet* cds : {frm->cdsCompoeRec, frm->cdsDeduzRec, frm->cdsReceitaBruta})
        EXPECT_FALSE(cds->Active()) << cds->Name();
    // Month pick list built at creation (twelve months).
    EXPECT_TRUE(frm->cdsPesqMes->Active());
}

TEST_F(ShellTest, OnlyTheFiveInsertOnlyFieldsAreMarked) {
    CreateScreen();
    ASSERT_NE(frm, nullptr);
    // The list holds field objects, not names: CDTIPOOPER appears in two data sets and each
    // instance has to be listed for itself.
    const std::vector<TField*> marked = {frm->cdsCompoeRecCDTIPOOPER, frm->cdsDeduzRecCDTIPOOPER,
                                         frm->cdsReceitaBrutaDTREFRECEITABR, frm->cdsReceitaBrutaVRRECEITABR,
                                         frm->cdsReceitaBrutaIDSTATUSMES};
    for (TClientDataSet* cds : {frm->cdsCompoeRec, frm->cdsDeduzRec, frm->cdsReceitaBruta, frm->cdsEmpresa,
                                frm->cdsTabelaSN, frm->cdsTipoOper, frm->cdsVdReceita, frm->cdsReceitaAnterior,
                                frm->cdsNotasLanc, frm->cdsPesqMes})
        for (TField* f : cds->Fields()) {
            bool isMarked = std::find(marked.begin(), marked.end(), f) != marked.end();
            // Works in both directions: a listed field without its mark fails, and so does any
            // other field that carries one.
            EXPECT_EQ(f->Tag(), isMarked ? 1 : 0) << cds->Name() << "." << f->FieldName();
        }
}

// FormCreate itself clears both reload flags; showing the screen then puts
// the focus into the header, whose enter rule marks every list stale.
TEST_F(ShellTest, ReloadFlagsAreClearedByFormCreateAndSetByTheFirstEntryIntoTheHeader) {
    // Built by hand and not yet created, so the flags and the balance can be spoiled first.
    // Without that, untouched default values would pass for values reset by FormCreate.
    auto* screen = new TfrmReceitaBruta(nullptr);
    ScreenTestAccess::boRecarregaAno(*screen) = true;
    ScreenTestAccess::boRecarregaTipoOper(*screen) = true;
    ScreenTestAccess::vrSaldoNegAnterior(*screen) = 12.5;
    screen->DoCreate();
    EXPECT_FALSE(screen->BoRecarregaAno());
    EXPECT_FALSE(screen->BoRecarregaTipoOper());
    EXPECT_EQ(screen->VrSaldoNegAnterior(), 0.0);
    EXPECT_FALSE(screen->BoRecalcula());
    // This first screen has no owner, so the test must delete it itself, before CreateScreen makes
    // the one that frm points to.
    delete screen;

    CreateScreen();
    ASSERT_NE(frm, nullptr);
    EXPECT_EQ(FocusedName(), "medEmpresa");
    EXPECT_TRUE(frm->BoRecarregaAno());
    EXPECT_TRUE(frm->BoRecarregaTipoOper());
}

TEST_F(ShellTest, RefusedConnectionCreatesNoScreenAndLeavesNoAnimationOrHourglass) {
    Server().RefuseConnections(true);
    EXPECT_ANY_THROW(CreateScreen());
    EXPECT_EQ(frm, nullptr);
    EXPECT_FALSE(boIdCriado);
    EXPECT_FALSE(Host().BusyOnScreen());
    // The hide has to be logged although the connect threw, so the clean-up must also run on the
    // exception path.
    EXPECT_EQ(BusyLines(), (Strings{"busy: show kind 0", "busy: hide"}));
    EXPECT_EQ(Host().Cursor(), THostCursor::crDefault);
    // Cursor() shows only the final state; the last host line proves in addition that nothing was
    // done after the hourglass was taken back.
    EXPECT_EQ(HostLines().back(), "cursor: default");
    // A null frm would not reveal a half-built form that is still registered, so the application's
    // own list is searched too.
    for (TForm* f : Application().Forms()) EXPECT_EQ(dynamic_cast<TfrmReceitaBruta*>(f), nullptr);

    // The next call tries again.
    Server().RefuseConnections(false);
    CreateScreen();
    EXPECT_NE(frm, nullptr);
    EXPECT_TRUE(boIdCriado);
}

TEST_F(ShellTest, ServerThatDoesNotHostTheModuleIsRefusedAtCreation) {
    // The server accepts connections here but lists only another module, so the refusal comes from
    // the module name and not from the network.
    Server().SetModules({"OUTRO.rdmOutro"});
    EXPECT_ANY_THROW(CreateScreen());
    EXPECT_EQ(frm, nullptr);
    EXPECT_FALSE(boIdCriado);
    EXPECT_FALSE(Host().BusyOnScreen());
}

TEST_F(ShellTest, HostAndPortAreReadFromTheHostAtEveryConnect) {
    CreateScreen();
    ASSERT_NE(frm, nullptr);
    // Changed after the first connect. The open connection would hide the new values, so it is
    // dropped next to make the following call connect again.
    Host().SetConfiguration(THostConfig{"10.0.0.7", 4242});
    Server().DropConnections();
    // The answer must be queued before the focus moves, because leaving medEmpresa is what sends
    // GetEmpresa.
    Server().QueueData("GetEmpresa", EmpresaPacket({{"01", "ACME"}}));
    Type(frm->medEmpresa, "1");
    EXPECT_TRUE(Focus(frm->medTabelaSN));
    EXPECT_EQ(Server().Connects(), (Strings{"127.0.0.1:3050", "10.0.0.7:4242"}));
    EXPECT_EQ(frm->netReceitaBruta->Host(), "10.0.0.7");
    EXPECT_EQ(frm->netReceitaBruta->Port(), 4242);
}

TEST_F(ShellTest, IniProcTwiceCreatesOneScreenAndRestoresIt) {
    CreateScreen();
    TfrmReceitaBruta* first = frm;
    ASSERT_NE(first, nullptr);
    // Minimised on purpose: with a normal window, the restore by the second call could not be told
    // from doing nothing.
    first->SetWindowState(wsMinimized);
    ClearHost();
    CreateScreen();
    EXPECT_EQ(frm, first);
    EXPECT_EQ(frm->WindowState(), wsNormal);
    EXPECT_EQ(Server().Connects().size(), 1u) << "no second connection";
    EXPECT_EQ(HostLines(), (Strings{"cursor: hourglass", "cursor: default"}));
    int screens = 0;
    for (TForm* f : Application().Forms()) screens += dynamic_cast<TfrmReceitaBruta*>(f) != nullptr;
    EXPECT_EQ(screens, 1);
}

TEST_F(ShellTest, ClosingTheScreenForgetsItAndTheNextIniProcCreatesANewOne) {
    CreateScreen();
    ASSERT_NE(frm, nullptr);
    EXPECT_TRUE(Run([&] { frm->Close(); }));
    EXPECT_EQ(frm, nullptr);
    EXPECT_FALSE(boIdCriado);
    CreateScreen();
    ASSERT_NE(frm, nullptr);
    EXPECT_TRUE(boIdCriado);
    // One connect for each screen: the new one does not take over the connection of the closed
    // one.
    EXPECT_EQ(Server().Connects().size(), 2u);
}

TEST_F(ShellTest, DestroyingTheHostsMainWindowDestroysTheScreen) {
    auto* mainWindow = new TForm(nullptr, "frmPrincipal");
    // Must be set before CreateScreen, because the screen takes the main form as its owner when it
    // is created.
    Application().SetMainForm(mainWindow);
    CreateScreen();
    ASSERT_NE(frm, nullptr);
    EXPECT_EQ(frm->Owner(), mainWindow);
    // Unhooked before the delete, so the application does not keep a pointer to a destroyed form.
    Application().SetMainForm(nullptr);
    // An owner destroys the components it owns, so this one delete also ends the screen, which
    // then has to clear frm and boIdCriado by itself.
    delete mainWindow;
    EXPECT_EQ(frm, nullptr);
    EXPECT_FALSE(boIdCriado);
}
