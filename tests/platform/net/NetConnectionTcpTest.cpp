// TNetConnection over real TCP against small scripted servers: discovery,
// refusals, timeouts, broken links and reconnects, by-reference arguments,
// refused answers and JSON-RPC errors.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>

#include "platform/data/PacketJson.h"
#include "platform/net/NetConnection.h"
#include "tests/platform/net/TestServer.h"

namespace hlv {
namespace {

using nlohmann::json;
using test::ModuleList;
using test::ResultFor;
using test::ServeJsonRpc;
using test::TestConn;
using test::TestServer;
using ::testing::HasSubstr;
using namespace std::chrono_literals;

const char* const kModule = "HLV30512.rdmReceitaBruta";

json Accepted(const json& request, json data = nullptr) {
    return ResultFor(request, {{"ok", true}, {"data", std::move(data)}});
}

// A healthy server: hosts kModule and answers every module call with
// answer(request), by default accepted without data. Requests are kept.
struct HealthyServer {
    explicit HealthyServer(std::function<json(const json&)> answer = {})
        : server([this, answer](TestConn& c, int) {
              ServeJsonRpc(c, [&](const json& req) {
                  {
                      std::lock_guard lock(mutex);
                      requests.push_back(req);
                  }
                  if (req["method"] == "system.listModules") return ModuleList(req, {"Other.rdmX", kModule});
                  return answer ? answer(req) : Accepted(req);
              });
          }) {}

    std::vector<json> Requests() {
        std::lock_guard lock(mutex);
        return requests;
    }

    std::mutex mutex;
    std::vector<json> requests;
    TestServer server;  // last: its thread starts once the rest is built
};

// The message of the ENetError that `f` raises (fails the test otherwise).
template <class F>
std::string NetErrorOf(F&& f) {
    try {
        f();
    } catch (const ERpcError& e) {
        ADD_FAILURE() << "unexpected JSON-RPC error: " << e.what();
        return e.what();
    } catch (const ENetError& e) {
        // The user's message, then the cause meant for the log.
        return std::string(e.what()) + (e.Detail().empty() ? "" : " [" + e.Detail() + "]");
    }
    ADD_FAILURE() << "no ENetError raised";
    return {};
}

class NetConnectionTcp : public ::testing::Test {
protected:
    void Target(int port) {
        conn.SetServerName(kModule);
        conn.SetBeforeConnect([this, port](TObject* sender) {
            ++beforeConnects;
            auto* c = dynamic_cast<TNetConnection*>(sender);
            ASSERT_EQ(c, &conn);
            c->SetHost("127.0.0.1");
            c->SetPort(port);
        });
    }
    std::string Where(int port) { return "127.0.0.1:" + std::to_string(port); }
    std::string DoesNotAnswer(int port) { return "O servidor de aplicação em " + Where(port) + " não responde."; }
    std::string StoppedAnswering(int port) {
        return "O servidor de aplicação em " + Where(port) + " parou de responder.";
    }

