// FakeAppServer behind a TNetConnection: exact call records, queued answers,
// transport failures and reconnects, the call observer, and the default
// channel scope later screen tests rely on.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "platform/net/testing/FakeAppServer.h"
#include "platform/net/NetConnection.h"

namespace hlv {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

const char* const kModule = "HLV30512.rdmReceitaBruta";

DataPacket Empresas() {
    DataPacket p;
    p.columns = {{"CDEMPRESA", TFieldType::ftString, 2}, {"NMEMPRESA", TFieldType::ftString, 60}};
    p.rows = {{Value("01"), Value("Comércio Exemplo Ltda")}};
    return p;
}

class NetFakeAppServer : public ::testing::Test {
protected:
    NetFakeAppServer() : fake({kModule}) {
        conn.SetServerName(kModule);
        conn.SetChannel(fake.NewChannel());
        conn.SetBeforeConnect([this](TObject*) {
            ++beforeConnects;
            conn.SetHost("srv" + std::to_string(beforeConnects));
            conn.SetPort(4000 + beforeConnects);
        });
    }

    FakeAppServer fake;
    TNetConnection conn;
    int beforeConnects = 0;
};

TEST_F(NetFakeAppServer, RecordsExactCallsWithDeepCopies) {
    ChangePacket delta;
    delta.columns = {{"CDTIPOOPER", TFieldType::ftString, 2}};
    delta.inserted = {{Value("10")}, {Value("11")}};
    delta.deleted = {{Value("12")}};
    Value kind("T");
    Value month(TDateTime::Encode(2024, 3, 1));

    conn.SetConnected(true);
    conn.AppServer().Call("GetEmpresa", {"01"});
    conn.AppServer().Call("GetPesqTipoOper", {"S", "T", TParam::Ref(kind), "S", "00001"});
    conn.AppServer().Call("SetTipoOper", {delta});
    conn.AppServer().Call("CalculaReceitaBruta", {"01", TParam::Ref(month), "00001"});
    conn.AppServer().Call("GetReceitaBruta", {"01", std::int32_t{2024}, "00001"});

    // What the caller changes afterwards does not alter the records.
    delta.inserted.clear();
    kind = Value("C");
    month = Value(TDateTime::Encode(2030, 1, 1));

    EXPECT_EQ(fake.CallStrings(), (std::vector<std::string>{
                                      R"(GetEmpresa("01"))",
                                      R"(GetPesqTipoOper("S", "T", "T", "S", "00001"))",
                                      "SetTipoOper(delta(+2 ~0 -1))",
                                      R"(CalculaReceitaBruta("01", 2024-03-01, "00001"))",
                                      R"(GetReceitaBruta("01", 2024, "00001"))",
                                  }));
    std::vector<TFakeCall> calls = fake.Calls();
    ASSERT_EQ(calls.size(), 5u);
    EXPECT_EQ(calls[0].module, kModule);
    EXPECT_EQ(calls[0].method, "GetEmpresa");
    EXPECT_TRUE(calls[1].args[2].IsRef());
    EXPECT_FALSE(calls[1].args[1].IsRef());
    ASSERT_TRUE(calls[2].args[0].IsDelta());
    EXPECT_EQ(calls[2].args[0].Delta().inserted, (std::vector<PacketRow>{{Value("10")}, {Value("11")}}));
    EXPECT_EQ(calls[2].args[0].Delta().deleted, (std::vector<PacketRow>{{Value("12")}}));
    EXPECT_EQ(calls[3].args[1].Current(), Value(TDateTime::Encode(2024, 3, 1)));

    fake.ClearCalls();
    EXPECT_TRUE(fake.Calls().empty());
}

TEST_F(NetFakeAppServer, AnswersQueuedPerMethodInOrderThenTheDefault) {
    fake.QueueData("GetEmpresa", Empresas());
    fake.QueueRefusal("GetEmpresa", "Empresa não cadastrada.");
    fake.SetDefault("GetTabelaSN", TFakeAnswer::Refusal("Tabela não cadastrada."));
    EXPECT_EQ(fake.PendingAnswers(), 2u);

    TServerAnswer first = conn.AppServer().Call("GetEmpresa", {"01"});
    EXPECT_TRUE(first.ok);
    ASSERT_TRUE(first.data.has_value());
    EXPECT_EQ(*first.data, Empresas());

    TServerAnswer second = conn.AppServer().Call("GetEmpresa", {"99"});
    EXPECT_FALSE(second.ok);
    EXPECT_EQ(second.message, "Empresa não cadastrada.");
    EXPECT_FALSE(second.data.has_value());

    // Queue used up: accepted without data.
    TServerAnswer third = conn.AppServer().Call("GetEmpresa", {"02"});
    EXPECT_TRUE(third.ok);
    EXPECT_FALSE(third.data.has_value());
    EXPECT_EQ(fake.PendingAnswers(), 0u);

    for (int i = 0; i < 2; ++i) {
        TServerAnswer t = conn.AppServer().Call("GetTabelaSN", {"01", "00001"});
        EXPECT_FALSE(t.ok);
        EXPECT_EQ(t.message, "Tabela não cadastrada.");
    }
}

TEST_F(NetFakeAppServer, ByReferenceValuesAreWrittenBackOnlyIntoReferences) {
    fake.Queue("GetPesqTipoOper", TFakeAnswer::Data(Empresas()).WithByRef(2, Value("C")).WithByRef(0, Value("X")));
    Value kind("T");
    TServerAnswer a = conn.AppServer().Call("GetPesqTipoOper", {"S", "T", TParam::Ref(kind), "S", ""});
    EXPECT_TRUE(a.ok);
    EXPECT_EQ(kind, Value("C"));
    EXPECT_EQ(fake.CallStrings(), (std::vector<std::string>{R"(GetPesqTipoOper("S", "T", "T", "S", ""))"}));
}

TEST_F(NetFakeAppServer, TransportFailureRaisesAndTheNextCallReconnects) {
    fake.FailNext("SetReceitaBruta", "o servidor fechou a conexão no meio da resposta");
    conn.SetConnected(true);
    try {
        conn.AppServer().Call("SetReceitaBruta", {ChangePacket{}});
        ADD_FAILURE() << "no ENetError";
    } catch (const ERpcError&) {
        ADD_FAILURE() << "a transport failure is not a JSON-RPC error";
    } catch (const ENetError& e) {
        EXPECT_STREQ(e.what(),
                     "O servidor de aplicação em srv1:4001 parou de responder. Verifique se ele continua em execução "
                     "e se a rede está funcionando; depois tente de novo.");
        EXPECT_EQ(e.Detail(), "o servidor fechou a conexão no meio da resposta");
    }
    EXPECT_FALSE(conn.Connected());

    EXPECT_TRUE(conn.AppServer().Call("SetReceitaBruta", {ChangePacket{}}).ok);
    EXPECT_EQ(beforeConnects, 2);
    EXPECT_EQ(fake.Connects(), (std::vector<std::string>{"srv1:4001", "srv2:4002"}));
    EXPECT_EQ(fake.Calls().size(), 2u);
}

TEST_F(NetFakeAppServer, DroppedLinksAreRenewedOnTheNextCall) {
    conn.AppServer().Call("GetEmpresa", {"01"});
    fake.DropConnections();
    EXPECT_FALSE(conn.Connected());
    conn.AppServer().Call("GetEmpresa", {"01"});
    EXPECT_EQ(fake.Connects().size(), 2u);
}

TEST_F(NetFakeAppServer, RpcErrorAndUnhostedModuleCalls) {
    fake.Queue("GetSaldoNegativo", TFakeAnswer::RpcError(-32602, "Invalid params"));
    try {
        conn.AppServer().Call("GetSaldoNegativo", {"01"});
        ADD_FAILURE() << "no ERpcError";
    } catch (const ERpcError& e) {
        EXPECT_EQ(e.Code(), -32602);
        EXPECT_THAT(e.what(), HasSubstr("chamada de \"HLV30512.rdmReceitaBruta.GetSaldoNegativo\" (código -32602)"));
        EXPECT_THAT(e.what(), Not(HasSubstr("Invalid params"))) << "protocol English stays in the log";
        EXPECT_EQ(e.Detail(), "HLV30512.rdmReceitaBruta.GetSaldoNegativo: Invalid params (-32602)");
    }
    EXPECT_TRUE(conn.Connected());
}

TEST_F(NetFakeAppServer, ModuleListDecidesWhetherTheConnectionOpens) {
    fake.SetModules({"HLV99999.rdmOutro"});
    try {
        conn.SetConnected(true);
        ADD_FAILURE() << "no ENetError";
    } catch (const ENetError& e) {
        EXPECT_STREQ(e.what(), "O servidor de aplicação em srv1:4001 não hospeda o módulo \"HLV30512.rdmReceitaBruta\".");
    }
    EXPECT_FALSE(conn.Connected());
    fake.SetModules({"HLV99999.rdmOutro", kModule});
    conn.SetConnected(true);
    EXPECT_TRUE(conn.Connected());
}

TEST_F(NetFakeAppServer, RefusedConnectionsFailEveryConnect) {
    fake.RefuseConnections(true);
    EXPECT_THROW(conn.SetConnected(true), ENetError);
    EXPECT_THROW(conn.AppServer().Call("GetEmpresa", {"01"}), ENetError);
    EXPECT_FALSE(conn.Connected());
    EXPECT_EQ(beforeConnects, 2);
    EXPECT_TRUE(fake.Calls().empty());
    fake.RefuseConnections(false);
    EXPECT_TRUE(conn.AppServer().Call("GetEmpresa", {"01"}).ok);
}

TEST_F(NetFakeAppServer, ObserverSeesEveryModuleCallFirst) {
    std::vector<std::string> transcript;
    conn.SetCallObserver([&](const std::string& method, const std::vector<TParam>& args) {
        transcript.push_back("call " + method + "(" + FormatArgs(args) + ")");
        // Observed before the server gets it.
        EXPECT_EQ(fake.Calls().size(), transcript.size() - 1);
    });
    fake.FailNext("GetTabelaSN", "tempo esgotado aguardando a resposta");

    conn.AppServer().Call("GetEmpresa", {"01"});
    EXPECT_THROW(conn.AppServer().Call("GetTabelaSN", {"01", "00001"}), ENetError);
    conn.AppServer().Call("GetSaldoNegativo", {"01", TDateTime::Encode(2024, 2, 1), "00001"});

    EXPECT_EQ(transcript, (std::vector<std::string>{R"(call GetEmpresa("01"))", R"(call GetTabelaSN("01", "00001"))",
                                                    R"(call GetSaldoNegativo("01", 2024-02-01, "00001"))"}));
}

TEST_F(NetFakeAppServer, ThrowExceptionRaisesRefusals) {
    conn.SetThrowException(true);
    fake.QueueRefusal("BloqueiaReceita", "Mês já bloqueado.");
    try {
        conn.AppServer().Call("BloqueiaReceita", {"01", TDateTime::Encode(2024, 3, 1), "B", "00001"});
        ADD_FAILURE() << "no EServerRefusal";
    } catch (const EServerRefusal& e) {
        EXPECT_STREQ(e.what(), "Mês já bloqueado.");
    }
    EXPECT_TRUE(conn.AppServer().Call("BloqueiaReceita", {"01", TDateTime::Encode(2024, 3, 1), "B", "00001"}).ok);
}

TEST(NetDefaultChannel, ScopeLetsConnectionsWithoutAChannelUseTheFake) {
    FakeAppServer fake({kModule});
    {
        TDefaultChannelScope scope(fake.Factory());
        TNetConnection conn;
        conn.SetServerName(kModule);
        conn.SetHost("localhost");
        conn.SetPort(211);
        conn.AppServer().Call("GetEmpresa", {"T"});
        EXPECT_EQ(fake.CallStrings(), (std::vector<std::string>{R"(GetEmpresa("T"))"}));
        EXPECT_EQ(fake.Connects(), (std::vector<std::string>{"localhost:211"}));
    }
    // Outside the scope a new connection uses TCP again: nothing reaches the fake.
    TNetConnection other;
    other.SetServerName(kModule);
    other.SetHost("127.0.0.1");
    other.SetPort(1);
    other.SetConnectTimeout(std::chrono::milliseconds(500));
    EXPECT_THROW(other.SetConnected(true), ENetError);
    EXPECT_EQ(fake.Connects().size(), 1u);
}

TEST(NetDefaultChannel, OwnedConnectionIsFoundAndClosedWithItsOwner) {
    FakeAppServer fake({kModule});
    auto owner = std::make_unique<TComponent>();
    auto& conn = owner->Own<TNetConnection>(owner.get(), "netReceitaBruta");
    conn.SetServerName(kModule);
    conn.SetHost("h");
    conn.SetPort(1);
    auto channel = fake.NewChannel();
    conn.SetChannel(channel);
    conn.SetConnected(true);
    EXPECT_EQ(owner->FindComponent("NETRECEITABRUTA"), &conn);
    owner.reset();
    EXPECT_FALSE(channel->IsOpen());
}

}  // namespace
}  // namespace hlv
