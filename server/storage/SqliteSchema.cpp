#include "server/storage/SqliteSchema.h"

#include <stdexcept>
#include <string>

namespace hlv::server {

namespace {

// Version 1: the registers, the months and the posted notes.
const char* const kVersion1 = R"SQL(
CREATE TABLE EMPRESA (
    CDEMPRESA TEXT NOT NULL PRIMARY KEY CHECK (length(CDEMPRESA) = 2),
    NMEMPRESA TEXT NOT NULL CHECK (length(NMEMPRESA) BETWEEN 1 AND 40)
) STRICT;

CREATE TABLE TABELASN (
    CDEMPRESA TEXT NOT NULL REFERENCES EMPRESA (CDEMPRESA),
    CDSIMPLESNACIONAL TEXT NOT NULL CHECK (length(CDSIMPLESNACIONAL) = 5),
    NMSIMPLESNACIONAL TEXT NOT NULL CHECK (length(NMSIMPLESNACIONAL) BETWEEN 1 AND 100),
    PRIMARY KEY (CDEMPRESA, CDSIMPLESNACIONAL)
) STRICT, WITHOUT ROWID;
CREATE INDEX TABELASN_CODIGO ON TABELASN (CDSIMPLESNACIONAL);

CREATE TABLE TIPOOPERAC (
    CDTIPOOPER TEXT NOT NULL PRIMARY KEY CHECK (length(CDTIPOOPER) = 2),
    NMTIPOOPER TEXT NOT NULL CHECK (length(NMTIPOOPER) BETWEEN 1 AND 30),
    IDENTRSAIDOP TEXT NOT NULL CHECK (IDENTRSAIDOP IN ('E', 'S'))
) STRICT;

-- The classification belongs to the table code: every company's table of
-- that code shares it. A type is in at most one list of a table.
CREATE TABLE TIPOOPERREC (
    CDSIMPLESNACIONAL TEXT NOT NULL CHECK (length(CDSIMPLESNACIONAL) = 5),
    CDTIPOOPER TEXT NOT NULL REFERENCES TIPOOPERAC (CDTIPOOPER),
    IDTIPOOPERREC TEXT NOT NULL CHECK (IDTIPOOPERREC IN ('C', 'D')),
    PRIMARY KEY (CDSIMPLESNACIONAL, CDTIPOOPER)
) STRICT, WITHOUT ROWID;

CREATE TABLE RECEITABRUTA (
    CDEMPRESA TEXT NOT NULL,
    CDSIMPLESNACIONAL TEXT NOT NULL,
    DTREFRECEITABR TEXT NOT NULL CHECK (DTREFRECEITABR GLOB '[0-9][0-9][0-9][0-9]-[01][0-9]-01'),
    IDSTATUSMES TEXT NOT NULL CHECK (IDSTATUSMES IN ('P', 'C', 'B')),
    VRRECEITABR REAL NOT NULL DEFAULT 0 CHECK (VRRECEITABR >= 0),
    VRSALDOCOMPOE REAL NOT NULL DEFAULT 0 CHECK (VRSALDOCOMPOE >= 0),
    VRSALDODEDUZ REAL NOT NULL DEFAULT 0 CHECK (VRSALDODEDUZ >= 0),
    VRSALDONEGMES REAL NOT NULL DEFAULT 0 CHECK (VRSALDONEGMES >= 0),
    IDINFMANUAL TEXT CHECK (IDINFMANUAL IS NULL OR length(IDINFMANUAL) = 1),
    PRIMARY KEY (CDEMPRESA, CDSIMPLESNACIONAL, DTREFRECEITABR),
    FOREIGN KEY (CDEMPRESA, CDSIMPLESNACIONAL) REFERENCES TABELASN (CDEMPRESA, CDSIMPLESNACIONAL)
) STRICT, WITHOUT ROWID;

CREATE TABLE NOTAFISCAL (
    CDEMPRESA TEXT NOT NULL REFERENCES EMPRESA (CDEMPRESA),
    CDFILIAL TEXT NOT NULL CHECK (length(CDFILIAL) BETWEEN 1 AND 4),
    NRLANCTONF TEXT NOT NULL CHECK (length(NRLANCTONF) BETWEEN 1 AND 10),
    DTLANCTONF TEXT NOT NULL CHECK (DTLANCTONF GLOB '[0-9][0-9][0-9][0-9]-[01][0-9]-[0-3][0-9]*'),
    CDTIPOOPER TEXT NOT NULL REFERENCES TIPOOPERAC (CDTIPOOPER),
    VRTOTALNF REAL NOT NULL CHECK (VRTOTALNF >= 0),
    PRIMARY KEY (CDEMPRESA, CDFILIAL, NRLANCTONF)
) STRICT;
CREATE INDEX NOTAFISCAL_DATA ON NOTAFISCAL (CDEMPRESA, DTLANCTONF);
)SQL";

// The sums of the notes per company, month and operation type are kept by
// triggers, so that every writer of NOTAFISCAL (this server or another
// program) keeps them right. `cents` gives the SQL of a note amount's cents
// from the SQL of the amount.
using CentsOf = std::string (*)(const std::string& amount);

std::string NoteSumTriggers(CentsOf cents) {
    auto month = [](const char* row) { return std::string("substr(") + row + ".DTLANCTONF, 1, 7) || '-01'"; };
    auto add = [&](const char* row) {
        return std::string("    INSERT INTO NOTAMES (CDEMPRESA, DTMES, CDTIPOOPER, QTNOTAS, VRTOTALCENTAVOS)\n") +
               "    VALUES (" + row + ".CDEMPRESA, " + month(row) + ", " + row + ".CDTIPOOPER, 1, " +
               cents(std::string(row) + ".VRTOTALNF") + ")\n" +
               "    ON CONFLICT (CDEMPRESA, DTMES, CDTIPOOPER) DO UPDATE\n"
               "        SET QTNOTAS = QTNOTAS + 1, VRTOTALCENTAVOS = VRTOTALCENTAVOS + excluded.VRTOTALCENTAVOS;\n";
    };
    auto takeAway = [&](const char* row) {
        std::string where = std::string(" WHERE CDEMPRESA = ") + row + ".CDEMPRESA AND DTMES = " + month(row) +
                            " AND CDTIPOOPER = " + row + ".CDTIPOOPER";
        return "    UPDATE NOTAMES SET QTNOTAS = QTNOTAS - 1, VRTOTALCENTAVOS = VRTOTALCENTAVOS - " +
               cents(std::string(row) + ".VRTOTALNF") + where + ";\n" + "    DELETE FROM NOTAMES" + where +
               " AND QTNOTAS <= 0;\n";
    };
    return "CREATE TRIGGER NOTAFISCAL_SOMA_INSERT AFTER INSERT ON NOTAFISCAL\nBEGIN\n" + add("NEW") + "END;\n" +
           "CREATE TRIGGER NOTAFISCAL_SOMA_DELETE AFTER DELETE ON NOTAFISCAL\nBEGIN\n" + takeAway("OLD") +
           "END;\n" +
           "CREATE TRIGGER NOTAFISCAL_SOMA_UPDATE\n"
           "AFTER UPDATE OF CDEMPRESA, DTLANCTONF, CDTIPOOPER, VRTOTALNF ON NOTAFISCAL\nBEGIN\n" +
           takeAway("OLD") + add("NEW") + "END;\n";
}

std::string BuildNoteSums(CentsOf cents) {
    return "INSERT INTO NOTAMES (CDEMPRESA, DTMES, CDTIPOOPER, QTNOTAS, VRTOTALCENTAVOS)\n"
           "SELECT CDEMPRESA, substr(DTLANCTONF, 1, 7) || '-01', CDTIPOOPER, count(*), sum(" +
           cents("VRTOTALNF") + ") FROM NOTAFISCAL GROUP BY 1, 2, 3;\n";
}

// As version 2 had it: rounds the binary product, so 1.005 (1.00499... in
// binary) gave 100 cents.
std::string ProductCents(const std::string& amount) { return "CAST(round(" + amount + " * 100) AS INTEGER)"; }
// Rounds the decimal value to the cent first, halves away from zero
// (round(1.005, 2) is 1.01), then takes the whole number of cents.
std::string DecimalCents(const std::string& amount) {
    return "CAST(round(round(" + amount + ", 2) * 100) AS INTEGER)";
}

// Version 2: the per-month sums of the notes, in whole cents so that adding
// and taking away notes never drifts, built once from the notes there.
const std::string kVersion2 = R"SQL(
CREATE TABLE NOTAMES (
    CDEMPRESA TEXT NOT NULL,
    DTMES TEXT NOT NULL,
    CDTIPOOPER TEXT NOT NULL,
    QTNOTAS INTEGER NOT NULL,
    VRTOTALCENTAVOS INTEGER NOT NULL,
    PRIMARY KEY (CDEMPRESA, DTMES, CDTIPOOPER)
) STRICT, WITHOUT ROWID;
)SQL" + NoteSumTriggers(ProductCents) + BuildNoteSums(ProductCents);

