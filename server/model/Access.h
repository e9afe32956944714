#pragma once
// Users, their rights and the audit trail, with the column names of the
// database.

#include <cstdint>
#include <optional>
#include <string>

#include "server/model/YearMonth.h"

namespace hlv::server {

inline constexpr int kUserNameMax = 64;  // NMUSUARIO

struct UserRecord {              // USUARIO
    std::string name;            // NMUSUARIO
    std::string passwordHash;    // DSSENHAHASH: Argon2id, encoded; empty until a password is set
    bool active = true;          // IDATIVO "S" / "N"
};

// What a user may do. Read, Months and Block are granted per company; the
// classification of operation types belongs to a table code (every company
// with that table shares it), so Classify is granted per table; Audit (read
// the audit trail over the network) is granted for everything at once.
enum class Right { Read, Months, Block, Classify, Audit };

// The scope that grants a right for every company (or table).
inline const std::string kAnyScope = "*";

struct RightGrant {              // DIREITO
    std::string user;            // NMUSUARIO
    Right right = Right::Read;   // IDDIREITO
    std::string scope;           // CDESCOPO: company, table (Classify) or "*"

    friend bool operator==(const RightGrant&, const RightGrant&) = default;
};

// A user name: 1 to 64 letters, digits, ".", "_", "-" or "@", so that it can
// be written in a log line or a terminal as it is.
bool IsValidUserName(const std::string& name);

// The stored name of a right ("ler", "meses", "bloqueio", "classificacao",
// "auditoria") and back; nullopt for a name that is none of them.
const char* RightName(Right r);
std::optional<Right> RightFromName(const std::string& name);

// Who made a change and from where.
struct Actor {
    std::string user;            // empty when the server runs without authentication
    std::string address;         // the client's address, or "local" for the admin command
};

struct AuditEntry {              // AUDITORIA, append-only
    std::int64_t id = 0;         // NRAUDITORIA, in the order of writing
    std::string when;            // DTEVENTO: UTC, "YYYY-MM-DDTHH:MM:SSZ"
    Actor actor;                 // NMUSUARIO, DSENDERECO
    std::string action;          // DSACAO, one of the kAudit* names
    std::string company;         // CDEMPRESA, empty when none
    std::string table;           // CDSIMPLESNACIONAL, empty when none
    std::optional<YearMonth> month;  // DTREFRECEITABR
    std::string before;          // DSANTES: JSON of the old values, empty when none
    std::string after;           // DSDEPOIS: JSON of the new values, empty when none
};

struct AuditFilter {
    std::optional<std::string> company;
    std::optional<YearMonth> from, to;  // month range, inclusive
    std::optional<std::string> user;
    std::size_t limit = 0;              // the newest `limit` entries (0: all), still in order
};

// The actions the audit trail records.
inline constexpr const char* kAuditLogin = "login";
inline constexpr const char* kAuditLoginFailed = "login_recusado";
inline constexpr const char* kAuditMonthInserted = "mes_incluido";
inline constexpr const char* kAuditMonthChanged = "mes_alterado";
inline constexpr const char* kAuditMonthDeleted = "mes_excluido";
inline constexpr const char* kAuditCalculation = "calculo";
inline constexpr const char* kAuditBlock = "bloqueio";
inline constexpr const char* kAuditUnblock = "desbloqueio";
inline constexpr const char* kAuditClassInserted = "classificacao_incluida";
inline constexpr const char* kAuditClassDeleted = "classificacao_excluida";
inline constexpr const char* kAuditRightGranted = "direito_concedido";
inline constexpr const char* kAuditRightRevoked = "direito_revogado";
inline constexpr const char* kAuditUserCreated = "usuario_criado";
inline constexpr const char* kAuditUserDisabled = "usuario_desativado";
inline constexpr const char* kAuditUserEnabled = "usuario_ativado";
inline constexpr const char* kAuditPasswordSet = "senha_definida";
inline constexpr const char* kAuditNfeImported = "nfe_importada";
inline constexpr const char* kAuditNfeCancelled = "nfe_cancelada";
inline constexpr const char* kAuditCfopSet = "cfop_associado";
inline constexpr const char* kAuditCfopDeleted = "cfop_excluido";
inline constexpr const char* kAuditBranchInserted = "filial_incluida";

}  // namespace hlv::server
