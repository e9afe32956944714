// The screen's header exit against a real hlv-server: the module loaded with
// dlopen as a host loads it, company and table typed in the header, and the
// header panel left on the "Tipo de Operação" page, which makes four server
// calls (GetEmpresa, GetTabelaSN, GetTipoOper "C" and "D") and loads their
// answers. Beside it, measured in the same run: the same four calls through
// the connection alone, as plain JSON-RPC lines on a socket, and four raw
// loopback round trips of the same sizes. Prints the ratios.
// Usage: hlv-screen-bench [Google Benchmark options]

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "bench/common/RawLineServer.h"
#include "bench/common/RatioReport.h"
#include "package/Pkg_hlv30512.h"
#include "platform/hostlib/HostServices.h"
#include "platform/hostlib/testing/ScriptedHostServices.h"
#include "platform/hosting/EmbeddedServer.h"
#include "platform/hosting/ModuleInterface.h"
#include "platform/net/NetConnection.h"
#include "platform/ui/Control.h"
#include "platform/ui/Form.h"
#include "platform/ui/StdCtrls.h"

namespace {

using hlv::test::LineConnection;
using hlv::bench::TRawLineServer;

namespace fs = std::filesystem;
using nlohmann::json;

const char* const kModule = "HLV30512.rdmReceitaBruta";

// A company, its table, and classified lists of a realistic length.
json Fixture() {
    json types = json::array(), classes = json::array();
    const char* names[] = {"VENDA DE MERCADORIA", "VENDA DE PRODUÇÃO", "PRESTAÇÃO DE SERVIÇO", "VENDA À VISTA",
                           "VENDA A PRAZO", "VENDA PARA ENTREGA FUTURA", "VENDA EM CONSIGNAÇÃO", "EXPORTAÇÃO",
                           "DEVOLUÇÃO DE VENDA", "DEVOLUÇÃO DE CONSIGNAÇÃO", "CANCELAMENTO DE VENDA",
                           "DESCONTO INCONDICIONAL", "REMESSA PARA CONSERTO", "TRANSFERÊNCIA", "BONIFICAÇÃO"};
    for (int i = 0; i < 15; ++i) {
        char code[3];
        std::snprintf(code, sizeof code, "%02d", i + 1);
        types.push_back({{"CDTIPOOPER", code}, {"NMTIPOOPER", names[i]}, {"IDENTRSAIDOP", i < 8 ? "S" : "E"}});
        if (i < 12)
            classes.push_back({{"CDSIMPLESNACIONAL", "00001"}, {"CDTIPOOPER", code}, {"IDTIPOOPERREC", i < 8 ? "C" : "D"}});
    }
    return {{"companies", {{{"CDEMPRESA", "01"}, {"NMEMPRESA", "COMERCIAL EXEMPLO LTDA"}}}},
            {"tables", {{{"CDEMPRESA", "01"}, {"CDSIMPLESNACIONAL", "00001"}, {"NMSIMPLESNACIONAL", "ANEXO I - COMÉRCIO"}}}},
            {"operationTypes", types},
            {"classifications", classes}};
}

// The four requests of the header exit, as the screen's connection sends them.
std::vector<std::string> HeaderRequests() {
    auto req = [](int id, const char* method, json params) {
        return json{{"jsonrpc", "2.0"}, {"id", id}, {"method", std::string(kModule) + "." + method},
                    {"params", std::move(params)}}
            .dump();
    };
    return {req(1, "GetEmpresa", {"01"}), req(2, "GetTabelaSN", {"01", "00001"}), req(3, "GetTipoOper", {"C", "00001"}),
            req(4, "GetTipoOper", {"D", "00001"})};
}

// Everything the benchmarks share: the server, the host services, the module
// and its screen with the header filled in.
struct Setup {
    fs::path dir;
    hlv::TEmbeddedServer server;
    hlv::ScriptedHostServices host;
    std::unique_ptr<hlv::THostServicesScope> scope;
    hlv::TModule module;
    hlv::TForm* form = nullptr;
    hlv::TWinControl* header = nullptr;
    int calls = 0;