// Version 3: what the revenue report needs: the annex of the law whose rates
// a table's revenue pays (NULL until someone says), and the day the company
// started its activity (NULL when not known: the first months' rule then
// does not apply).
const char* const kVersion3 = R"SQL(
ALTER TABLE TABELASN ADD COLUMN CDANEXOSN TEXT
    CHECK (CDANEXOSN IS NULL OR CDANEXOSN IN ('I', 'II', 'III', 'IV', 'V'));
ALTER TABLE EMPRESA ADD COLUMN DTINICIOATIV TEXT
    CHECK (DTINICIOATIV IS NULL OR DTINICIOATIV GLOB '[0-9][0-9][0-9][0-9]-[01][0-9]-[0-3][0-9]');
)SQL";

// Version 4: a note's cents round its decimal value, halves away from zero;
// the sums are built again.
const std::string kVersion4 =
    "DROP TRIGGER NOTAFISCAL_SOMA_INSERT;\nDROP TRIGGER NOTAFISCAL_SOMA_DELETE;\n"
    "DROP TRIGGER NOTAFISCAL_SOMA_UPDATE;\n" +
    NoteSumTriggers(DecimalCents) + "DELETE FROM NOTAMES;\n" + BuildNoteSums(DecimalCents);

// Version 5: NF-e imports. Branches carry the CNPJ by which a note finds its
// company; each company maps CFOPs to operation types; an imported note is
// kept once per access key, with its amounts by operation type in NFEVALOR.
// NFEVALOR feeds the same per-month sums as NOTAFISCAL, so the calculation
// sees imported notes without knowing where they came from. A cancellation
// is kept by key even before its note arrives, so the note then comes in
// without amounts. (A step that builds NOTAMES again from NOTAFISCAL must
// add the NFEVALOR rows of authorised notes too.)
const char* const kVersion5 = R"SQL(
CREATE TABLE FILIAL (
    CDEMPRESA TEXT NOT NULL REFERENCES EMPRESA (CDEMPRESA),
    CDFILIAL TEXT NOT NULL CHECK (length(CDFILIAL) BETWEEN 1 AND 4),
    NRCNPJ TEXT NOT NULL UNIQUE CHECK (length(NRCNPJ) = 14 AND NRCNPJ NOT GLOB '*[^0-9]*'),
    PRIMARY KEY (CDEMPRESA, CDFILIAL)
) STRICT, WITHOUT ROWID;

