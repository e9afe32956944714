// SetTipoOper: adding and deleting classified operation types, and every
// refusal with nothing of the packet stored.

#include <gtest/gtest.h>

#include <functional>

#include "ServerTestSupport.h"
#include "server/logic/Refusal.h"
#include "server/logic/TipoOperChanges.h"

namespace hlv::server {
namespace {

using test::TypeRow;

class ServerTipoOperChanges : public ::testing::Test {
protected:
    void SetUp() override { store = test::MemoryStore(); }
    void Apply(const ChangePacket& d) {
        store->Transaction(TxKind::Write, [&] { ApplyTipoOperChanges(*store, d); });
    }
    std::vector<ClassifiedType> List(const char* kind) { return store->ListClassified("00001", kind); }
    std::unique_ptr<SqliteStore> store;
};

TEST_F(ServerTipoOperChanges, AddsAndDeletes) {
    ChangePacket d = test::TypeDelta();
    d.deleted = {TypeRow("02", "D")};
    d.inserted = {TypeRow("04", "D"), TypeRow("03", "C")};
    Apply(d);
    ASSERT_EQ(List("C").size(), 2u);
    EXPECT_EQ(List("C")[1].type.code, "03");
    ASSERT_EQ(List("D").size(), 1u);
    EXPECT_EQ(List("D")[0].type.code, "04");
}

TEST_F(ServerTipoOperChanges, MovingATypeToTheOtherListInOnePacket) {
    ChangePacket d = test::TypeDelta();
    d.deleted = {TypeRow("02", "D")};
    d.inserted = {TypeRow("02", "C")};
    Apply(d);
    EXPECT_EQ(store->FindClassification("00001", "02")->kind, "C");
}

TEST_F(ServerTipoOperChanges, ATableCodeIsClassifiedOnceForEveryCompanyThatHasIt) {
    ChangePacket d = test::TypeDelta();
    d.inserted = {TypeRow("03", "C", "00002")};  // a table of company 01 only
    Apply(d);
    EXPECT_EQ(store->ListClassified("00002", "C").size(), 1u);
}

struct TypeRefusal {
    const char* name;
    std::function<void(ChangePacket&)> fault;
    std::string says;
};

// Parameters print as their case name.
void PrintTo(const TypeRefusal& c, std::ostream* os) { *os << c.name; }

class ServerTipoOperRefusals : public ServerTipoOperChanges, public ::testing::WithParamInterface<TypeRefusal> {};

TEST_P(ServerTipoOperRefusals, RefusesAndStoresNothing) {
    auto c = List("C");
    auto dd = List("D");
    ChangePacket d = test::TypeDelta();
    d.deleted = {TypeRow("01", "C")};   // valid changes that must not survive
    d.inserted = {TypeRow("03", "C")};
    GetParam().fault(d);
    try {
        Apply(d);
        FAIL() << "accepted";
    } catch (const Refusal& r) {
        EXPECT_NE(std::string(r.what()).find(GetParam().says), std::string::npos) << r.what();
    }
    EXPECT_EQ(List("C").size(), c.size());
    EXPECT_EQ(List("C")[0].type.code, "01");
    EXPECT_EQ(List("D").size(), dd.size());
}

const TypeRefusal kTypeRefusals[] = {
    {"UnknownOperationType", [](ChangePacket& d) { d.inserted.push_back(TypeRow("77", "C")); },
     "Tipo de operação \"77\" não cadastrado."},
    {"UnknownTable", [](ChangePacket& d) { d.inserted.push_back(TypeRow("04", "C", "00099")); },
     "Tabela do Simples Nacional \"00099\" não cadastrada."},
    {"AlreadyInTheSameList", [](ChangePacket& d) { d.inserted.push_back(TypeRow("02", "D")); },
     "Tipo de operação \"02\" já cadastrado na lista Deduz Receita (-) da tabela \"00001\"."},
    {"AlreadyInTheOtherList", [](ChangePacket& d) { d.inserted.push_back(TypeRow("02", "C")); },
     "já cadastrado na lista Deduz Receita (-)"},
    {"TwiceInOnePacket", [](ChangePacket& d) { d.inserted.push_back(TypeRow("03", "D")); },
     "já cadastrado na lista Compõe Receita (+)"},
    {"UnknownList", [](ChangePacket& d) { d.inserted.push_back(TypeRow("04", "X")); }, "lista inválida \"X\""},
    {"EmptyCode", [](ChangePacket& d) { d.inserted.push_back(TypeRow("", "C")); },
     "Tipo de operação deve ser informado."},
    {"Modify",
     [](ChangePacket& d) { d.modified.push_back({TypeRow("02", "D"), TypeRow("04", "D")}); },
     "não pode ser alterado"},
    {"DeleteOfARowNotStored", [](ChangePacket& d) { d.deleted.push_back(TypeRow("04", "D")); },
     "Tipo de operação \"04\" não está na lista Deduz Receita (-)"},
    {"DeleteFromTheWrongList", [](ChangePacket& d) { d.deleted.push_back(TypeRow("02", "C")); },
     "não está na lista Compõe Receita (+)"},
    {"MissingColumn",
     [](ChangePacket& d) {
         d.columns.erase(d.columns.begin() + 3);  // IDTIPOOPERREC
         for (auto& r : d.inserted) r.erase(r.begin() + 3);
         for (auto& r : d.deleted) r.erase(r.begin() + 3);
     },
     "falta a coluna IDTIPOOPERREC"},
};

INSTANTIATE_TEST_SUITE_P(Cases, ServerTipoOperRefusals, ::testing::ValuesIn(kTypeRefusals),
                         [](const auto& p) { return std::string(p.param.name); });

}  // namespace
}  // namespace hlv::server
