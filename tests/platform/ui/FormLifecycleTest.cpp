// Forms and the event loop: showing, closing and releasing, the exception
// display, and the data-aware label and navigator.

#include <functional>
#include "platform/data/DataError.h"
#include <gtest/gtest.h>

#include <memory>

#include "platform/data/ClientDataSet.h"
#include "platform/data/DataSource.h"
#include "platform/ui/Application.h"
#include "platform/ui/DBCtrls.h"
#include "platform/ui/Form.h"
#include "platform/ui/StdCtrls.h"
#include "tests/platform/ui/UiTestSupport.h"

using namespace hlv;
using hlv::test::ShownErrors;

namespace {

TEST(UiEventLoop, ShowsEveryFailureOnceAndTheSilentAbortNever) {
    ShownErrors shown;
    EXPECT_TRUE(Application().Dispatch([] {}));
    EXPECT_FALSE(Application().Dispatch([] { throw EUserError("Informe um mês válido."); }));
    EXPECT_FALSE(Application().Dispatch([] { Abort(); }));
    EXPECT_FALSE(Application().Dispatch([] { throw 42; }));
    // A fault whose text is technical is shown as a Portuguese sentence; its
    // text goes to the log only.
    EXPECT_FALSE(Application().Dispatch([] { throw std::runtime_error("cdsEmpresa: The data packet lacks the field"); }));
    EXPECT_EQ(shown.messages, (std::vector<std::string>{"Informe um mês válido.", kUnexpectedError, kUnexpectedError}));
}

TEST(UiEventLoop, UserTextIsShownAndTechnicalDetailLogged) {
    struct Case {
        const char* name;
        std::function<void()> fail;
        std::string shown, logged;
    };
    const Case cases[] = {
        {"user error", [] { throw EUserError("Empresa não cadastrada."); }, "Empresa não cadastrada.", ""},
        {"user error with detail", [] { throw EUserError("O servidor não respondeu.", "GetEmpresa: Internal error"); },
         "O servidor não respondeu.", "GetEmpresa: Internal error"},
        {"conversion", [] { throw EConvertError("'x' não é um valor numérico válido."); },
         "'x' não é um valor numérico válido.", ""},
        {"fault", [] { throw std::logic_error("database disk image is malformed"); }, kUnexpectedError,
         "database disk image is malformed"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::exception_ptr e;
        try {
            c.fail();
        } catch (...) {
            e = std::current_exception();
        }
        EXPECT_EQ(ExceptionMessage(e), c.shown);
        EXPECT_EQ(ExceptionDetail(e), c.logged);
    }
}

TEST(UiEventLoop, NestedActionShowsItsOwnFailureAndTheOuterGoesOn) {
    ShownErrors shown;
    bool after = false;
    EXPECT_TRUE(Application().Dispatch([&] {
        EXPECT_FALSE(Application().Dispatch([] { throw EUserError("inner"); }));
        after = true;
    }));
    EXPECT_TRUE(after);
    EXPECT_EQ(shown.messages, (std::vector<std::string>{"inner"}));
}

TEST(UiFormLifecycle, CloseRunsOnCloseAndReleasesAfterTheActionForTheOwnerToDelete) {
    auto* form = new TForm(nullptr, "frmReceitaBruta");
    TForm* seen = nullptr;
    bool destroyed = false;
    form->AddDestroyListener([&](TComponent&) { destroyed = true; });
    form->ReleaseHook = [&](TForm& f) {
        seen = &f;
        delete &f;
    };
    std::vector<std::string> order;
    form->OnCloseQuery = [&](TObject*, bool&) { order.push_back("closequery"); };
    form->OnClose = [&](TObject*, TCloseAction& a) {
        order.push_back(a == caFree ? "close:caFree" : "close:other");
    };
    form->Show();
    EXPECT_EQ(Application().ActiveForm(), form);
    Application().Dispatch([&] {
        form->Close();
        EXPECT_FALSE(destroyed);  // not under its own running handler
        EXPECT_TRUE(form->Released());
    });
    EXPECT_TRUE(destroyed);
    EXPECT_EQ(seen, form);
    EXPECT_EQ(order, (std::vector<std::string>{"closequery", "close:caFree"}));
    EXPECT_EQ(Application().ActiveForm(), nullptr);
}

TEST(UiFormLifecycle, CloseQueryAndCloseActionsCanKeepTheForm) {
    TForm form{nullptr, "frm"};
    form.Show();
    form.OnCloseQuery = [](TObject*, bool& can) { can = false; };
    form.Close();
    EXPECT_TRUE(form.Visible());
    form.OnCloseQuery = nullptr;
    form.OnClose = [](TObject*, TCloseAction& a) { a = caMinimize; };
    form.Close();
    EXPECT_EQ(form.WindowState(), wsMinimized);
    EXPECT_FALSE(form.Released());
    form.OnClose = [](TObject*, TCloseAction& a) { a = caHide; };
    form.Close();
    EXPECT_FALSE(form.Visible());
    form.SetWindowState(wsNormal);
    form.Show();
    EXPECT_TRUE(form.Visible());
}

TEST(UiFormLifecycle, FormsAreListedWhileTheyLive) {
    std::size_t before = Application().Forms().size();
    {
        TForm a{nullptr, "a"};
        EXPECT_EQ(Application().Forms().size(), before + 1);
        Application().SetMainForm(&a);
        EXPECT_EQ(Application().MainForm(), &a);
    }
    EXPECT_EQ(Application().Forms().size(), before);
    EXPECT_EQ(Application().MainForm(), nullptr);
}

TEST(UiFormLifecycle, OnCreateRunsOnceWhenTheBuilderCallsIt) {
    TForm form{nullptr, "frm"};
    int created = 0;
    form.OnCreate = [&](TObject* sender) {
        EXPECT_EQ(sender, &form);
        ++created;
    };
    form.DoCreate();
    EXPECT_EQ(created, 1);
}

struct UiDataControls : ::testing::Test {
    TForm form{nullptr, "frm"};
    TClientDataSet& cds = form.Own<TClientDataSet>(&form, "cdsTipoOper");
    TDataSource& dts = form.Own<TDataSource>(&form, "dtsTipoOper");
    TDBText& dbtNome = form.Own<TDBText>(&form, "dbtNome");
    TDBNavigator& dbnPadrao = form.Own<TDBNavigator>(&form, "dbnPadrao");

    void SetUp() override {
        cds.AddField("CDTIPOOPER", TFieldType::ftString, 2);
        cds.AddField("NMTIPOOPER", TFieldType::ftString, 30);
        DataPacket p;
        p.columns = {{"CDTIPOOPER", TFieldType::ftString, 2}, {"NMTIPOOPER", TFieldType::ftString, 30}};
        p.rows = {{Value("01"), Value("Venda")}, {Value("02"), Value("Compra")}, {Value("03"), Value("Serviço")}};
        cds.SetData(p);
        dts.SetDataSet(&cds);
        dbtNome.SetParent(&form);
        dbnPadrao.SetParent(&form);
        dbtNome.SetDataSource(&dts);
        dbtNome.SetDataField("NMTIPOOPER");
        dbnPadrao.SetDataSource(&dts);
        form.Show();
    }
};

TEST_F(UiDataControls, LabelFollowsTheCurrentRowAndNavigatorMovesTheSet) {
    EXPECT_EQ(dbtNome.Caption(), "Venda");
    EXPECT_FALSE(dbnPadrao.ButtonEnabled(nbPrior));
    EXPECT_TRUE(dbnPadrao.ButtonEnabled(nbNext));
    int dataNotices = 0;
    form.AddChangeListener([&](TComponent& c, std::string_view p) {
        if (&c == &dbtNome && p == "Data") ++dataNotices;
    });
    dbnPadrao.BtnClick(nbNext);
    EXPECT_EQ(dbtNome.Caption(), "Compra");
    EXPECT_GT(dataNotices, 0);
    dbnPadrao.BtnClick(nbLast);
    EXPECT_EQ(dbtNome.Caption(), "Serviço");
    EXPECT_FALSE(dbnPadrao.ButtonEnabled(nbNext));
    dbnPadrao.BtnClick(nbNext);  // not enabled: nothing
    dbnPadrao.BtnClick(nbFirst);
    EXPECT_EQ(dbtNome.Caption(), "Venda");
    dbnPadrao.SetEnabled(false);
    dbnPadrao.BtnClick(nbNext);
    EXPECT_EQ(dbtNome.Caption(), "Venda");
    EXPECT_FALSE(dbnPadrao.TakesFocus());
}

TEST_F(UiDataControls, RebindingAndClosingClearTheLabel) {
    dbtNome.SetDataField("CDTIPOOPER");
    EXPECT_EQ(dbtNome.Caption(), "01");
    dbtNome.SetDataField("NADA");
    EXPECT_EQ(dbtNome.Caption(), "");
    dbtNome.SetDataField("NMTIPOOPER");
    cds.Close();
    EXPECT_EQ(dbtNome.Caption(), "");
    EXPECT_FALSE(dbnPadrao.ButtonEnabled(nbFirst));
}

TEST(UiDataControlsLifetime, ADataSourceDestroyedFirstLeavesTheControlsUnbound) {
    TForm form{nullptr, "frm"};
    TDBText& t = form.Own<TDBText>(&form, "dbt");
    auto dts = std::make_unique<TDataSource>(nullptr, "dts");
    t.SetDataSource(dts.get());
    dts.reset();
    EXPECT_EQ(t.DataSource(), nullptr);
    EXPECT_EQ(t.Caption(), "");
}

}  // namespace