CREATE TABLE CFOPTIPOOPER (
    CDEMPRESA TEXT NOT NULL REFERENCES EMPRESA (CDEMPRESA),
    CDCFOP TEXT NOT NULL CHECK (length(CDCFOP) = 4 AND CDCFOP NOT GLOB '*[^0-9]*'),
    CDTIPOOPER TEXT NOT NULL REFERENCES TIPOOPERAC (CDTIPOOPER),
    PRIMARY KEY (CDEMPRESA, CDCFOP)
) STRICT, WITHOUT ROWID;

CREATE TABLE NFE (
    CHNFE TEXT NOT NULL PRIMARY KEY CHECK (length(CHNFE) = 44 AND CHNFE NOT GLOB '*[^0-9]*'),
    CDEMPRESA TEXT NOT NULL,
    CDFILIAL TEXT NOT NULL,
    NRSERIE TEXT NOT NULL CHECK (length(NRSERIE) BETWEEN 1 AND 3),
    NRLANCTONF TEXT NOT NULL CHECK (length(NRLANCTONF) BETWEEN 1 AND 10),
    DTLANCTONF TEXT NOT NULL CHECK (DTLANCTONF GLOB '[0-9][0-9][0-9][0-9]-[01][0-9]-[0-3][0-9]*'),
    VRTOTALCENTAVOS INTEGER NOT NULL CHECK (VRTOTALCENTAVOS >= 0),
    IDSITUACAO TEXT NOT NULL CHECK (IDSITUACAO IN ('A', 'C')),
    NRPROTOCOLO TEXT NOT NULL,
    FOREIGN KEY (CDEMPRESA, CDFILIAL) REFERENCES FILIAL (CDEMPRESA, CDFILIAL)
) STRICT, WITHOUT ROWID;
CREATE INDEX NFE_DATA ON NFE (CDEMPRESA, DTLANCTONF);

