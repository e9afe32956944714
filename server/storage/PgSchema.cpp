#include "server/storage/PgSchema.h"

#include <stdexcept>
#include <string>

namespace hlv::server {

namespace {

// Version 1: the registers, the months, the posted notes and their
// per-month sums. Codes compare byte by byte (COLLATE "C"), as everywhere
// else in the server; amounts are numeric reais with two places, so a note's
// value is rounded to the cent, halves away from zero, as it is stored.
const char* const kVersion1 = R"SQL(
CREATE TABLE EMPRESA (
    CDEMPRESA text COLLATE "C" NOT NULL PRIMARY KEY CHECK (char_length(CDEMPRESA) = 2),
    NMEMPRESA text NOT NULL CHECK (char_length(NMEMPRESA) BETWEEN 1 AND 40),
    DTINICIOATIV date
);

CREATE TABLE TABELASN (
    CDEMPRESA text COLLATE "C" NOT NULL REFERENCES EMPRESA (CDEMPRESA),
    CDSIMPLESNACIONAL text COLLATE "C" NOT NULL CHECK (char_length(CDSIMPLESNACIONAL) = 5),
    NMSIMPLESNACIONAL text NOT NULL CHECK (char_length(NMSIMPLESNACIONAL) BETWEEN 1 AND 100),
    CDANEXOSN text CHECK (CDANEXOSN IN ('I', 'II', 'III', 'IV', 'V')),
    PRIMARY KEY (CDEMPRESA, CDSIMPLESNACIONAL)
);
CREATE INDEX TABELASN_CODIGO ON TABELASN (CDSIMPLESNACIONAL);

CREATE TABLE TIPOOPERAC (
    CDTIPOOPER text COLLATE "C" NOT NULL PRIMARY KEY CHECK (char_length(CDTIPOOPER) = 2),
    NMTIPOOPER text NOT NULL CHECK (char_length(NMTIPOOPER) BETWEEN 1 AND 30),
    IDENTRSAIDOP text NOT NULL CHECK (IDENTRSAIDOP IN ('E', 'S'))
);

-- The classification belongs to the table code: every company's table of
-- that code shares it. The key holds "a type in at most one list of a table"
-- for every server on the database.
CREATE TABLE TIPOOPERREC (
    CDSIMPLESNACIONAL text COLLATE "C" NOT NULL CHECK (char_length(CDSIMPLESNACIONAL) = 5),
    CDTIPOOPER text COLLATE "C" NOT NULL REFERENCES TIPOOPERAC (CDTIPOOPER),
    IDTIPOOPERREC text NOT NULL CHECK (IDTIPOOPERREC IN ('C', 'D')),
    PRIMARY KEY (CDSIMPLESNACIONAL, CDTIPOOPER)
);

CREATE TABLE RECEITABRUTA (
    CDEMPRESA text COLLATE "C" NOT NULL,
    CDSIMPLESNACIONAL text COLLATE "C" NOT NULL,
    DTREFRECEITABR date NOT NULL CHECK (extract(day FROM DTREFRECEITABR) = 1),
    IDSTATUSMES text NOT NULL CHECK (IDSTATUSMES IN ('P', 'C', 'B')),
    VRRECEITABR numeric(17, 2) NOT NULL DEFAULT 0 CHECK (VRRECEITABR >= 0),
    VRSALDOCOMPOE numeric(17, 2) NOT NULL DEFAULT 0 CHECK (VRSALDOCOMPOE >= 0),
    VRSALDODEDUZ numeric(17, 2) NOT NULL DEFAULT 0 CHECK (VRSALDODEDUZ >= 0),
    VRSALDONEGMES numeric(17, 2) NOT NULL DEFAULT 0 CHECK (VRSALDONEGMES >= 0),
    IDINFMANUAL text CHECK (IDINFMANUAL IS NULL OR char_length(IDINFMANUAL) = 1),
    PRIMARY KEY (CDEMPRESA, CDSIMPLESNACIONAL, DTREFRECEITABR),
    FOREIGN KEY (CDEMPRESA, CDSIMPLESNACIONAL) REFERENCES TABELASN (CDEMPRESA, CDSIMPLESNACIONAL)
);

CREATE TABLE NOTAFISCAL (
    CDEMPRESA text COLLATE "C" NOT NULL REFERENCES EMPRESA (CDEMPRESA),
    CDFILIAL text COLLATE "C" NOT NULL CHECK (char_length(CDFILIAL) BETWEEN 1 AND 4),
    NRLANCTONF text COLLATE "C" NOT NULL CHECK (char_length(NRLANCTONF) BETWEEN 1 AND 10),
    DTLANCTONF timestamp(0) NOT NULL,
    CDTIPOOPER text COLLATE "C" NOT NULL REFERENCES TIPOOPERAC (CDTIPOOPER),
    VRTOTALNF numeric(17, 2) NOT NULL CHECK (VRTOTALNF >= 0),
    PRIMARY KEY (CDEMPRESA, CDFILIAL, NRLANCTONF)
);
CREATE INDEX NOTAFISCAL_DATA ON NOTAFISCAL (CDEMPRESA, DTLANCTONF);

-- The sums of the notes per company, month and operation type, in whole
-- cents, kept by the trigger below whoever writes NOTAFISCAL.
CREATE TABLE NOTAMES (
    CDEMPRESA text COLLATE "C" NOT NULL,
    DTMES date NOT NULL,
    CDTIPOOPER text COLLATE "C" NOT NULL,
    QTNOTAS bigint NOT NULL,
    VRTOTALCENTAVOS bigint NOT NULL,
    PRIMARY KEY (CDEMPRESA, DTMES, CDTIPOOPER)
);

CREATE FUNCTION NOTAMES_SEGUE_NOTA() RETURNS trigger LANGUAGE plpgsql AS $$
BEGIN
    IF TG_OP IN ('DELETE', 'UPDATE') THEN
        UPDATE NOTAMES SET QTNOTAS = QTNOTAS - 1, VRTOTALCENTAVOS = VRTOTALCENTAVOS - (OLD.VRTOTALNF * 100)::bigint
         WHERE CDEMPRESA = OLD.CDEMPRESA AND DTMES = date_trunc('month', OLD.DTLANCTONF)::date
           AND CDTIPOOPER = OLD.CDTIPOOPER;
        DELETE FROM NOTAMES
         WHERE CDEMPRESA = OLD.CDEMPRESA AND DTMES = date_trunc('month', OLD.DTLANCTONF)::date
           AND CDTIPOOPER = OLD.CDTIPOOPER AND QTNOTAS <= 0;
    END IF;
    IF TG_OP IN ('INSERT', 'UPDATE') THEN
        INSERT INTO NOTAMES (CDEMPRESA, DTMES, CDTIPOOPER, QTNOTAS, VRTOTALCENTAVOS)
        VALUES (NEW.CDEMPRESA, date_trunc('month', NEW.DTLANCTONF)::date, NEW.CDTIPOOPER, 1,
                (NEW.VRTOTALNF * 100)::bigint)
        ON CONFLICT (CDEMPRESA, DTMES, CDTIPOOPER) DO UPDATE
            SET QTNOTAS = NOTAMES.QTNOTAS + 1, VRTOTALCENTAVOS = NOTAMES.VRTOTALCENTAVOS + EXCLUDED.VRTOTALCENTAVOS;
    END IF;
    RETURN NULL;
END
$$;
CREATE TRIGGER NOTAFISCAL_SOMA AFTER INSERT OR DELETE OR UPDATE OF CDEMPRESA, DTLANCTONF, CDTIPOOPER, VRTOTALNF
    ON NOTAFISCAL FOR EACH ROW EXECUTE FUNCTION NOTAMES_SEGUE_NOTA();

CREATE FUNCTION NOTAMES_ESVAZIA() RETURNS trigger LANGUAGE plpgsql AS $$
BEGIN
    DELETE FROM NOTAMES;
    RETURN NULL;
END
$$;
CREATE TRIGGER NOTAFISCAL_TRUNCA AFTER TRUNCATE ON NOTAFISCAL FOR EACH STATEMENT EXECUTE FUNCTION NOTAMES_ESVAZIA();
)SQL";

// Version 2: NF-e imports. Branches carry the CNPJ by which a note finds its
// company; each company maps CFOPs to operation types; an imported note is
// kept once per access key, with its amounts by operation type in NFEVALOR,
// which feeds the same per-month sums as NOTAFISCAL. A cancellation is kept
// by key even before its note arrives.
const char* const kVersion2 = R"SQL(
CREATE TABLE FILIAL (
    CDEMPRESA text COLLATE "C" NOT NULL REFERENCES EMPRESA (CDEMPRESA),
    CDFILIAL text COLLATE "C" NOT NULL CHECK (char_length(CDFILIAL) BETWEEN 1 AND 4),
    NRCNPJ text COLLATE "C" NOT NULL UNIQUE CHECK (NRCNPJ ~ '^[0-9]{14}$'),
    PRIMARY KEY (CDEMPRESA, CDFILIAL)
);

CREATE TABLE CFOPTIPOOPER (
    CDEMPRESA text COLLATE "C" NOT NULL REFERENCES EMPRESA (CDEMPRESA),
    CDCFOP text COLLATE "C" NOT NULL CHECK (CDCFOP ~ '^[0-9]{4}$'),
    CDTIPOOPER text COLLATE "C" NOT NULL REFERENCES TIPOOPERAC (CDTIPOOPER),
    PRIMARY KEY (CDEMPRESA, CDCFOP)
);

CREATE TABLE NFE (
    CHNFE text COLLATE "C" NOT NULL PRIMARY KEY CHECK (CHNFE ~ '^[0-9]{44}$'),
    CDEMPRESA text COLLATE "C" NOT NULL,
    CDFILIAL text COLLATE "C" NOT NULL,
    NRSERIE text NOT NULL CHECK (char_length(NRSERIE) BETWEEN 1 AND 3),
    NRLANCTONF text COLLATE "C" NOT NULL CHECK (char_length(NRLANCTONF) BETWEEN 1 AND 10),
    DTLANCTONF timestamp(0) NOT NULL,
    VRTOTALCENTAVOS bigint NOT NULL CHECK (VRTOTALCENTAVOS >= 0),
    IDSITUACAO text NOT NULL CHECK (IDSITUACAO IN ('A', 'C')),
    NRPROTOCOLO text NOT NULL,
    FOREIGN KEY (CDEMPRESA, CDFILIAL) REFERENCES FILIAL (CDEMPRESA, CDFILIAL)
);
CREATE INDEX NFE_DATA ON NFE (CDEMPRESA, DTLANCTONF);

CREATE TABLE NFEVALOR (
    CHNFE text COLLATE "C" NOT NULL REFERENCES NFE (CHNFE),
    CDTIPOOPER text COLLATE "C" NOT NULL REFERENCES TIPOOPERAC (CDTIPOOPER),
    VRTOTALCENTAVOS bigint NOT NULL CHECK (VRTOTALCENTAVOS >= 0),
    PRIMARY KEY (CHNFE, CDTIPOOPER)
);

CREATE TABLE NFECANCELADA (
    CHNFE text COLLATE "C" NOT NULL PRIMARY KEY CHECK (char_length(CHNFE) = 44),
    DTEVENTO timestamp(0) NOT NULL,
    NRCNPJAUTOR text NOT NULL,
    NRPROTOCOLO text NOT NULL
);

-- An amount of a note joins the sums of its note's company and month; the
-- note's row is there before its amounts and stays after they go.
CREATE FUNCTION NOTAMES_SEGUE_NFEVALOR() RETURNS trigger LANGUAGE plpgsql AS $$
DECLARE
    empresa text;
    mes date;
BEGIN
    IF TG_OP = 'UPDATE' THEN
        RAISE EXCEPTION 'NFEVALOR rows are not updated: delete and insert';
    END IF;
    SELECT n.CDEMPRESA, date_trunc('month', n.DTLANCTONF)::date INTO empresa, mes
      FROM NFE n WHERE n.CHNFE = (CASE WHEN TG_OP = 'DELETE' THEN OLD.CHNFE ELSE NEW.CHNFE END);
    IF TG_OP = 'DELETE' THEN
        UPDATE NOTAMES SET QTNOTAS = QTNOTAS - 1, VRTOTALCENTAVOS = VRTOTALCENTAVOS - OLD.VRTOTALCENTAVOS
         WHERE CDEMPRESA = empresa AND DTMES = mes AND CDTIPOOPER = OLD.CDTIPOOPER;
        DELETE FROM NOTAMES WHERE CDEMPRESA = empresa AND DTMES = mes AND CDTIPOOPER = OLD.CDTIPOOPER
           AND QTNOTAS <= 0;
    ELSE
        INSERT INTO NOTAMES (CDEMPRESA, DTMES, CDTIPOOPER, QTNOTAS, VRTOTALCENTAVOS)
        VALUES (empresa, mes, NEW.CDTIPOOPER, 1, NEW.VRTOTALCENTAVOS)
        ON CONFLICT (CDEMPRESA, DTMES, CDTIPOOPER) DO UPDATE
            SET QTNOTAS = NOTAMES.QTNOTAS + 1, VRTOTALCENTAVOS = NOTAMES.VRTOTALCENTAVOS + EXCLUDED.VRTOTALCENTAVOS;
    END IF;
    RETURN NULL;
END
$$;
CREATE TRIGGER NFEVALOR_SOMA AFTER INSERT OR DELETE OR UPDATE ON NFEVALOR
    FOR EACH ROW EXECUTE FUNCTION NOTAMES_SEGUE_NFEVALOR();

-- The fields the sums depend on cannot change under them.
CREATE FUNCTION NFE_SEM_ALTERACAO() RETURNS trigger LANGUAGE plpgsql AS $$
BEGIN
    RAISE EXCEPTION 'the company, date and key of an imported note do not change';
END
$$;
CREATE TRIGGER NFE_SEM_ALTERACAO BEFORE UPDATE OF CDEMPRESA, DTLANCTONF, CHNFE ON NFE
    FOR EACH ROW WHEN (OLD.CDEMPRESA IS DISTINCT FROM NEW.CDEMPRESA OR OLD.DTLANCTONF IS DISTINCT FROM NEW.DTLANCTONF
                       OR OLD.CHNFE IS DISTINCT FROM NEW.CHNFE)
    EXECUTE FUNCTION NFE_SEM_ALTERACAO();

-- Emptying the notes empties the sums only of what is left: the sums of
-- authorised imported notes are built again.
CREATE OR REPLACE FUNCTION NOTAMES_ESVAZIA() RETURNS trigger LANGUAGE plpgsql AS $$
BEGIN
    DELETE FROM NOTAMES;
    INSERT INTO NOTAMES (CDEMPRESA, DTMES, CDTIPOOPER, QTNOTAS, VRTOTALCENTAVOS)
    SELECT n.CDEMPRESA, date_trunc('month', n.DTLANCTONF)::date, v.CDTIPOOPER, count(*), sum(v.VRTOTALCENTAVOS)
      FROM NFEVALOR v JOIN NFE n ON n.CHNFE = v.CHNFE GROUP BY 1, 2, 3;
    RETURN NULL;
END
$$;
)SQL";

