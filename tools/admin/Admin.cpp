#include "tools/admin/Admin.h"

#include <pwd.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <filesystem>
#include <ostream>
#include <stdexcept>

#include "platform/program/CommandLine.h"
#include "server/access/AuditTrail.h"
#include "server/access/Password.h"
#include "server/app/Options.h"
#include "server/app/StoreChoice.h"
#include "server/storage/PgDb.h"

#ifndef HLV_VERSION
#define HLV_VERSION "0.0.0"
#endif

namespace hlv::admin {

using namespace hlv::server;

namespace {

using UsageError = hlv::EUsageError;

// A refusal of the command (unknown user, bad password...): status 1.
class CommandError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The administrator as the audit trail names them: the account running the command.
Actor LocalActor() {
    std::string who = "?";
    if (const passwd* pw = ::getpwuid(::geteuid())) who = pw->pw_name;
    return Actor{"hlv-admin:" + who, "local"};
}

std::string CheckedName(const std::string& name) {
    if (!IsValidUserName(name))
        throw CommandError("'" + name + "' não é um nome de usuário: de 1 a 64 letras, dígitos, '.', '_', '-' ou '@'");
    return name;
}

class Admin {
public:
    Admin(IStore& store, const PasswordReader& password, std::ostream& out)
        : store_(store), password_(password), out_(out), actor_(LocalActor()) {}

    void Run(const std::vector<std::string>& a) {
        if (a.empty()) throw UsageError("falta o comando");
        const std::string& cmd = a[0];
        if (cmd == "user") User(a);
        else if (cmd == "grant" || cmd == "revoke") Grant(a, cmd == "grant");
        else if (cmd == "rights") Rights(a);
        else if (cmd == "audit") Audit(a);
        else throw UsageError("comando desconhecido '" + cmd + "'");
    }

private:
    void Write(const std::function<void()>& work) { InTransaction(store_, TxKind::Write, work); }

    void Record(const char* action, const std::string& before, const std::string& after,
                const std::string& company = {}, const std::string& table = {}) {
        AuditEntry e;
        e.action = action;
        e.company = company;
        e.table = table;
        e.before = before;
        e.after = after;
        WriteAudit(store_, actor_, std::move(e));
    }

    static std::string UserJson(const std::string& name) { return "{\"NMUSUARIO\":\"" + name + "\"}"; }

    std::string NewPassword(const std::string& name) {
        auto pw = password_("Senha de " + name + ": ");
        if (!pw) throw CommandError("nenhuma senha foi dada");
        if (pw->size() > kPasswordMaxBytes)
            throw CommandError("a senha passa de " + std::to_string(kPasswordMaxBytes) + " bytes");
        if (CharCount(*pw) < kPasswordMinLength)
            throw CommandError("a senha precisa de pelo menos " + std::to_string(kPasswordMinLength) + " caracteres");
        return HashPassword(*pw);
    }

    UserRecord Existing(const std::string& name) {
        auto u = store_.FindUser(name);
        if (!u) throw CommandError("não existe o usuário '" + name + "'");
        return *u;
    }

    void User(const std::vector<std::string>& a) {
        if (a.size() == 2 && a[1] == "list") {
            auto users = InTransaction(store_, TxKind::Read, [&] { return store_.ListUsers(); });
            for (const auto& u : users)
                out_ << u.name << (u.active ? "" : " (desativado)") << (u.passwordHash.empty() ? " (sem senha)" : "")
                     << "\n";
            return;
        }
        if (a.size() != 3) throw UsageError("user precisa de um subcomando e de um nome de usuário");
        const std::string& sub = a[1];
        const std::string name = CheckedName(a[2]);
        if (sub == "add") {
            // The slow hash is made before the write transaction takes the lock.
            if (InTransaction(store_, TxKind::Read, [&] { return store_.FindUser(name).has_value(); }))
                throw CommandError("o usuário '" + name + "' já existe");
            std::string hash = NewPassword(name);
            Write([&] {
                if (store_.FindUser(name)) throw CommandError("o usuário '" + name + "' já existe");
                store_.InsertUser(UserRecord{name, hash, true});
                Record(kAuditUserCreated, {}, UserJson(name));
            });
            out_ << "usuário " << name << " criado\n";
        } else if (sub == "password") {
            InTransaction(store_, TxKind::Read, [&] { Existing(name); });
            std::string hash = NewPassword(name);
            Write([&] {
                UserRecord u = Existing(name);
                u.passwordHash = hash;
                store_.UpdateUser(u);
                Record(kAuditPasswordSet, {}, UserJson(name));
            });
            out_ << "senha de " << name << " definida\n";
        } else if (sub == "disable" || sub == "enable") {
            bool enable = sub == "enable";
            Write([&] {
                UserRecord u = Existing(name);
                if (u.active == enable) return;
                u.active = enable;
                store_.UpdateUser(u);
                Record(enable ? kAuditUserEnabled : kAuditUserDisabled, {}, UserJson(name));
            });
            out_ << "usuário " << name << (enable ? " ativado\n" : " desativado\n");
        } else {
            throw UsageError("subcomando de user desconhecido '" + sub + "'");
        }
    }

