// hlv-admin's commands on a database file: users, passwords, rights, the
// audit trail, and the refusals of bad commands.

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "server/access/Password.h"
#include "server/storage/SqliteStore.h"
#include "tools/admin/Admin.h"

namespace hlv::admin {
namespace {

using namespace hlv::server;

class Admin : public ::testing::Test {
protected:
    void SetUp() override {
        dir = std::filesystem::temp_directory_path() /
              ("hlv-admin-test-" + std::to_string(::getpid()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(dir);
        db = (dir / "sub" / "server.db").string();
        std::filesystem::create_directories(dir / "sub");
        SqliteStoreProvider provider(SqliteOptions{db});  // creates it with the schema
        auto s = provider.OpenSession();
        s->InsertCompany({"01", "EMPRESA UM"});
        s->InsertTable({"01", "00001", "ANEXO I"});
    }
    void TearDown() override { std::filesystem::remove_all(dir); }

    int Run(std::vector<std::string> args) {
        out.str("");
        err.str("");
        args.insert(args.begin(), {"--db", db});
        return AdminMain(args, [this](const std::string&) { return password; }, out, err);
    }
    std::unique_ptr<IStore> Store() { return SqliteStoreProvider(SqliteOptions{db}).OpenSession(); }

    std::filesystem::path dir;
    std::string db;
    std::optional<std::string> password = "uma senha boa";
    std::ostringstream out, err;
};

TEST_F(Admin, CreatesAUserWithAHashedPasswordAndSetsANewOne) {
    ASSERT_EQ(Run({"user", "add", "maria"}), 0) << err.str();
    EXPECT_EQ(out.str(), "usuário maria criado\n");
    auto u = Store()->FindUser("maria");
    ASSERT_TRUE(u);
    EXPECT_TRUE(u->active);
    EXPECT_EQ(u->passwordHash.find("uma senha boa"), std::string::npos);
    EXPECT_TRUE(VerifyPassword(u->passwordHash, "uma senha boa"));

    password = "outra senha boa";
    ASSERT_EQ(Run({"user", "password", "maria"}), 0) << err.str();
    EXPECT_EQ(out.str(), "senha de maria definida\n");
    u = Store()->FindUser("maria");
    EXPECT_TRUE(VerifyPassword(u->passwordHash, "outra senha boa"));
    EXPECT_FALSE(VerifyPassword(u->passwordHash, "uma senha boa"));

    ASSERT_EQ(Run({"user", "disable", "maria"}), 0);
    EXPECT_EQ(out.str(), "usuário maria desativado\n");
    EXPECT_FALSE(Store()->FindUser("maria")->active);
    ASSERT_EQ(Run({"user", "list"}), 0);
    EXPECT_EQ(out.str(), "maria (desativado)\n");
    ASSERT_EQ(Run({"user", "enable", "maria"}), 0);
    EXPECT_EQ(out.str(), "usuário maria ativado\n");
    EXPECT_TRUE(Store()->FindUser("maria")->active);
}

TEST_F(Admin, GrantsRevokesAndListsRights) {
    ASSERT_EQ(Run({"user", "add", "maria"}), 0);
    ASSERT_EQ(Run({"grant", "maria", "ler", "01"}), 0) << err.str();
    EXPECT_EQ(out.str(), "ler 01 concedido a maria\n");
    ASSERT_EQ(Run({"grant", "maria", "ler", "01"}), 0) << err.str();
    EXPECT_EQ(out.str(), "sem mudança: ler 01 concedido a maria\n");
    ASSERT_EQ(Run({"grant", "maria", "classificacao", "00001"}), 0) << err.str();
    ASSERT_EQ(Run({"grant", "maria", "auditoria", "*"}), 0) << err.str();
    EXPECT_TRUE(Store()->HasRight("maria", Right::Read, "01"));
    ASSERT_EQ(Run({"rights", "maria"}), 0);
    EXPECT_EQ(out.str(), "maria\tauditoria\t*\nmaria\tclassificacao\t00001\nmaria\tler\t01\n");
    ASSERT_EQ(Run({"revoke", "maria", "ler", "01"}), 0);
    EXPECT_EQ(out.str(), "ler 01 retirado de maria\n");
    EXPECT_FALSE(Store()->HasRight("maria", Right::Read, "01"));
}

TEST_F(Admin, EveryChangeIsInTheAuditTrailWithTheAdministrator) {
    Run({"user", "add", "maria"});
    Run({"grant", "maria", "meses", "01"});
    Run({"revoke", "maria", "meses", "01"});
    Run({"user", "disable", "maria"});
    auto trail = Store()->ListAudit({});
    ASSERT_EQ(trail.size(), 4u);
    const char* actions[] = {kAuditUserCreated, kAuditRightGranted, kAuditRightRevoked, kAuditUserDisabled};
    for (std::size_t i = 0; i < trail.size(); ++i) {
        EXPECT_EQ(trail[i].action, actions[i]);
        EXPECT_EQ(trail[i].actor.user.rfind("hlv-admin:", 0), 0u);
        EXPECT_EQ(trail[i].actor.address, "local");
    }
    EXPECT_EQ(trail[1].company, "01");
    EXPECT_NE(trail[1].after.find("\"meses\""), std::string::npos);
    ASSERT_EQ(Run({"audit", "--company", "01"}), 0);
    EXPECT_NE(out.str().find("direito_concedido"), std::string::npos);
    EXPECT_NE(out.str().find("direito_revogado"), std::string::npos);
    EXPECT_EQ(out.str().find("usuario_criado"), std::string::npos);
    ASSERT_EQ(Run({"audit", "--company=01", "--limit", "5"}), 0);
    const std::string company = out.str();
    EXPECT_EQ(std::count(company.begin(), company.end(), '\n'), 2) << "an option's value also after '='";
    ASSERT_EQ(Run({"audit", "--limit", "1"}), 0);
    EXPECT_NE(out.str().find("usuario_desativado"), std::string::npos);
    const std::string last = out.str();
    EXPECT_EQ(std::count(last.begin(), last.end(), '\n'), 1);
}

TEST_F(Admin, RefusesBadCommandsAndStoresNothing) {
    Run({"user", "add", "maria"});
    struct Case {
        std::vector<std::string> args;
        std::optional<std::string> password;
        int status;
        const char* says;
    };
    const Case cases[] = {
        {{"user", "add", "maria"}, "uma senha boa", 1, "o usuário 'maria' já existe"},
        {{"user", "add", "ana"}, "curta", 1, "pelo menos 8"},
        {{"user", "add", "ana"}, std::nullopt, 1, "nenhuma senha"},
        {{"user", "add", "bad name"}, "uma senha boa", 1, "não é um nome de usuário"},
        {{"user", "password", "joao"}, "uma senha boa", 1, "não existe o usuário 'joao'"},
        {{"grant", "joao", "ler", "01"}, {}, 1, "não existe o usuário 'joao'"},
        {{"grant", "maria", "ler", "09"}, {}, 1, "não existe a empresa '09'"},
        {{"grant", "maria", "classificacao", "00009"}, {}, 1, "não existe a tabela '00009'"},
        {{"grant", "maria", "auditoria", "01"}, {}, 1, "só é concedido para *"},
        {{"grant", "maria", "tudo", "01"}, {}, 2, "direito desconhecido"},
        {{"grant", "maria", "ler"}, {}, 2, "precisa de um nome de usuário"},
        {{"audit", "--from", "março"}, {}, 2, "AAAA-MM"},
        {{"audit", "--company"}, {}, 2, "--company precisa de um valor"},
        {{"audit", "--colour", "azul"}, {}, 2, "opção de audit desconhecida '--colour'"},
        {{"frobnicate"}, {}, 2, "comando desconhecido"},
        {{}, {}, 2, "falta o comando"},
    };
    for (const Case& c : cases) {
        password = c.password;
        EXPECT_EQ(Run(c.args), c.status) << c.says;
        EXPECT_NE(err.str().find(c.says), std::string::npos) << err.str();
    }
    EXPECT_FALSE(Store()->FindUser("ana"));
    EXPECT_TRUE(Store()->ListRights("").empty());
    EXPECT_EQ(Store()->ListAudit({}).size(), 1u);  // only the creation of maria
}

// A --db that names no file is a mistake, not an empty database: every
// command but the first user's says so and creates nothing.
TEST_F(Admin, ADatabaseThatIsNotThereIsSaidAndNotCreated) {
    Run({"user", "add", "maria"});
    const std::filesystem::path missing = dir / "typo" / "server.db";
    const std::vector<std::string> commands[] = {
        {"user", "list"},           {"rights"},           {"rights", "maria"},        {"audit"},
        {"grant", "maria", "ler", "01"}, {"revoke", "maria", "ler", "01"}, {"user", "disable", "maria"},
        {"user", "enable", "maria"}, {"user", "password", "maria"},
    };
    for (const auto& command : commands) {
        std::vector<std::string> args = {"--db", missing.string()};
        args.insert(args.end(), command.begin(), command.end());
        SCOPED_TRACE(args[2] + (command.size() > 1 ? " " + command[1] : ""));
        out.str("");
        err.str("");
        EXPECT_EQ(AdminMain(args, [this](const std::string&) { return password; }, out, err), 1);
        EXPECT_NE(err.str().find("o banco de dados " + missing.string() + " não existe"), std::string::npos)
            << err.str();
        EXPECT_FALSE(std::filesystem::exists(missing.parent_path()));
    }
    // A mistyped command is said as such, not as a missing database.
    out.str("");
    err.str("");
    EXPECT_EQ(AdminMain({"--db", missing.string(), "frobnicate"}, [this](const std::string&) { return password; }, out,
                        err),
              2);
    EXPECT_NE(err.str().find("comando desconhecido 'frobnicate'"), std::string::npos) << err.str();
    // The first user of a new installation still makes the database.
    out.str("");
    err.str("");
    EXPECT_EQ(AdminMain({"--db", missing.string(), "user", "add", "ana"},
                        [this](const std::string&) { return password; }, out, err),
              0)
        << err.str();
    EXPECT_TRUE(SqliteStoreProvider(SqliteOptions{missing.string()}).OpenSession()->FindUser("ana"));
    EXPECT_TRUE(Store()->FindUser("maria"));
}

// A file that is no database: said so, and hlv-admin is no server, so the
// message speaks of no server that was not started.
TEST_F(Admin, AFileThatIsNoDatabaseIsSaidAsSuch) {
    const std::string file = (dir / "notes.txt").string();
    std::ofstream(file) << std::string(8192, 'x');
    for (const std::vector<std::string>& command : {std::vector<std::string>{"user", "list"},
                                                    std::vector<std::string>{"grant", "maria", "ler", "01"}}) {
        std::vector<std::string> args = {"--db", file};
        args.insert(args.end(), command.begin(), command.end());
        out.str("");
        err.str("");
        EXPECT_EQ(AdminMain(args, [this](const std::string&) { return password; }, out, err), 1);
        EXPECT_NE(err.str().find("hlv-admin: o banco de dados '" + file +
                                 "' está danificado ou não é um banco de dados do SQLite"),
                  std::string::npos)
            << err.str();
        EXPECT_EQ(err.str().find("servidor"), std::string::npos) << err.str();
    }
}

TEST_F(Admin, HelpNamesEveryCommand) {
    ASSERT_EQ(AdminMain({"--help"}, {}, out, err), 0);
    for (const char* word : {"user add", "user password", "user disable", "grant", "revoke", "rights", "audit",
                             "--db", "classificacao", "sem eco"})
        EXPECT_NE(out.str().find(word), std::string::npos) << word;
}

}  // namespace
}  // namespace hlv::admin