CREATE TABLE NFEVALOR (
    CHNFE TEXT NOT NULL REFERENCES NFE (CHNFE),
    CDTIPOOPER TEXT NOT NULL REFERENCES TIPOOPERAC (CDTIPOOPER),
    VRTOTALCENTAVOS INTEGER NOT NULL CHECK (VRTOTALCENTAVOS >= 0),
    PRIMARY KEY (CHNFE, CDTIPOOPER)
) STRICT, WITHOUT ROWID;

CREATE TABLE NFECANCELADA (
    CHNFE TEXT NOT NULL PRIMARY KEY CHECK (length(CHNFE) = 44),
    DTEVENTO TEXT NOT NULL,
    NRCNPJAUTOR TEXT NOT NULL,
    NRPROTOCOLO TEXT NOT NULL
) STRICT, WITHOUT ROWID;

-- An amount of a note joins the sums of its note's company and month; the
-- note's row is there before its amounts and stays after they go.
CREATE TRIGGER NFEVALOR_SOMA_INSERT AFTER INSERT ON NFEVALOR
BEGIN
    INSERT INTO NOTAMES (CDEMPRESA, DTMES, CDTIPOOPER, QTNOTAS, VRTOTALCENTAVOS)
    SELECT n.CDEMPRESA, substr(n.DTLANCTONF, 1, 7) || '-01', NEW.CDTIPOOPER, 1, NEW.VRTOTALCENTAVOS
      FROM NFE n WHERE n.CHNFE = NEW.CHNFE
    ON CONFLICT (CDEMPRESA, DTMES, CDTIPOOPER) DO UPDATE
        SET QTNOTAS = QTNOTAS + 1, VRTOTALCENTAVOS = VRTOTALCENTAVOS + excluded.VRTOTALCENTAVOS;
END;

CREATE TRIGGER NFEVALOR_SOMA_DELETE AFTER DELETE ON NFEVALOR
BEGIN
    UPDATE NOTAMES
       SET QTNOTAS = QTNOTAS - 1, VRTOTALCENTAVOS = VRTOTALCENTAVOS - OLD.VRTOTALCENTAVOS
     WHERE (CDEMPRESA, DTMES) = (SELECT CDEMPRESA, substr(DTLANCTONF, 1, 7) || '-01' FROM NFE WHERE CHNFE = OLD.CHNFE)
       AND CDTIPOOPER = OLD.CDTIPOOPER;
    DELETE FROM NOTAMES
     WHERE (CDEMPRESA, DTMES) = (SELECT CDEMPRESA, substr(DTLANCTONF, 1, 7) || '-01' FROM NFE WHERE CHNFE = OLD.CHNFE)
       AND CDTIPOOPER = OLD.CDTIPOOPER AND QTNOTAS <= 0;
END;

-- The amounts are written once and only deleted (a cancellation); the
-- fields the sums depend on cannot change under them.
CREATE TRIGGER NFEVALOR_SEM_ALTERACAO BEFORE UPDATE ON NFEVALOR
BEGIN
    SELECT RAISE(ABORT, 'NFEVALOR rows are not updated: delete and insert');
END;
CREATE TRIGGER NFE_SEM_ALTERACAO BEFORE UPDATE OF CDEMPRESA, DTLANCTONF, CHNFE ON NFE
BEGIN
    SELECT RAISE(ABORT, 'the company, date and key of an imported note do not change');
END;
)SQL";

