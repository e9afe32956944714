#pragma once
// The screen under test, created as the module creates it (IniProc, so
// FormCreate runs), against a scripted host and a recording fake server.
//
//   class MyTest : public ScreenFixture {};
//   TEST_F(MyTest, ...) {
//       Server().QueueData("GetEmpresa", EmpresaPacket({{"01", "ACME"}}));
//       Type(frm->medEmpresa, "1");
//       EXPECT_TRUE(Run([&] { Focus(frm->medTabelaSN); }));
//       EXPECT_EQ(Calls(), (Strings{R"(GetEmpresa("01"))"}));
//   }
//
// SetUp installs the host and the fake server and creates the screen; the
// calls and host lines of the creation are cleared, so a test sees only its
// own. A test that wants to see the creation (or make it fail) sets
// createOnSetUp = false in its constructor and calls CreateScreen itself.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/data/Packet.h"
#include "platform/hostlib/HostServices.h"
#include "platform/hostlib/testing/ScriptedHostServices.h"
#include "platform/net/testing/FakeAppServer.h"
#include "platform/net/RpcChannel.h"
#include "platform/ui/Ui.h"
#include "platform/data/ClientDataSet.h"
#include "platform/data/DataSource.h"
#include "platform/data/Field.h"
#include "platform/hostlib/HostButtons.h"
#include "platform/hostlib/Messages.h"
#include "platform/net/NetConnection.h"
#include "screen/Cli_hlv30512.h"

namespace hlv {
class TWinControl;
class TControl;
}  // namespace hlv

using Strings = std::vector<std::string>;

// Test access to the screen's private state.
struct ScreenTestAccess {
    static double& vrSaldoNegAnterior(TfrmReceitaBruta& f) { return f.vrSaldoNegAnterior; }
    static bool& boRecalcula(TfrmReceitaBruta& f) { return f.boRecalcula; }
    static bool& boRecarregaAno(TfrmReceitaBruta& f) { return f.boRecarregaAno; }
    static bool& boRecarregaTipoOper(TfrmReceitaBruta& f) { return f.boRecarregaTipoOper; }
    static hlv::TDateTime& dtRefExcluida(TfrmReceitaBruta& f) { return f.dtRefExcluida; }
};

// ----------------------------------------------------------------- packets
// Rows in the column order of the receiving data sets.
struct EmpresaRow { std::string code, name; };
struct TabelaSNRow { std::string code, name; };
// cdsTipoOper: CDTIPOOPER, NMTIPOOPER, IDENTRSAIDOP.
struct PesqTipoOperRow { std::string code, name, entrSaida; };
// cdsCompoeRec / cdsDeduzRec: CDTIPOOPER, NMTIPOOPER, IDENTRSAIDOP, IDTIPOOPERREC, CDSIMPLESNACIONAL.
struct TipoOperRow { std::string code, name, entrSaida, kind, table; };
// cdsReceitaBruta: DTREFRECEITABR, IDSTATUSMES, VRRECEITABR, CDEMPRESA,
// VRSALDOCOMPOE, VRSALDODEDUZ, VRSALDONEGMES, IDINFMANUAL, CDSIMPLESNACIONAL.
struct MonthRow {
    hlv::TDateTime month;
    std::string status = "P";
    double receita = 0;
    std::string company = "01";
    double compoe = 0, deduz = 0, saldoNeg = 0;
    std::string manual;
    std::string table = "00001";
};
struct NotaRow { std::string filial, lancto; };

hlv::DataPacket EmpresaPacket(const std::vector<EmpresaRow>& rows);
hlv::DataPacket TabelaSNPacket(const std::vector<TabelaSNRow>& rows);
hlv::DataPacket PesqTipoOperPacket(const std::vector<PesqTipoOperRow>& rows);
hlv::DataPacket TipoOperPacket(const std::vector<TipoOperRow>& rows);
hlv::DataPacket MonthsPacket(const std::vector<MonthRow>& rows);
// cdsVdReceita: CDEMPRESA, DTREFRECEITABR, IDSTATUSMES, VRRECEITABR,
// VRSALDONEGMES, VRSALDODEDUZ, VRSALDOCOMPOE, CDSIMPLESNACIONAL.
hlv::DataPacket VdReceitaPacket(const std::vector<MonthRow>& rows);
// cdsReceitaAnterior: VRSALDONEGMES; no value: an empty packet.
hlv::DataPacket ReceitaAnteriorPacket(std::optional<double> saldoNeg);
hlv::DataPacket NotasLancPacket(const std::vector<NotaRow>& rows);

// The first day of month/year.
hlv::TDateTime Month(int year, int month);

// ----------------------------------------------------------------- fixture
class ScreenFixture : public ::testing::Test {
protected:
    ScreenFixture();
    ~ScreenFixture() override;

    void SetUp() override;
    void TearDown() override;

    // Runs the module entry on the fixture's own module variables.
    void CreateScreen();
    // Frees the screen (as the host does when it closes).
    void DestroyScreen();

    // Runs one user action through the application's event loop: an escaping
    // exception is shown once through the host (error line) unless it is the
    // silent abort. Returns true when the action ended without an exception.
    bool Run(const std::function<void()>& action);

    // User actions, each through Run.
    bool Focus(hlv::TWinControl* control);          // a click that moves the focus (SetFocus)
    bool Type(hlv::TWinControl* control, const std::string& text);  // focuses it, selects all, types
    bool Press(hlv::WORD key, hlv::TShiftState shift = {});  // a key to the focused control
    bool Tab() { return Press(hlv::VK_TAB); }
    bool Click(hlv::TControl* control);             // UserClick
    // The control with the focus, or null.
    hlv::TWinControl* Focused() const;
    std::string FocusedName() const;

    // Recorded server calls as strings (GetEmpresa("01")), and clearing them.
    Strings Calls() const { return server_.CallStrings(); }
    void ClearCalls() { server_.ClearCalls(); }
    // The host's record (error:, question:, pick:, busy:, cursor:, cache: lines).
    const Strings& HostLines() const { return host_.Lines(); }
    Strings HostErrors() const { return host_.Errors(); }
    void ClearHost() { host_.ClearLog(); }
    // Busy lines only ("busy: show kind 6", "busy: hide").
    Strings BusyLines() const;

    hlv::ScriptedHostServices& Host() { return host_; }
    hlv::FakeAppServer& Server() { return server_; }

    // Gives the header a checked company and table (answers the two checks)
    // and leaves it for the grid of the composing list, loading the two
    // operation-type lists with the packets given. The codes are what the user
    // types into the two-digit edits: table "1" is checked as "00001". Calls
    // and host lines are cleared afterwards.
    void EnterHeader(const std::string& company = "01", const std::string& table = "1",
                     const std::vector<TipoOperRow>& compoe = {}, const std::vector<TipoOperRow>& deduz = {});

    // What the fixture configures as the host's server address.
    static constexpr const char* kHost = "127.0.0.1";
    static constexpr int kPort = 3050;

    bool createOnSetUp = true;
    TfrmReceitaBruta* frm = nullptr;  // the module variable frmReceitaBruta
    bool boIdCriado = false;          // the module variable boIdCriado

private:
    hlv::ScriptedHostServices host_;
    hlv::FakeAppServer server_;
    std::unique_ptr<hlv::THostServicesScope> hostScope_;
    std::unique_ptr<hlv::TDefaultChannelScope> channelScope_;
};