// Version 3: users, their rights and the audit trail. Passwords are kept only
// as Argon2id hashes. The audit trail is append-only: triggers refuse every
// change, removal and truncation of an entry, whoever writes to the database.
const char* const kVersion3 = R"SQL(
CREATE TABLE USUARIO (
    NMUSUARIO text COLLATE "C" NOT NULL PRIMARY KEY CHECK (char_length(NMUSUARIO) BETWEEN 1 AND 64),
    DSSENHAHASH text NOT NULL DEFAULT '',
    IDATIVO text NOT NULL DEFAULT 'S' CHECK (IDATIVO IN ('S', 'N'))
);

CREATE TABLE DIREITO (
    NMUSUARIO text COLLATE "C" NOT NULL REFERENCES USUARIO (NMUSUARIO),
    IDDIREITO text COLLATE "C" NOT NULL CHECK (IDDIREITO IN ('ler', 'meses', 'bloqueio', 'classificacao', 'auditoria')),
    CDESCOPO text COLLATE "C" NOT NULL CHECK (char_length(CDESCOPO) BETWEEN 1 AND 5),
    PRIMARY KEY (NMUSUARIO, IDDIREITO, CDESCOPO)
);

CREATE TABLE AUDITORIA (
    NRAUDITORIA bigint GENERATED ALWAYS AS IDENTITY PRIMARY KEY,
    DTEVENTO text NOT NULL,
    NMUSUARIO text NOT NULL,
    DSENDERECO text NOT NULL,
    DSACAO text NOT NULL,
    CDEMPRESA text COLLATE "C",
    CDSIMPLESNACIONAL text COLLATE "C",
    DTREFRECEITABR date,
    DSANTES text,
    DSDEPOIS text
);
CREATE INDEX AUDITORIA_EMPRESA ON AUDITORIA (CDEMPRESA, DTREFRECEITABR);
CREATE INDEX AUDITORIA_USUARIO ON AUDITORIA (NMUSUARIO);

