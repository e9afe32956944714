// The module as a host sees it: loaded with dlopen, entered through its
// exported IniProc, its exported variables read through their addresses.
#include <dlfcn.h>

#include "package/Pkg_hlv30512.h"
#include "tests/screen/ScreenFixture.h"

using namespace hlv;

namespace {

class PackageTest : public ScreenFixture {
protected:
    PackageTest() { createOnSetUp = false; }

    void SetUp() override {
        ScreenFixture::SetUp();
        // Kept mapped after dlclose: the module registers resource property
        // setters (the connection class) in the control model's process-wide
        // registry, which outlives the test and is destroyed at exit.
        handle_ = dlopen(HLV_PACKAGE_PATH, RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
        ASSERT_NE(handle_, nullptr) << dlerror();
    }
    void TearDown() override {
        if (handle_) {
            if (auto fin = Sym<TPackageProc>("Finalize")) fin();
            dlclose(handle_);
        }
        ScreenFixture::TearDown();
    }
    template <class T>
    T Sym(const char* name) {
        return reinterpret_cast<T>(dlsym(handle_, name));
    }

    void* handle_ = nullptr;
};

}  // namespace

TEST_F(PackageTest, IniProcCreatesOneScreenAndANewOneAfterTheScreenIsDestroyed) {
    auto init = Sym<TPackageProc>("Initialize");
    auto iniProc = Sym<TIniProc>("IniProc");
    auto screenForm = Sym<TForm* (*)()>("hlv_ScreenForm");
    auto* form = Sym<TfrmReceitaBruta**>("frmReceitaBruta");
    auto* created = Sym<bool*>("boIdCriado");
    ASSERT_TRUE(init && iniProc && screenForm && form && created);

    init();
    EXPECT_FALSE(*created);
    EXPECT_EQ(*form, nullptr);

    iniProc();
    ASSERT_NE(*form, nullptr);
    EXPECT_TRUE(*created);
    TForm* first = screenForm();
    EXPECT_EQ(first, static_cast<TForm*>(*form));
    EXPECT_EQ(first->Name(), "frmReceitaBruta");
    EXPECT_EQ(first->Caption(), "Cálculo Receita Bruta (Simples Nacional)");

    first->SetWindowState(wsMaximized);
    iniProc();
    EXPECT_EQ(screenForm(), first) << "a second call shows the same screen";
    EXPECT_EQ(first->WindowState(), wsNormal);
    EXPECT_EQ(Server().Connects().size(), 1u);

    // Closed by the user: the module forgets it, the next call creates anew.
    EXPECT_TRUE(Run([&] { first->Close(); }));
    EXPECT_EQ(*form, nullptr);
    EXPECT_FALSE(*created);
    iniProc();
    EXPECT_NE(*form, nullptr);
    EXPECT_TRUE(*created);
    EXPECT_EQ(Server().Connects().size(), 2u);
    EXPECT_EQ(Host().Cursor(), THostCursor::crDefault);
}

TEST_F(PackageTest, ThePackageTableListsTheUnitWithItsRoutines) {
    auto table = Sym<TGetPackageInfoTable>("GetPackageInfoTable");
    ASSERT_NE(table, nullptr);
    const TPackageInfoTable* info = table();
    ASSERT_EQ(info->UnitCount, 1);
    EXPECT_STREQ(info->Units[0].Name, "Cli_hlv30512");
    EXPECT_EQ(reinterpret_cast<void*>(info->Units[0].Initialization), dlsym(handle_, "Cli_hlv30512_Initialization"));
    EXPECT_EQ(reinterpret_cast<void*>(info->Units[0].Finalization), dlsym(handle_, "Cli_hlv30512_Finalization"));
}

TEST_F(PackageTest, UnitInitializationResetsTheFlagOnTheFirstLoadOnly) {
    auto init = Sym<TPackageProc>("Initialize");
    auto iniProc = Sym<TIniProc>("IniProc");
    auto* created = Sym<bool*>("boIdCriado");
    init();
    iniProc();
    ASSERT_TRUE(*created);
    init();  // a later initialization of the same load leaves the screen alone
    EXPECT_TRUE(*created);
}

TEST_F(PackageTest, FinalizationFreesAScreenStillOpen) {
    auto init = Sym<TPackageProc>("Initialize");
    auto fin = Sym<TPackageProc>("Finalize");
    auto iniProc = Sym<TIniProc>("IniProc");
    auto* form = Sym<TfrmReceitaBruta**>("frmReceitaBruta");
    auto* created = Sym<bool*>("boIdCriado");
    init();
    iniProc();
    ASSERT_NE(*form, nullptr);
    fin();
    EXPECT_EQ(*form, nullptr);
    EXPECT_FALSE(*created);
    for (TForm* f : Application().Forms()) EXPECT_NE(f->Name(), "frmReceitaBruta");
}

TEST_F(PackageTest, AFailedCreationLeavesNoScreenAndRestoresTheCursor) {
    auto init = Sym<TPackageProc>("Initialize");
    auto iniProc = Sym<TIniProc>("IniProc");
    auto* form = Sym<TfrmReceitaBruta**>("frmReceitaBruta");
    auto* created = Sym<bool*>("boIdCriado");
    init();
    Server().RefuseConnections(true);
    EXPECT_ANY_THROW(iniProc());
    EXPECT_EQ(*form, nullptr);
    EXPECT_FALSE(*created);
    EXPECT_EQ(Host().Cursor(), THostCursor::crDefault);
    EXPECT_FALSE(Host().BusyOnScreen());
}
