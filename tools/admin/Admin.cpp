#include "tools/admin/Admin.h"

#include <pwd.h>
#include <unistd.h>

#include <charconv>
#include <filesystem>
#include <ostream>
#include <stdexcept>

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

class UsageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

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
        throw CommandError("'" + name + "' is not a user name: 1 to 64 letters, digits, '.', '_', '-' or '@'");
    return name;
}

class Admin {
public:
    Admin(IStore& store, const PasswordReader& password, std::ostream& out)
        : store_(store), password_(password), out_(out), actor_(LocalActor()) {}

    void Run(const std::vector<std::string>& a) {
        if (a.empty()) throw UsageError("a command is missing");
        const std::string& cmd = a[0];
        if (cmd == "user") User(a);
        else if (cmd == "grant" || cmd == "revoke") Grant(a, cmd == "grant");
        else if (cmd == "rights") Rights(a);
        else if (cmd == "audit") Audit(a);
        else throw UsageError("unknown command '" + cmd + "'");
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
        auto pw = password_("Password for " + name + ": ");
        if (!pw) throw CommandError("no password was given");
        if (pw->size() > kPasswordMaxBytes)
            throw CommandError("the password is longer than " + std::to_string(kPasswordMaxBytes) + " bytes");
        if (CharCount(*pw) < kPasswordMinLength)
            throw CommandError("the password needs at least " + std::to_string(kPasswordMinLength) + " characters");
        return HashPassword(*pw);
    }

    UserRecord Existing(const std::string& name) {
        auto u = store_.FindUser(name);
        if (!u) throw CommandError("there is no user '" + name + "'");
        return *u;
    }

    void User(const std::vector<std::string>& a) {
        if (a.size() == 2 && a[1] == "list") {
            auto users = InTransaction(store_, TxKind::Read, [&] { return store_.ListUsers(); });
            for (const auto& u : users)
                out_ << u.name << (u.active ? "" : " (disabled)") << (u.passwordHash.empty() ? " (no password)" : "")
                     << "\n";
            return;
        }
        if (a.size() != 3) throw UsageError("user needs a subcommand and a user name");
        const std::string& sub = a[1];
        const std::string name = CheckedName(a[2]);
        if (sub == "add") {
            // The slow hash is made before the write transaction takes the lock.
            if (InTransaction(store_, TxKind::Read, [&] { return store_.FindUser(name).has_value(); }))
                throw CommandError("user '" + name + "' already exists");
            std::string hash = NewPassword(name);
            Write([&] {
                if (store_.FindUser(name)) throw CommandError("user '" + name + "' already exists");
                store_.InsertUser(UserRecord{name, hash, true});
                Record(kAuditUserCreated, {}, UserJson(name));
            });
            out_ << "user " << name << " created\n";
        } else if (sub == "password") {
            InTransaction(store_, TxKind::Read, [&] { Existing(name); });
            std::string hash = NewPassword(name);
            Write([&] {
                UserRecord u = Existing(name);
                u.passwordHash = hash;
                store_.UpdateUser(u);
                Record(kAuditPasswordSet, {}, UserJson(name));
            });
            out_ << "password of " << name << " set\n";
        } else if (sub == "disable" || sub == "enable") {
            bool enable = sub == "enable";
            Write([&] {
                UserRecord u = Existing(name);
                if (u.active == enable) return;
                u.active = enable;
                store_.UpdateUser(u);
                Record(enable ? kAuditUserEnabled : kAuditUserDisabled, {}, UserJson(name));
            });
            out_ << "user " << name << (enable ? " enabled\n" : " disabled\n");
        } else {
            throw UsageError("unknown user subcommand '" + sub + "'");
        }
    }

    // The scope a right is granted for must name something that exists.
    void CheckScope(Right right, const std::string& scope) {
        if (scope == kAnyScope) return;
        if (right == Right::Audit) throw CommandError("the right auditoria is granted for * only");
        if (right == Right::Classify) {
            if (!store_.TableCodeExists(scope)) throw CommandError("there is no table '" + scope + "'");
        } else if (!store_.FindCompany(scope)) {
            throw CommandError("there is no company '" + scope + "'");
        }
    }

    void Grant(const std::vector<std::string>& a, bool grant) {
        if (a.size() != 4) throw UsageError(a[0] + " needs a user name, a right and a scope");
        const std::string name = CheckedName(a[1]);
        auto right = RightFromName(a[2]);
        if (!right)
            throw UsageError("unknown right '" + a[2] + "' (ler, meses, bloqueio, classificacao, auditoria)");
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
        out_ << (changed ? "" : "unchanged: ") << RightName(*right) << " " << scope
             << (grant ? " granted to " : " revoked from ") << name << "\n";
    }

    void Rights(const std::vector<std::string>& a) {
        if (a.size() > 2) throw UsageError("rights takes at most a user name");
        std::string name = a.size() == 2 ? CheckedName(a[1]) : std::string();
        auto grants = InTransaction(store_, TxKind::Read, [&] { return store_.ListRights(name); });
        for (const auto& g : grants) out_ << g.user << "\t" << RightName(g.right) << "\t" << g.scope << "\n";
    }