    // The scope a right is granted for must name something that exists.
    void CheckScope(Right right, const std::string& scope) {
        if (scope == kAnyScope) return;
        if (right == Right::Audit) throw CommandError("o direito auditoria só é concedido para *");
        if (right == Right::Classify) {
            if (!store_.TableCodeExists(scope)) throw CommandError("não existe a tabela '" + scope + "'");
        } else if (!store_.FindCompany(scope)) {
            throw CommandError("não existe a empresa '" + scope + "'");
        }
    }

    void Grant(const std::vector<std::string>& a, bool grant) {
        if (a.size() != 4) throw UsageError(a[0] + " precisa de um nome de usuário, um direito e um escopo");
        const std::string name = CheckedName(a[1]);
        auto right = RightFromName(a[2]);
        if (!right)
            throw UsageError("direito desconhecido '" + a[2] + "' (ler, meses, bloqueio, classificacao, auditoria)");
        const std::string& scope = a[3];
        RightGrant g{name, *right, scope};
        bool changed = false;
        Write([&] {
            Existing(name);
            if (grant) CheckScope(*right, scope);
            changed = grant ? store_.InsertRight(g) : store_.DeleteRight(g);
            if (!changed) return;
            std::string what = "{\"NMUSUARIO\":\"" + name + "\",\"IDDIREITO\":\"" + RightName(*right) +
                               "\",\"CDESCOPO\":\"" + scope + "\"}";
            bool classify = *right == Right::Classify && scope != kAnyScope;
            bool company = !classify && *right != Right::Audit && scope != kAnyScope;
            Record(grant ? kAuditRightGranted : kAuditRightRevoked, grant ? "" : what, grant ? what : "",
                   company ? scope : "", classify ? scope : "");
        });
        out_ << (changed ? "" : "sem mudança: ") << RightName(*right) << " " << scope
             << (grant ? " concedido a " : " retirado de ") << name << "\n";
    }

    void Rights(const std::vector<std::string>& a) {
        if (a.size() > 2) throw UsageError("rights aceita no máximo um nome de usuário");
        std::string name = a.size() == 2 ? CheckedName(a[1]) : std::string();
        auto grants = InTransaction(store_, TxKind::Read, [&] { return store_.ListRights(name); });
        for (const auto& g : grants) out_ << g.user << "\t" << RightName(g.right) << "\t" << g.scope << "\n";
    }

    static YearMonth MonthArg(const std::string& option, const std::string& text) {
        auto ym = YearMonth::FromKey(text.size() == 7 ? text + "-01" : text);
        if (!ym) throw UsageError(option + " precisa de um mês AAAA-MM, não '" + text + "'");
        return *ym;
    }

    void Audit(const std::vector<std::string>& a) {
        AuditFilter f;
        const std::vector<std::string> options(a.begin() + 1, a.end());
        TArgReader reader(options);
        while (reader.Next()) {
            const std::string opt = reader.Arg();
            if (opt != "--company" && opt != "--user" && opt != "--from" && opt != "--to" && opt != "--limit")
                throw UsageError("opção de audit desconhecida '" + reader.Raw() + "'");
            const std::string v = reader.Value();
            if (opt == "--company") f.company = v;
            else if (opt == "--user") f.user = v;
            else if (opt == "--from") f.from = MonthArg(opt, v);
            else if (opt == "--to") f.to = MonthArg(opt, v);
            else {
                std::size_t n = 0;
                auto r = std::from_chars(v.data(), v.data() + v.size(), n);
                if (r.ec != std::errc() || r.ptr != v.data() + v.size() || n == 0)
                    throw UsageError("--limit precisa de um número inteiro maior que 0, não '" + v + "'");
                f.limit = n;
            }
        }
        auto entries = InTransaction(store_, TxKind::Read, [&] { return store_.ListAudit(f); });
        auto or_ = [](const std::string& s) { return s.empty() ? std::string("-") : s; };
        for (const auto& e : entries)
            out_ << e.id << "\t" << e.when << "\t" << or_(e.actor.user) << "\t" << e.actor.address << "\t" << e.action
                 << "\t" << or_(e.company) << "\t" << or_(e.table) << "\t" << (e.month ? e.month->Key() : "-") << "\t"
                 << or_(e.before) << "\t" << or_(e.after) << "\n";
    }

