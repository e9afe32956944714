#pragma once
// The records the server keeps, with the column names of the database.

#include <optional>
#include <string>

#include "platform/data/Value.h"
#include "server/model/Money.h"
#include "server/model/YearMonth.h"

namespace hlv::server {

// Widths of the codes and limits of the texts (characters).
inline constexpr int kCompanyCodeWidth = 2;     // CDEMPRESA
inline constexpr int kTableCodeWidth = 5;       // CDSIMPLESNACIONAL
inline constexpr int kOperTypeCodeWidth = 2;    // CDTIPOOPER
inline constexpr int kCompanyNameMax = 40;      // NMEMPRESA
inline constexpr int kTableNameMax = 100;       // NMSIMPLESNACIONAL
inline constexpr int kOperTypeNameMax = 30;     // NMTIPOOPER
inline constexpr int kBranchMax = 4;            // CDFILIAL
inline constexpr int kNoteNumberMax = 10;       // NRLANCTONF

// Month status codes (IDSTATUSMES).
inline const std::string kStatusNew = "P";
inline const std::string kStatusCalculated = "C";
inline const std::string kStatusBlocked = "B";
// Manual mark (IDINFMANUAL) of amounts typed by a user.
inline const std::string kManualMark = "M";

struct Company {                 // EMPRESA
    std::string code;            // CDEMPRESA
    std::string name;            // NMEMPRESA
    std::string activityStart{}; // DTINICIOATIV "YYYY-MM-DD"; empty when not known (stored as NULL)
};

struct SnTable {                 // TABELASN
    std::string company;         // CDEMPRESA
    std::string code;            // CDSIMPLESNACIONAL
    std::string name;            // NMSIMPLESNACIONAL
    std::string annex{};         // CDANEXOSN "I" to "V"; empty when not given (stored as NULL)
};

struct OperType {                // TIPOOPERAC
    std::string code;            // CDTIPOOPER
    std::string name;            // NMTIPOOPER
    std::string entryExit;       // IDENTRSAIDOP: "E" or "S"
};

struct Classification {          // TIPOOPERREC
    std::string table;           // CDSIMPLESNACIONAL
    std::string operType;        // CDTIPOOPER
    std::string kind;            // IDTIPOOPERREC: "C" composes, "D" deducts
};

// A classified type as the lists show it.
struct ClassifiedType {
    OperType type;
    std::string kind;
    std::string table;
};

struct MonthRow {                // RECEITABRUTA
    std::string company;         // CDEMPRESA
    std::string table;           // CDSIMPLESNACIONAL
    YearMonth month;             // DTREFRECEITABR (first day)
    std::string status = kStatusNew;  // IDSTATUSMES
    Cents revenue = 0;           // VRRECEITABR
    Cents compose = 0;           // VRSALDOCOMPOE
    Cents deduct = 0;            // VRSALDODEDUZ
    Cents negative = 0;          // VRSALDONEGMES
    std::string manual;          // IDINFMANUAL; empty when not marked (stored as NULL)

    friend bool operator==(const MonthRow&, const MonthRow&) = default;
};

struct Note {                    // NOTAFISCAL
    std::string company;         // CDEMPRESA
    std::string branch;          // CDFILIAL
    std::string number;          // NRLANCTONF
    TDateTime date;              // DTLANCTONF
    std::string operType;        // CDTIPOOPER
    double value = 0;            // VRTOTALNF
};

inline constexpr int kCnpjDigits = 14;          // NRCNPJ
inline constexpr int kCfopDigits = 4;           // CDCFOP

struct Branch {                  // FILIAL
    std::string company;         // CDEMPRESA
    std::string branch;          // CDFILIAL
    std::string cnpj;            // NRCNPJ, 14 digits
};

struct CfopMapping {             // CFOPTIPOOPER
    std::string company;         // CDEMPRESA
    std::string cfop;            // CDCFOP, 4 digits
    std::string operType;        // CDTIPOOPER
};

// An imported NF-e (NFE), kept once per access key.
struct ImportedNote {
    std::string key;             // CHNFE, 44 digits
    std::string company;         // CDEMPRESA
    std::string branch;          // CDFILIAL
    std::string series;          // NRSERIE
    std::string number;          // NRLANCTONF
    TDateTime date;              // DTLANCTONF
    Cents total = 0;             // VRTOTALCENTAVOS
    bool cancelled = false;      // IDSITUACAO 'C' (else 'A')
    std::string protocol;        // NRPROTOCOLO
};

// One operation type's part of an imported note (NFEVALOR).
struct NoteAmount {
    std::string operType;        // CDTIPOOPER
    Cents amount = 0;            // VRTOTALCENTAVOS
};

// A cancellation event (NFECANCELADA), kept by key.
struct NoteCancellation {
    std::string key;             // CHNFE
    TDateTime when;              // DTEVENTO
    std::string authorCnpj;      // NRCNPJAUTOR
    std::string protocol;        // NRPROTOCOLO
};

struct NoteRef {
    std::string branch;
    std::string number;
};

// What the notes of one month add up to for one table: the notes whose type
// is classified for the table, split by list.
struct MonthSums {
    YearMonth month;
    Cents compose = 0;
    Cents deduct = 0;
    long long notes = 0;  // how many notes of classified types

    friend bool operator==(const MonthSums&, const MonthSums&) = default;
};

// Number of characters (code points) of a UTF-8 text.
std::size_t CharCount(const std::string& utf8);
// True when the text holds a control character (C0, DEL), NUL included.
bool HasControlCharacter(const std::string& text);

}  // namespace hlv::server
