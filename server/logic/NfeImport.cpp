#include "server/logic/NfeImport.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <map>
#include <mutex>
#include <system_error>
#include <thread>
#include <variant>

#include <nlohmann/json.hpp>

#include "platform/data/Base64.h"
#include "platform/data/FormatSettings.h"
#include "server/access/AuditTrail.h"
#include "server/access/Rights.h"
#include "server/logic/Refusal.h"
#include "server/nfe/NfeReader.h"

namespace hlv::server {

namespace {

using nfe::FileRefusal;
using nfe::NfeCancellation;
using nfe::NfeNote;
using nfe::RefusalKind;

ImportOutcome Refused(const std::string& name, RefusalKind kind, std::string message) {
    ImportOutcome o;
    o.refusal = kind;
    o.name = name;
    o.status = ImportStatus::Refused;
    o.message = std::move(message);
    return o;
}

// Amounts in the messages are pt_BR whatever the server's locale.
std::string Money(Cents c) { return FormatFloat("#,##0.00", FromCents(c), LocaleFormatSettings("pt_BR")); }

// A note as the audit trail keeps it: its key, number, date and amounts.
std::string NoteJson(const ImportedNote& n, const std::vector<NoteAmount>& amounts) {
    nlohmann::json j = {{"CHNFE", n.key},        {"CDFILIAL", n.branch},
                        {"NRSERIE", n.series},   {"NRLANCTONF", n.number},
                        {"DTLANCTONF", n.date.ToIso()}, {"VRTOTALNF", FormatFloat("0.00", FromCents(n.total))},
                        {"IDSITUACAO", n.cancelled ? "C" : "A"}};
    nlohmann::json parts = nlohmann::json::object();
    for (const auto& a : amounts) parts[a.operType] = FormatFloat("0.00", FromCents(a.amount));
    j["VALORES"] = parts;
    return j.dump();
}

void Audit(const CallEnv& env, const char* action, const ImportedNote& n, std::string before, std::string after) {
    AuditEntry e;
    e.action = action;
    e.company = n.company;
    e.month = YearMonth::Of(n.date);
    e.before = std::move(before);
    e.after = std::move(after);
    WriteAudit(env.store, env.caller.actor, std::move(e));
}

ImportOutcome StoreNote(const CallEnv& env, const std::string& name, const NfeNote& note) {
    IStore& store = env.store;
    ImportOutcome o;
    o.name = name;
    o.key = note.key;

    // The company: the issuer's for its own notes, else the recipient's (a
    // customer's return, a supplier's note).
    std::optional<Branch> branch;
    bool ownNote = false;
    if (!note.issuerCnpj.empty()) branch = store.FindBranchByCnpj(note.issuerCnpj);
    if (branch) {
        ownNote = true;
    } else if (!note.recipientCnpj.empty()) {
        branch = store.FindBranchByCnpj(note.recipientCnpj);
    }
    if (!branch) {
        std::string who = "Nenhuma empresa cadastrada com o CNPJ do emitente (" +
                          (note.issuerCnpj.empty() ? std::string("não informado") : nfe::FormatCnpj(note.issuerCnpj)) +
                          ")";
        if (!note.recipientCnpj.empty()) who += " ou do destinatário (" + nfe::FormatCnpj(note.recipientCnpj) + ")";
        return Refused(name, RefusalKind::UnknownCompany, who + ": cadastre a filial com o seu CNPJ.");
    }
    if (!HasRight(env, Right::Months, branch->company))
        return Refused(name, RefusalKind::NoRight, msg::NoRight(Right::Months, branch->company));
    o.company = branch->company;
    o.month = YearMonth::Of(note.issued);

    if (store.FindImportedNote(note.key)) {
        o.status = ImportStatus::AlreadyImported;
        o.message = "NF-e já importada antes: nada foi alterado.";
        return o;
    }

    // Every CFOP must have its operation type before anything is stored.
    std::map<std::string, Cents> byType;
    for (const auto& part : note.parts) {
        const std::string cfop = ownNote ? part.cfop : ReceiverCfop(part.cfop);
        auto type = store.FindCfopType(branch->company, cfop);
        if (!type)
            return Refused(name, RefusalKind::UnmappedCfop,
                           "CFOP " + cfop + " sem tipo de operação na tabela de CFOP da empresa \"" + branch->company +
                               "\": associe-o a um tipo de operação e importe o arquivo de novo.");
        byType[*type] += part.amount;
    }

    ImportedNote stored{note.key, branch->company, branch->branch, note.series, note.number,
                        note.issued, note.total, false, note.protocol};
    std::vector<NoteAmount> amounts;
    if (store.FindCancellation(note.key)) {
        stored.cancelled = true;
        o.message = "NF-e cancelada (o cancelamento já fora importado): registrada sem valores.";
    } else {
        for (const auto& [type, amount] : byType) amounts.push_back({type, amount});
        o.monthChanged = true;
        o.message = "Importada: empresa \"" + branch->company + "\", filial " + branch->branch + ", nota " +
                    note.series + "-" + note.number + " de " + DisplayDate(note.issued) + ", R$ " + Money(note.total) +
                    ".";
    }
    store.InsertImportedNote(stored, amounts);
    Audit(env, kAuditNfeImported, stored, {}, NoteJson(stored, amounts));
    o.status = ImportStatus::Imported;
    return o;
}

ImportOutcome StoreCancellation(const CallEnv& env, const std::string& name, const NfeCancellation& c) {
    IStore& store = env.store;
    ImportOutcome o;
    o.name = name;
    o.key = c.key;
    auto note = store.FindImportedNote(c.key);
    if (note) {
        if (!HasRight(env, Right::Months, note->company))
            return Refused(name, RefusalKind::NoRight, msg::NoRight(Right::Months, note->company));
        o.company = note->company;
        o.month = YearMonth::Of(note->date);
    }
    if (store.FindCancellation(c.key)) {
        o.status = ImportStatus::AlreadyCancelled;
        o.message = "Cancelamento já importado antes: nada foi alterado.";
        return o;
    }
    store.InsertCancellation({c.key, c.when, c.authorCnpj, c.protocol});
    o.status = ImportStatus::Cancelled;
    if (note && !note->cancelled) {
        const std::vector<NoteAmount> amounts = store.ListNoteAmounts(c.key);
        store.CancelImportedNote(c.key);
        ImportedNote after = *note;
        after.cancelled = true;
        Audit(env, kAuditNfeCancelled, *note, NoteJson(*note, amounts), NoteJson(after, {}));
        o.monthChanged = true;
        o.message = "Cancelamento registrado: os valores da nota " + note->series + "-" + note->number +
                    " foram retirados.";
    } else {
        o.message = "Cancelamento registrado: a nota ainda não foi importada e entrará sem valores.";
    }
    return o;
}

// Threads that read the files of one call: reading the XML is most of an
// import's work and each file's reading is its own; a few files each, so a
// small call stays on its own thread.
constexpr std::size_t kMaxReaders = 8;
constexpr std::size_t kFilesPerReader = 4;

std::vector<nfe::NfeReadResult> ReadFiles(const std::vector<ImportFile>& files) {
    std::vector<nfe::NfeReadResult> read(files.size());
    const std::size_t wanted = (files.size() + kFilesPerReader - 1) / kFilesPerReader;
    const std::size_t readers =
        std::max<std::size_t>(1, std::min({wanted, kMaxReaders, std::size_t{std::thread::hardware_concurrency()}}));
    std::atomic<std::size_t> next{0};
    std::vector<unsigned char> notBase64(files.size(), 0);
    std::mutex failure;
    std::exception_ptr error;
    auto work = [&] {
        try {
            for (std::size_t i; (i = next.fetch_add(1)) < files.size();) {
                const ImportFile& f = files[i];
                if (!f.inBase64) {
                    read[i] = nfe::ReadNfe(f.content);
                } else if (auto bytes = DecodeBase64(f.content)) {
                    read[i] = nfe::ReadNfe(*bytes);
                } else {
                    notBase64[i] = 1;
                }
            }
        } catch (...) {
            std::lock_guard<std::mutex> lock(failure);
            if (!error) error = std::current_exception();
            next = files.size();
        }
    };
    {
        std::vector<std::jthread> helpers;
        for (std::size_t k = 1; k < readers; ++k) {
            try {
                helpers.emplace_back(work);
            } catch (const std::system_error&) {
                break;  // no more threads to be had: the ones there are read every file
            }
        }
        work();
    }
    if (error) std::rethrow_exception(error);
    for (std::size_t i = 0; i < files.size(); ++i)
        if (notBase64[i])
            Refuse("O conteúdo do arquivo \"" + files[i].name + "\" não chegou em base64: nada foi importado.");
    return read;
}

}  // namespace

std::string StatusCode(ImportStatus s) {
    switch (s) {
        case ImportStatus::Imported: return "I";
        case ImportStatus::AlreadyImported: return "J";
        case ImportStatus::Cancelled: return "C";
        case ImportStatus::AlreadyCancelled: return "K";
        case ImportStatus::Refused: return "R";
    }
    return "R";
}

std::optional<ImportStatus> StatusFromCode(const std::string& code) {
    for (auto s : {ImportStatus::Imported, ImportStatus::AlreadyImported, ImportStatus::Cancelled,
                   ImportStatus::AlreadyCancelled, ImportStatus::Refused})
        if (StatusCode(s) == code) return s;
    return std::nullopt;
}

std::string ReceiverCfop(const std::string& cfop) {
    if (cfop.empty()) return cfop;
    static const std::map<char, char> flip = {{'1', '5'}, {'2', '6'}, {'3', '7'}, {'5', '1'}, {'6', '2'}, {'7', '3'}};
    auto it = flip.find(cfop[0]);
    return it == flip.end() ? cfop : std::string(1, it->second) + cfop.substr(1);
}

std::vector<ImportOutcome> ImportNfeFiles(const CallEnv& env, const std::vector<ImportFile>& files) {
    IStore& store = env.store;
    // Reading and checking the XML needs no database: it runs before the
    // write lock is taken, so other users wait only for the stores.
    const std::vector<nfe::NfeReadResult> read = ReadFiles(files);

    // The batches of the calls read side by side take the write in turns:
    // a waiting batch starts the moment the one before it commits, instead
    // of meeting the database's lock and polling it.
    static std::mutex turn;
    std::lock_guard<std::mutex> inTurn(turn);
    std::vector<ImportOutcome> out;
    store.Transaction(TxKind::Write, [&] {
        out.clear();  // a retried transaction starts again
        for (std::size_t i = 0; i < files.size(); ++i) {
            const std::string& name = files[i].name;
            if (const auto* r = std::get_if<FileRefusal>(&read[i]))
                out.push_back(Refused(name, r->kind, r->message));
            else if (const auto* n = std::get_if<NfeNote>(&read[i]))
                out.push_back(StoreNote(env, name, *n));
            else
                out.push_back(StoreCancellation(env, name, std::get<NfeCancellation>(read[i])));
        }
    });
    return out;
}

}  // namespace hlv::server