    Setup() {
        dir = fs::temp_directory_path() / ("hlv-screen-bench-" + std::to_string(::getpid()));
        fs::create_directories(dir);
        std::ofstream(dir / "fixture.json") << Fixture().dump();
        hlv::TEmbeddedServerOptions o;
        o.serverPath = HLV_SERVER_EXE;
        o.arguments = {"--db", (dir / "bench.db").string(), "--load", (dir / "fixture.json").string()};
        o.logFile = (dir / "server.log").string();
        server.Start(o);

        host.SetConfiguration(hlv::THostConfig{server.Host(), server.Port()});
        scope = std::make_unique<hlv::THostServicesScope>(host);
        module = hlv::LoadScreenModule(HLV_PACKAGE_PATH);
        if (auto init = reinterpret_cast<TPackageProc>(module.FindSymbol("Initialize"))) init();
        module.Function<TIniProc>("IniProc")();
        form = module.Function<hlv::TForm* (*)()>("hlv_ScreenForm")();
        if (!form) throw std::runtime_error("the module made no screen");
        for (hlv::TComponent* c : form->Components())
            if (auto* net = dynamic_cast<hlv::TNetConnection*>(c))
                net->SetCallObserver([this](const std::string&, const std::vector<hlv::TParam>&) { ++calls; });
        // Typed as a user would: the company first (its change clears the table).
        dynamic_cast<hlv::TCustomEdit&>(*form->FindComponent("medEmpresa")).SetText("01");
        dynamic_cast<hlv::TCustomEdit&>(*form->FindComponent("medTabelaSN")).SetText("00001");
        header = dynamic_cast<hlv::TWinControl*>(form->FindComponent("panEmpresa"));
        if (!header || !header->OnExit) throw std::runtime_error("the screen has no header panel with an exit rule");
    }

    ~Setup() {
        if (auto fin = reinterpret_cast<TPackageProc>(module.FindSymbol("Finalize"))) fin();
        scope.reset();
        server.Stop();
        std::error_code ec;
        fs::remove_all(dir, ec);
        // The module stays mapped: the platform's registries may hold its code until exit.
        static auto* kept = new hlv::TModule(std::move(module));
        (void)kept;
    }

    void LeaveHeader() { header->OnExit(header); }
};

Setup& Shared() {
    static Setup* s = new Setup();
    return *s;
}

void HeaderExit(benchmark::State& state) {
    Setup& s = Shared();
    int before = s.calls;
    for (auto _ : state) s.LeaveHeader();
    if (s.calls - before != 4 * static_cast<int>(state.iterations()))
        state.SkipWithError("the header exit did not make exactly four server calls");
    if (!s.host.Errors().empty()) state.SkipWithError(("the screen showed: " + s.host.Errors().front()).c_str());
}

void FourCallsThroughConnection(benchmark::State& state) {
    Setup& s = Shared();
    hlv::TNetConnection net;
    net.SetServerName(kModule);
    net.SetHost(s.server.Host());
    net.SetPort(s.server.Port());
    net.SetConnected(true);
    for (auto _ : state) {
        benchmark::DoNotOptimize(net.AppServer().Call("GetEmpresa", {"01"}));
        benchmark::DoNotOptimize(net.AppServer().Call("GetTabelaSN", {"01", "00001"}));
        benchmark::DoNotOptimize(net.AppServer().Call("GetTipoOper", {"C", "00001"}));
        benchmark::DoNotOptimize(net.AppServer().Call("GetTipoOper", {"D", "00001"}));
    }
}

void FourJsonRpcRoundTrips(benchmark::State& state) {
    Setup& s = Shared();
    LineConnection c(s.server.Port());
    const auto requests = HeaderRequests();
    for (auto _ : state)
        for (const auto& r : requests) benchmark::DoNotOptimize(c.RoundTrip(r));
}

void FourRawRoundTrips(benchmark::State& state) {
    Setup& s = Shared();
    const auto requests = HeaderRequests();
    std::vector<std::string> answers;
    {
        LineConnection c(s.server.Port());
        for (const auto& r : requests) answers.push_back(c.RoundTrip(r));
    }
    TRawLineServer raw(answers);
    LineConnection c(raw.Port());
    for (auto _ : state)
        for (const auto& r : requests) benchmark::DoNotOptimize(c.RoundTrip(r));
}

BENCHMARK(HeaderExit)->Unit(benchmark::kMicrosecond);
BENCHMARK(FourCallsThroughConnection)->Unit(benchmark::kMicrosecond);
BENCHMARK(FourJsonRpcRoundTrips)->Unit(benchmark::kMicrosecond);
BENCHMARK(FourRawRoundTrips)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    try {
        Shared();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "hlv-screen-bench: %s\n", e.what());
        return 1;
    }
    auto& r = hlv::bench::RunAll(argc, argv);
    r.PrintRatios("Ratios (same run):",
                  {{"HeaderExit", "FourRawRoundTrips", "header exit through the module / four raw round trips"},
                   {"HeaderExit", "FourJsonRpcRoundTrips", "header exit / the same four calls as plain JSON-RPC", "<= 1.3"},
                   {"FourCallsThroughConnection", "FourJsonRpcRoundTrips",
                    "four calls through TNetConnection / plain JSON-RPC"},
                   {"FourJsonRpcRoundTrips", "FourRawRoundTrips", "four plain JSON-RPC calls / four raw round trips"}});
    return 0;
}