CREATE FUNCTION AUDITORIA_SO_ACRESCENTA() RETURNS trigger LANGUAGE plpgsql AS $$
BEGIN
    RAISE EXCEPTION 'the audit trail is append-only';
END
$$;
CREATE TRIGGER AUDITORIA_SEM_ALTERACAO BEFORE UPDATE OR DELETE ON AUDITORIA
    FOR EACH ROW EXECUTE FUNCTION AUDITORIA_SO_ACRESCENTA();
CREATE TRIGGER AUDITORIA_SEM_TRUNCAR BEFORE TRUNCATE ON AUDITORIA
    FOR EACH STATEMENT EXECUTE FUNCTION AUDITORIA_SO_ACRESCENTA();
)SQL";

const char* const kMigrations[] = {kVersion1, kVersion2, kVersion3};
static_assert(sizeof kMigrations / sizeof kMigrations[0] == kPgSchemaVersion);

// Any number of our own, the same for every server of this product.
const char* const kMigrationLock = "SELECT pg_advisory_xact_lock(305120017)";

}  // namespace

int PgSchemaVersion(PgConn& db) {
    auto exists = db.Query("SELECT to_regclass('hlv_esquema') IS NOT NULL");
    if (exists.Text(0, 0) != "t") return 0;
    auto rows = db.Query("SELECT VERSAO FROM HLV_ESQUEMA");
    return rows.Count() == 0 ? 0 : static_cast<int>(rows.Int(0, 0));
}

void PgMigrateSchema(PgConn& db) {
    int version = PgSchemaVersion(db);
    if (version == kPgSchemaVersion) return;
    if (version > kPgSchemaVersion)
        throw std::runtime_error("o banco de dados tem o esquema na versão " + std::to_string(version) +
                                 ", mais nova que a deste servidor (" + std::to_string(kPgSchemaVersion) +
                                 "); atualize o servidor");
    db.Exec("BEGIN");
    try {
        db.Exec(kMigrationLock);
        db.Exec("CREATE TABLE IF NOT EXISTS HLV_ESQUEMA (VERSAO integer NOT NULL)");
        // Another server may have migrated while we waited for the lock.
        version = PgSchemaVersion(db);
        if (version > kPgSchemaVersion) throw std::runtime_error("o banco de dados tem o esquema numa versão mais nova que a deste servidor; atualize o servidor");
        for (; version < kPgSchemaVersion; ++version) db.Exec(kMigrations[version]);
        db.Query("DELETE FROM HLV_ESQUEMA");
        db.Query("INSERT INTO HLV_ESQUEMA (VERSAO) VALUES ($1::integer)", {std::to_string(kPgSchemaVersion)});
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
