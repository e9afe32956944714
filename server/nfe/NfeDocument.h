#pragma once
// What the NF-e reader takes out of one file: an authorised note, an
// authorised cancellation event, or the reason the file is refused.

#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "platform/data/Value.h"
#include "server/model/Money.h"

namespace hlv::server::nfe {

// Why a file is refused. Each has one Portuguese sentence (the message).
enum class RefusalKind {
    TooLarge,
    NotXml,
    Damaged,
    UnsafeXml,
    NotNfe,
    UnsupportedLayout,
    NotAuthorised,
    BadAccessKey,
    TestEnvironment,
    UnknownCompany,
    UnmappedCfop,
    NoRight,  // the caller may not change the months of the note's company
};

struct FileRefusal {
    RefusalKind kind;
    std::string message;  // for the user, in Portuguese
};

// The note's amount split by CFOP; the parts add up to the note's vNF.
struct CfopAmount {
    std::string cfop;  // 4 digits, as written in the items
    Cents amount = 0;
};

struct NfeNote {
    std::string key;          // infNFe/@Id without "NFe": 44 digits, check digit verified
    std::string issuerCnpj;   // emit/CNPJ (empty when the issuer has a CPF)
    std::string recipientCnpj;  // dest/CNPJ (empty when absent or a CPF)
    bool outgoing = true;     // ide/tpNF: 1 saída, 0 entrada
    std::string series;       // ide/serie
    std::string number;       // ide/nNF
    TDateTime issued;         // ide/dhEmi, as written (the issuer's local time)
    Cents total = 0;          // total/ICMSTot/vNF
    std::vector<CfopAmount> parts;  // by CFOP, in CFOP order
    std::string protocol;     // protNFe/infProt/nProt
};

struct NfeCancellation {
    std::string key;          // chNFe of the cancelled note
    std::string authorCnpj;   // infEvento/CNPJ
    TDateTime when;           // dhEvento
    std::string protocol;     // retEvento/infEvento/nProt
};

using NfeReadResult = std::variant<NfeNote, NfeCancellation, FileRefusal>;

// Largest file the reader accepts: the tax authority takes NF-e of up to
// 500 KB, and a file of this size still travels in base64 within a request
// line of 1 MiB (the server's default limit).
inline constexpr std::size_t kMaxNfeBytes = 640 * 1024;

}  // namespace hlv::server::nfe