    TNetConnection conn;
    int beforeConnects = 0;
};

TEST_F(NetConnectionTcp, ServerThatDoesNotHostTheModuleIsRefusedClearly) {
    TestServer server([](TestConn& c, int) {
        ServeJsonRpc(c, [](const json& req) { return ModuleList(req, {"HLV10000.rdmOutro"}); });
    });
    Target(server.Port());

    EXPECT_EQ(NetErrorOf([&] { conn.SetConnected(true); }),
              "O servidor de aplicação em 127.0.0.1:" + std::to_string(server.Port()) +
                  " não hospeda o módulo \"HLV30512.rdmReceitaBruta\".");
    EXPECT_FALSE(conn.Connected());
}

TEST_F(NetConnectionTcp, RefusedConnectionRaisesTransportFailure) {
    const int port = test::UnusedLoopbackPort();
    Target(port);

    std::string msg = NetErrorOf([&] { conn.SetConnected(true); });
    EXPECT_THAT(msg, HasSubstr(DoesNotAnswer(port) + " Verifique se ele está em execução"));
    EXPECT_THAT(msg, HasSubstr("[não foi possível conectar"));
    EXPECT_FALSE(conn.Connected());
    EXPECT_EQ(beforeConnects, 1);
}

TEST_F(NetConnectionTcp, ServerThatNeverAnswersTheModuleListFailsWithinTheConnectTimeout) {
    TestServer server([](TestConn& c, int) { c.WaitForClose(); });
    Target(server.Port());
    conn.SetConnectTimeout(150ms);

    std::string msg = NetErrorOf([&] { conn.SetConnected(true); });
    EXPECT_THAT(msg, HasSubstr(DoesNotAnswer(server.Port())));
    EXPECT_THAT(msg, HasSubstr("[tempo esgotado"));
    EXPECT_FALSE(conn.Connected());
}

TEST_F(NetConnectionTcp, ServerThatNeverAnswersACallFailsWithinTheCallTimeout) {
    HealthyServer healthy([](const json&) { return json(); });  // silent on module calls
    Target(healthy.server.Port());
    conn.SetCallTimeout(150ms);
    conn.SetConnected(true);

    std::string msg = NetErrorOf([&] { conn.AppServer().Call("GetEmpresa", {"01"}); });
    EXPECT_THAT(msg, HasSubstr(StoppedAnswering(healthy.server.Port())));
    EXPECT_THAT(msg, HasSubstr("[tempo esgotado aguardando a resposta"));
    // The late answer could otherwise be read as the next one: the link is dropped.
    EXPECT_FALSE(conn.Connected());
}

TEST_F(NetConnectionTcp, ServerDyingMidAnswerFailsThenNextCallReconnects) {
    TestServer server([](TestConn& c, int index) {
        ServeJsonRpc(c, [&](const json& req) -> json {
            if (req["method"] == "system.listModules") return ModuleList(req, {kModule});
            if (index == 0) {
                c.Write(R"({"jsonrpc":"2.0","id":)" + req["id"].dump() + R"(,"result":{"ok":tr)");
                c.Close();
                return json();  // nothing more on this connection
            }
            return Accepted(req, {{"columns", json::array()}, {"rows", json::array()}});
        });
    });
    Target(server.Port());
    conn.SetConnected(true);

    std::string msg = NetErrorOf([&] { conn.AppServer().Call("GetEmpresa", {"01"}); });
    EXPECT_THAT(msg, HasSubstr(StoppedAnswering(server.Port())));
    EXPECT_THAT(msg, HasSubstr("fechou a conexão no meio da resposta]"));
    EXPECT_FALSE(conn.Connected());

    TServerAnswer answer = conn.AppServer().Call("GetEmpresa", {"01"});
    EXPECT_TRUE(answer.ok);
    ASSERT_TRUE(answer.data.has_value());
    EXPECT_TRUE(conn.Connected());
    EXPECT_EQ(server.Connections(), 2);
    EXPECT_EQ(beforeConnects, 2);
}

TEST_F(NetConnectionTcp, ResponseLongerThanTheLimitIsAnErrorAndTheLinkIsRenewed) {
    HealthyServer healthy([](const json& req) {
        return Accepted(req, {{"columns", {{{"name", "NMEMPRESA"}, {"type", "string"}, {"size", 5000}}}},
                              {"rows", {{std::string(5000, 'x')}}}});
    });
    Target(healthy.server.Port());
    conn.SetMaxResponseBytes(1024);

    std::string msg = NetErrorOf([&] { conn.AppServer().Call("GetEmpresa", {"T"}); });
    EXPECT_THAT(msg, HasSubstr("resposta maior que o limite de 1024 bytes"));
    EXPECT_FALSE(conn.Connected());

    conn.SetMaxResponseBytes(64 * 1024);
    EXPECT_TRUE(conn.AppServer().Call("GetEmpresa", {"T"}).ok);
    EXPECT_EQ(healthy.server.Connections(), 2);
}

TEST_F(NetConnectionTcp, BeforeConnectRunsBeforeEveryConnectAndItsAddressIsUsed) {
    HealthyServer first, second;
    int target = first.server.Port();
    conn.SetServerName(kModule);
    conn.SetHost("nowhere.invalid");  // a design-time address never used
    conn.SetPort(1);
    conn.SetBeforeConnect([&](TObject*) {
        ++beforeConnects;
        conn.SetHost("127.0.0.1");
        conn.SetPort(target);
    });

    conn.SetConnected(true);
    conn.SetConnected(true);  // already connected: no new connect
    EXPECT_EQ(beforeConnects, 1);
    conn.AppServer().Call("GetEmpresa", {"01"});

    conn.SetConnected(false);
    EXPECT_FALSE(conn.Connected());
    target = second.server.Port();
    conn.AppServer().Call("GetEmpresa", {"02"});  // a call on a closed connection connects

    EXPECT_EQ(beforeConnects, 2);
    EXPECT_EQ(conn.Port(), second.server.Port());
    ASSERT_EQ(first.Requests().size(), 2u);
    EXPECT_EQ(first.Requests()[1]["params"], json::array({"01"}));
    ASSERT_EQ(second.Requests().size(), 2u);
    EXPECT_EQ(second.Requests()[1]["params"], json::array({"02"}));
}

TEST_F(NetConnectionTcp, RequestsFollowTheWireFormat) {
    HealthyServer healthy;
    Target(healthy.server.Port());

    ChangePacket delta;
    delta.columns = {{"CDEMPRESA", TFieldType::ftString, 2}, {"CDMES", TFieldType::ftInteger, 0}};
    delta.inserted = {{Value("01"), Value(std::int32_t{3})}};
    Value month(TDateTime::Encode(2024, 3, 1));
    conn.AppServer().Call("Everything", {"01", TDateTime::Encode(2024, 3, 1), TDateTime::Encode(2024, 3, 1, 10, 30),
                                         delta, std::int32_t{7}, TParam::Ref(month), Null{}});
    conn.AppServer().Call("NoArgs");

    std::vector<json> reqs = healthy.Requests();
    ASSERT_EQ(reqs.size(), 3u);
    EXPECT_EQ(reqs[0], json::parse(R"({"jsonrpc":"2.0","id":1,"method":"system.listModules","params":[]})"));
    EXPECT_EQ(reqs[1]["jsonrpc"], "2.0");
    EXPECT_EQ(reqs[1]["method"], "HLV30512.rdmReceitaBruta.Everything");
    EXPECT_EQ(reqs[1]["params"], json::array({"01", "2024-03-01", "2024-03-01T10:30:00", ChangePacketToJson(delta), 7,
                                              "2024-03-01", nullptr}));
    EXPECT_EQ(reqs[1]["params"][3]["inserted"], json::parse(R"([["01",3]])"));
    EXPECT_EQ(reqs[2]["method"], "HLV30512.rdmReceitaBruta.NoArgs");
    EXPECT_EQ(reqs[2]["params"], json::array());
    // Every request has its own id.
    EXPECT_NE(reqs[1]["id"], reqs[0]["id"]);
    EXPECT_NE(reqs[2]["id"], reqs[1]["id"]);
}

TEST_F(NetConnectionTcp, ByReferenceArgumentsAreWrittenBack) {
    HealthyServer healthy([](const json& req) {
        if (req["method"] == "HLV30512.rdmReceitaBruta.GetPesqTipoOper")
            return ResultFor(req, {{"ok", true}, {"data", nullptr}, {"byRef", {{"2", "C"}, {"0", "ignored"}}}});
        return ResultFor(req, {{"ok", true}, {"byRef", {{"1", "2024-04-01"}}}});
    });
    Target(healthy.server.Port());

    Value kind("T");
    TServerAnswer a = conn.AppServer().Call("GetPesqTipoOper", {"S", "T", TParam::Ref(kind), "S", "00001"});
    EXPECT_TRUE(a.ok);
    EXPECT_FALSE(a.data.has_value());
    EXPECT_EQ(kind, Value("C"));
    EXPECT_EQ(healthy.Requests().back()["params"], json::array({"S", "T", "T", "S", "00001"}));

    Value month(TDateTime::Encode(2024, 3, 1));
    conn.AppServer().Call("CalculaReceitaBruta", {"01", TParam::Ref(month), "00001"});
    ASSERT_TRUE(month.IsDateTime());
    EXPECT_EQ(month.AsDateTime(), TDateTime::Encode(2024, 4, 1));
}

TEST_F(NetConnectionTcp, RefusedAnswerIsReturnedNotRaised) {
    HealthyServer healthy(
        [](const json& req) { return ResultFor(req, {{"ok", false}, {"message", "Mês bloqueado não pode ser alterado."}}); });
    Target(healthy.server.Port());

    TServerAnswer a = conn.AppServer().Call("SetReceitaBruta", {ChangePacket{}});
    EXPECT_FALSE(a.ok);
    EXPECT_EQ(a.message, "Mês bloqueado não pode ser alterado.");
    EXPECT_FALSE(a.data.has_value());
    EXPECT_TRUE(conn.Connected());

    conn.SetThrowException(true);
    try {
        conn.AppServer().Call("SetReceitaBruta", {ChangePacket{}});
        ADD_FAILURE() << "no EServerRefusal";
    } catch (const EServerRefusal& e) {
        EXPECT_STREQ(e.what(), "Mês bloqueado não pode ser alterado.");
    }
}

TEST_F(NetConnectionTcp, JsonRpcErrorIsRaisedAndTheLinkStays) {
    HealthyServer healthy([](const json& req) -> json {
        if (req["params"].size() != 3)
            return {{"jsonrpc", "2.0"},
                    {"id", req["id"]},
                    {"error", {{"code", -32602}, {"message", "Invalid params"}, {"data", "expected 3 arguments"}}}};
        return Accepted(req);
    });
    Target(healthy.server.Port());

    try {
        conn.AppServer().Call("GetSaldoNegativo", {"01"});
        ADD_FAILURE() << "no ERpcError";
    } catch (const ERpcError& e) {
        EXPECT_EQ(e.Code(), -32602);
        EXPECT_EQ(e.ServerMessage(), "Invalid params");
        // The user reads Portuguese; the server's words go to the log.
        EXPECT_EQ(std::string(e.what()), "O servidor de aplicação (" + Where(healthy.server.Port()) + ")" +
                                             " não conseguiu atender à chamada de "
                                             "\"HLV30512.rdmReceitaBruta.GetSaldoNegativo\" (código -32602). "
                                             "Tente novamente; se o erro persistir, avise o suporte.");
        EXPECT_EQ(e.Detail(), "HLV30512.rdmReceitaBruta.GetSaldoNegativo: Invalid params (-32602) - expected 3 arguments");
    }
    EXPECT_TRUE(conn.Connected());
    EXPECT_TRUE(conn.AppServer().Call("GetSaldoNegativo", {"01", TDateTime::Encode(2024, 3, 1), "00001"}).ok);
    EXPECT_EQ(healthy.server.Connections(), 1);
}

TEST_F(NetConnectionTcp, ArgumentThatCannotBeSentFailsWithoutTouchingTheLink) {
    HealthyServer healthy;
    Target(healthy.server.Port());
    conn.SetConnected(true);

    std::string msg = NetErrorOf([&] { conn.AppServer().Call("GetEmpresa", {std::string("0\xC3")}); });
    EXPECT_THAT(msg, HasSubstr("Não foi possível enviar a chamada de \"HLV30512.rdmReceitaBruta.GetEmpresa\" ao "
                               "servidor de aplicação (" + Where(healthy.server.Port()) + ")"));
    EXPECT_THAT(msg, HasSubstr("o argumento 1 não pode ser enviado"));
    EXPECT_TRUE(conn.Connected());
    EXPECT_TRUE(conn.AppServer().Call("GetEmpresa", {"01"}).ok);
    EXPECT_EQ(healthy.Requests().size(), 2u);  // the module list and the good call only
    EXPECT_EQ(healthy.server.Connections(), 1);
}

TEST_F(NetConnectionTcp, AnswersAreMatchedById) {
    TestServer server([](TestConn& c, int) {
        ServeJsonRpc(c, [&](const json& req) -> json {
            if (req["method"] == "system.listModules") return ModuleList(req, {kModule});
            // A stale answer and a server notification come first; both are skipped.
            c.WriteLine({{"jsonrpc", "2.0"}, {"id", req["id"].get<int>() + 1000}, {"result", {{"ok", false}}}});
            c.WriteLine({{"jsonrpc", "2.0"}, {"method", "log"}, {"params", {"hello"}}});
            return Accepted(req, {{"columns", {{{"name", "CDMES"}, {"type", "integer"}}}}, {"rows", {{3}, {4}}}});
        });
    });
    Target(server.Port());

    TServerAnswer a = conn.AppServer().Call("GetReceitaBruta", {"01", "2024", "00001"});
    ASSERT_TRUE(a.ok);
    ASSERT_TRUE(a.data.has_value());
    ASSERT_EQ(a.data->rows.size(), 2u);
    EXPECT_EQ(a.data->rows[1][0], Value(std::int32_t{4}));
}

TEST_F(NetConnectionTcp, GarbledAnswersRaiseInvalidAnswer) {
    struct Case {
        const char* line;
        const char* detail;
    } cases[] = {
        {"this is not json", "não é JSON válido"},
        {R"({"jsonrpc":"2.0","id":ID,"result":{"ok":"yes"}})", "\"ok\" booleano"},
        {R"({"jsonrpc":"2.0","id":ID,"result":{"ok":true,"data":{"columns":"x","rows":[]}}})", "pacote de dados inválido"},
        {R"({"jsonrpc":"2.0","id":ID,"result":{"ok":true,"byRef":{"9":"x"}}})", "argumento 9"},
        {R"({"jsonrpc":"2.0","id":ID,"error":"boom"})", "\"code\" inteiro"},
        {R"({"jsonrpc":"2.0","id":ID})", "nem \"error\""},
    };
    for (const Case& tc : cases) {
        SCOPED_TRACE(tc.line);
        TestServer server([&](TestConn& c, int) {
            ServeJsonRpc(c, [&](const json& req) -> json {
                if (req["method"] == "system.listModules") return ModuleList(req, {kModule});
                std::string line = tc.line;
                if (auto at = line.find("ID"); at != std::string::npos) line.replace(at, 2, req["id"].dump());
                c.Write(line + "\n");
                c.WaitForClose();
                return json();
            });
        });
        TNetConnection local;
        local.SetServerName(kModule);
        local.SetHost("127.0.0.1");
        local.SetPort(server.Port());
        std::string msg = NetErrorOf([&] { local.AppServer().Call("GetEmpresa", {"01"}); });
        EXPECT_THAT(msg, HasSubstr("Resposta inválida do servidor de aplicação (" + Where(server.Port()) + ")"));
        EXPECT_THAT(msg, HasSubstr(tc.detail));
    }
}

TEST_F(NetConnectionTcp, LinkClosedByTheServerWhileIdleIsRenewedBeforeTheNextCall) {
    TestServer server([](TestConn& c, int) {
        auto line = c.ReadLine();  // the module list, then one call, then the server drops the link
        if (!line) return;
        c.WriteLine(ModuleList(json::parse(*line), {kModule}));
        line = c.ReadLine();
        if (!line) return;
        c.WriteLine(Accepted(json::parse(*line)));
    });
    Target(server.Port());

    EXPECT_TRUE(conn.AppServer().Call("GetEmpresa", {"01"}).ok);
    // Wait until the server has let go of the first link and the client sees it.
    for (int i = 0; i < 500 && conn.Connected(); ++i) std::this_thread::sleep_for(10ms);
    ASSERT_FALSE(conn.Connected());
    EXPECT_TRUE(conn.AppServer().Call("GetEmpresa", {"01"}).ok);
    EXPECT_EQ(server.Connections(), 2);
    EXPECT_EQ(beforeConnects, 2);
}

TEST_F(NetConnectionTcp, MissingAddressOrModuleIsAClearError) {
    struct Case {
        const char* host;
        int port;
        const char* module;
        const char* message;
    } cases[] = {
        {"", 4000, kModule, "O endereço do servidor de aplicação (Host) não foi informado."},
        {"127.0.0.1", 0, kModule, "A porta do servidor de aplicação é inválida: 0."},
        {"127.0.0.1", 70000, kModule, "A porta do servidor de aplicação é inválida: 70000."},
        {"127.0.0.1", 4000, "", "O módulo do servidor de aplicação (ServerName) não foi informado."},
    };
    for (const Case& tc : cases) {
        TNetConnection local;
        local.SetHost(tc.host);
        local.SetPort(tc.port);
        local.SetServerName(tc.module);
        EXPECT_EQ(NetErrorOf([&] { local.SetConnected(true); }), tc.message);
        EXPECT_FALSE(local.Connected());
    }
}

}  // namespace
}  // namespace hlv