// Version 6: users, their rights and the audit trail. Passwords are kept only
// as Argon2id hashes. The audit trail is append-only: triggers refuse every
// change and removal of an entry, whoever writes to the file.
const char* const kVersion6 = R"SQL(
CREATE TABLE USUARIO (
    NMUSUARIO TEXT NOT NULL PRIMARY KEY CHECK (length(NMUSUARIO) BETWEEN 1 AND 64),
    DSSENHAHASH TEXT NOT NULL DEFAULT '',
    IDATIVO TEXT NOT NULL DEFAULT 'S' CHECK (IDATIVO IN ('S', 'N'))
) STRICT;

CREATE TABLE DIREITO (
    NMUSUARIO TEXT NOT NULL REFERENCES USUARIO (NMUSUARIO),
    IDDIREITO TEXT NOT NULL CHECK (IDDIREITO IN ('ler', 'meses', 'bloqueio', 'classificacao', 'auditoria')),
    CDESCOPO TEXT NOT NULL CHECK (length(CDESCOPO) BETWEEN 1 AND 5),
    PRIMARY KEY (NMUSUARIO, IDDIREITO, CDESCOPO)
) STRICT, WITHOUT ROWID;

CREATE TABLE AUDITORIA (
    NRAUDITORIA INTEGER PRIMARY KEY,
    DTEVENTO TEXT NOT NULL,
    NMUSUARIO TEXT NOT NULL,
    DSENDERECO TEXT NOT NULL,
    DSACAO TEXT NOT NULL,
    CDEMPRESA TEXT,
    CDSIMPLESNACIONAL TEXT,
    DTREFRECEITABR TEXT,
    DSANTES TEXT,
    DSDEPOIS TEXT
) STRICT;
CREATE INDEX AUDITORIA_EMPRESA ON AUDITORIA (CDEMPRESA, DTREFRECEITABR);
CREATE INDEX AUDITORIA_USUARIO ON AUDITORIA (NMUSUARIO);

CREATE TRIGGER AUDITORIA_SEM_ALTERACAO BEFORE UPDATE ON AUDITORIA
BEGIN
    SELECT RAISE(ABORT, 'the audit trail is append-only');
END;
CREATE TRIGGER AUDITORIA_SEM_EXCLUSAO BEFORE DELETE ON AUDITORIA
BEGIN
    SELECT RAISE(ABORT, 'the audit trail is append-only');
END;
)SQL";

// Version 7: the audit trail without its two indexes. Its one query filters
// by optional values ("?1 IS NULL OR CDEMPRESA = ?1"), which SQLite answers by
// reading the trail from the newest entry back whatever the indexes, so they
// served no query, and each entry cost two more pages in every commit.
const char* const kVersion7 = R"SQL(
DROP INDEX IF EXISTS AUDITORIA_EMPRESA;
DROP INDEX IF EXISTS AUDITORIA_USUARIO;
)SQL";

const std::string kMigrations[] = {kVersion1, kVersion2, kVersion3, kVersion4, kVersion5, kVersion6, kVersion7};
static_assert(sizeof kMigrations / sizeof kMigrations[0] == kSchemaVersion);

}  // namespace

int SchemaVersion(SqliteDb& db) { return static_cast<int>(db.QueryInt("PRAGMA user_version")); }

void ApplyMigration(SqliteDb& db, int version) {
    if (version < 0 || version >= kSchemaVersion) throw std::logic_error("no migration from this version");
    db.Exec(kMigrations[version]);
    // PRAGMA takes no bound parameters; the value is our own integer.
    db.Exec("PRAGMA user_version = " + std::to_string(version + 1));
}

void MigrateSchema(SqliteDb& db) {
    int version = SchemaVersion(db);
    if (version == kSchemaVersion) return;
    if (version > kSchemaVersion)
        throw std::runtime_error("o banco de dados '" + db.Path() + "' tem o esquema na versão " +
                                 std::to_string(version) + ", mais nova que a deste servidor (" +
                                 std::to_string(kSchemaVersion) + "); atualize o servidor");
    db.Exec("BEGIN IMMEDIATE");
    try {
        // Another process may have migrated while we waited for the lock.
        for (version = SchemaVersion(db); version < kSchemaVersion; ++version) ApplyMigration(db, version);
        db.Exec("COMMIT");
    } catch (...) {
        try {
            db.Exec("ROLLBACK");
        } catch (...) {
        }
        throw;
    }
}

}  // namespace hlv::server
