#pragma once
// The import of NF-e files into the notes. Each file is read on its own
// (outside any transaction, the files of a batch on several threads), then
// the whole batch is stored in one write transaction, the batches of a
// process one after the other: a file that is refused stores nothing, the others are stored
// whole. An access key is stored once: importing it again changes nothing.
// A cancellation takes the note's amounts away (or, arriving first, makes the
// note come in without them). The months already stored are not touched;
// the outcome names the months whose notes changed.

#include <optional>
#include <string>
#include <vector>

#include "server/access/CallEnv.h"
#include "server/model/YearMonth.h"
#include "server/nfe/NfeDocument.h"
#include "server/storage/Store.h"

namespace hlv::server {

struct ImportFile {
    std::string name;     // as the user named it (for the summary)
    std::string content;  // the file's bytes
    // `content` is the bytes in base64, as they travel, decoded with the
    // reading (on the readers' threads); content that is not base64 refuses
    // the whole call (Refusal), nothing stored.
    bool inBase64 = false;
};

enum class ImportStatus {
    Imported,          // "I": the note is stored (with its amounts, or none when it was cancelled)
    AlreadyImported,   // "J": the key was stored before; nothing changed
    Cancelled,         // "C": the cancellation is stored
    AlreadyCancelled,  // "K": the cancellation was stored before; nothing changed
    Refused,           // "R": nothing of the file is stored
};

// The one-letter code of a status on the wire, and back.
std::string StatusCode(ImportStatus s);
std::optional<ImportStatus> StatusFromCode(const std::string& code);

struct ImportOutcome {
    std::string name;
    ImportStatus status = ImportStatus::Refused;
    std::string message;   // Portuguese: the reason of a refusal, or what was done
    std::optional<nfe::RefusalKind> refusal;  // why, for a refused file
    std::string key;       // access key, when the file had a valid one
    std::string company;   // the note's company, when found
    std::optional<YearMonth> month;  // the note's month, when found
    bool monthChanged = false;       // the month's notes add up differently now
};

// Each note needs the caller's right to the months of its company (a file of
// a company the caller may not change is refused with that reason); each
// note stored and each cancellation applied is an entry of the audit trail.
std::vector<ImportOutcome> ImportNfeFiles(const CallEnv& env, const std::vector<ImportFile>& files);

// The CFOP a note means for the company that receives it: the issuer's exit
// (5xxx, 6xxx, 7xxx) is the receiver's entry (1xxx, 2xxx, 3xxx) and the other
// way round; the last three digits name the same operation.
std::string ReceiverCfop(const std::string& issuerCfop);

}  // namespace hlv::server