    IStore& store_;
    const PasswordReader& password_;
    std::ostream& out_;
    Actor actor_;
};

}  // namespace

std::string AdminUsage() {
    return R"(Uso: hlv-admin [--db ARQUIVO|--db-url CONEXÃO] COMANDO [ARGUMENTOS]
Usuários, direitos e trilha de auditoria de um banco do hlv-server, trabalhados
direto no banco (o servidor pode estar rodando).

Opções:
  --help, --version
  --db ARQUIVO              o banco (padrão: o do servidor,
                            $XDG_DATA_HOME/hlv30512/receita-bruta.db ou
                            ~/.local/share/hlv30512/receita-bruta.db)
  --db postgresql://USUÁRIO@HOST:PORTA/BANCO, --db-url CONEXÃO
                            um banco PostgreSQL no lugar do arquivo, como o
                            hlv-server o recebe
  --db-password-file ARQUIVO
                            a senha dele: a primeira linha de ARQUIVO (senão
                            PGPASSWORD ou o arquivo de senhas de PGPASSFILE)

Comandos:
  user add NOME             cria um usuário; pede a senha
  user password NOME        define uma senha nova
  user disable NOME         o usuário não consegue mais entrar nem chamar
  user enable NOME          o usuário volta a poder entrar
  user list                 lista os usuários
  grant NOME DIREITO ESCOPO
                            concede um direito
  revoke NOME DIREITO ESCOPO
                            retira um direito
  rights [NOME]             lista os direitos (de um usuário)
  audit [--company CÓDIGO] [--from AAAA-MM] [--to AAAA-MM] [--user NOME]
        [--limit N]         a trilha de auditoria, da mais antiga para a mais
                            nova (as N mais novas), uma entrada por linha,
                            separada por tabulações: id, hora (UTC), usuário,
                            endereço, ação, empresa, tabela, mês, valores
                            antigos, valores novos

Direitos e seu escopo:
  ler            uma empresa (CDEMPRESA) ou *: ler os dados dela
  meses          uma empresa ou *: incluir, alterar, excluir e calcular meses
  bloqueio       uma empresa ou *: bloquear e desbloquear meses
  classificacao  uma tabela (CDSIMPLESNACIONAL) ou *: mudar a classificação
                 dos tipos de operação da tabela, compartilhada por todas as
                 empresas que a usam
  auditoria      *: ler a trilha de auditoria pela rede (system.readAudit)

A senha é lida do terminal sem eco (pedida duas vezes), ou como uma linha da
entrada padrão quando ela não é um terminal. Precisa de pelo menos 8
caracteres e é guardada só como um hash Argon2id.

Código de saída: 0 feito, 1 recusado ou falhou, 2 linha de comando errada.
)";
}

int AdminMain(const std::vector<std::string>& args, const PasswordReader& password, std::ostream& out,
              std::ostream& err) {
    std::vector<std::string> rest;
    DbChoice db;
    try {
        TArgReader reader(args);
        while (reader.Next()) {
            const std::string& a = reader.Raw();
            if (a == "--help" || a == "-h") {
                out << AdminUsage();
                return 0;
            }
            if (a == "--version") {
                out << "hlv-admin " << HLV_VERSION << "\n";
                return 0;
            }
            // --db FILE|URI, --db-url CONNINFO, --db-password-file FILE before the command.
            const std::string& name = reader.Arg();
            if (rest.empty() && (name == "--db" || name == "--db-url" || name == "--db-password-file")) {
                std::string v = reader.Value();
                if (v.empty()) throw UsageError(name + " precisa de um valor");
                if (name == "--db-password-file") db.passwordFile = v;
                else if (name == "--db-url" || IsPostgresUri(v)) {
                    try {
                        CheckConnInfo(v);
                    } catch (const std::invalid_argument& e) {
                        throw UsageError(name + ": " + e.what());
                    }
                    db.url = v;
                } else {
                    db.file = v;
                }
            } else {
                rest.push_back(a);
            }
        }
        if (rest.empty()) throw UsageError("falta o comando");
        // A mistyped command is said as such, before the database is looked for.
        static const char* const kCommands[] = {"user", "grant", "revoke", "rights", "audit"};
        if (std::find(std::begin(kCommands), std::end(kCommands), rest[0]) == std::end(kCommands))
            throw UsageError("comando desconhecido '" + rest[0] + "'");
    } catch (const UsageError& e) {
        err << "hlv-admin: " << e.what() << "\nVeja 'hlv-admin --help'.\n";
        return 2;
    }
    try {
        if (db.url.empty()) {
            if (db.file.empty()) db.file = DefaultDbPath();
            // Only the first user makes a new database (before any server
            // ran); any other command on a file that is not there is a
            // mistyped --db, not an empty list.
            const bool addsAUser = rest.size() >= 2 && rest[0] == "user" && rest[1] == "add";
            if (!addsAUser && !std::filesystem::exists(db.file)) {
                err << "hlv-admin: o banco de dados " << db.file
                    << " não existe; confira o --db (só \"user add\" cria um banco novo)\n";
                return 1;
            }
            std::filesystem::path parent = std::filesystem::path(db.file).parent_path();
            if (!parent.empty()) std::filesystem::create_directories(parent);
        }
        std::string where;
        auto provider = OpenStore(db, where);
        auto store = provider->OpenSession();
        Admin(*store, password, out).Run(rest);
        return 0;
    } catch (const UsageError& e) {
        err << "hlv-admin: " << e.what() << "\nVeja 'hlv-admin --help'.\n";
        return 2;
    } catch (const std::exception& e) {
        err << "hlv-admin: " << e.what() << "\n";
        return 1;
    }
}

}  // namespace hlv::admin