    static YearMonth MonthArg(const std::string& option, const std::string& text) {
        auto ym = YearMonth::FromKey(text.size() == 7 ? text + "-01" : text);
        if (!ym) throw UsageError(option + " needs a month YYYY-MM, not '" + text + "'");
        return *ym;
    }

    void Audit(const std::vector<std::string>& a) {
        AuditFilter f;
        for (std::size_t i = 1; i < a.size(); ++i) {
            const std::string& opt = a[i];
            if (i + 1 >= a.size()) throw UsageError(opt + " needs a value");
            const std::string& v = a[++i];
            if (opt == "--company") f.company = v;
            else if (opt == "--user") f.user = v;
            else if (opt == "--from") f.from = MonthArg(opt, v);
            else if (opt == "--to") f.to = MonthArg(opt, v);
            else if (opt == "--limit") {
                std::size_t n = 0;
                auto r = std::from_chars(v.data(), v.data() + v.size(), n);
                if (r.ec != std::errc() || r.ptr != v.data() + v.size() || n == 0)
                    throw UsageError("--limit needs a whole number above 0, not '" + v + "'");
                f.limit = n;
            } else {
                throw UsageError("unknown audit option '" + opt + "'");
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
    return R"(Usage: hlv-admin [--db FILE|--db-url CONNINFO] COMMAND [ARGUMENTS]
Users, rights and the audit trail of an hlv-server database, worked on the
database file directly (the server may be running).

  --help, --version
  --db FILE                 the database (default: the server's,
                            $XDG_DATA_HOME/hlv30512/receita-bruta.db or
                            ~/.local/share/hlv30512/receita-bruta.db)
  --db postgresql://USER@HOST:PORT/DBNAME, --db-url CONNINFO
                            a PostgreSQL database instead, as hlv-server takes it
  --db-password-file FILE   its password: the first line of FILE (else
                            PGPASSWORD or the password file of PGPASSFILE)

Commands:
  user add NAME             create a user; asks for the password
  user password NAME        set a new password
  user disable NAME         the user can no longer log in or call
  user enable NAME
  user list
  grant NAME RIGHT SCOPE    give a right
  revoke NAME RIGHT SCOPE   take it away
  rights [NAME]             list the rights (of one user)
  audit [--company CODE] [--from YYYY-MM] [--to YYYY-MM] [--user NAME]
        [--limit N]         the audit trail, oldest first (the newest N),
                            one entry per line, tab-separated: id, time (UTC),
                            user, address, action, company, table, month,
                            old values, new values

Rights and their scope:
  ler            a company (CDEMPRESA) or *: read its data
  meses          a company or *: insert, change, delete and calculate months
  bloqueio       a company or *: block and unblock months
  classificacao  a table (CDSIMPLESNACIONAL) or *: change the classification of
                 operation types of the table, shared by every company with it
  auditoria      *: read the audit trail over the network (system.readAudit)

A password is read from the terminal without echo (asked twice), or as one
line of standard input when that is not a terminal. It needs at least 8
characters and is stored only as an Argon2id hash.

Exit status: 0 done, 1 refused or failed, 2 a bad command line.
)";
}

int AdminMain(const std::vector<std::string>& args, const PasswordReader& password, std::ostream& out,
              std::ostream& err) {
    std::vector<std::string> rest;
    DbChoice db;
    try {
        for (std::size_t i = 0; i < args.size(); ++i) {
            const std::string& a = args[i];
            if (a == "--help" || a == "-h") {
                out << AdminUsage();
                return 0;
            }
            if (a == "--version") {
                out << "hlv-admin " << HLV_VERSION << "\n";
                return 0;
            }
            // --db FILE|URI, --db-url CONNINFO, --db-password-file FILE, also as --name=value.
            std::string name = a.substr(0, a.find('='));
            if (rest.empty() && (name == "--db" || name == "--db-url" || name == "--db-password-file")) {
                std::string v;
                if (a.size() > name.size()) v = a.substr(name.size() + 1);
                else if (i + 1 < args.size()) v = args[++i];
                if (v.empty()) throw UsageError(name + " needs a value");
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
        if (rest.empty()) throw UsageError("a command is missing");
    } catch (const UsageError& e) {
        err << "hlv-admin: " << e.what() << "\nTry 'hlv-admin --help'.\n";
        return 2;
    }
    try {
        if (db.url.empty()) {
            if (db.file.empty()) db.file = DefaultDbPath();
            std::filesystem::path parent = std::filesystem::path(db.file).parent_path();
            if (!parent.empty()) std::filesystem::create_directories(parent);
        }
        std::string where;
        auto provider = OpenStore(db, where);
        auto store = provider->OpenSession();
        Admin(*store, password, out).Run(rest);
        return 0;
    } catch (const UsageError& e) {
        err << "hlv-admin: " << e.what() << "\nTry 'hlv-admin --help'.\n";
        return 2;
    } catch (const std::exception& e) {
        err << "hlv-admin: " << e.what() << "\n";
        return 1;
    }
}

}  // namespace hlv::admin
