#include "server/rpc/ImportModule.h"

#include <map>

#include <nlohmann/json.hpp>

#include "server/access/AuditTrail.h"
#include "server/access/Rights.h"
#include "server/logic/CfopDefaults.h"
#include "server/logic/CfopTable.h"
#include "server/logic/DeltaReader.h"
#include "server/logic/NfeImport.h"
#include "server/logic/Refusal.h"

namespace hlv::server {

namespace {

using K = ArgKind;

PacketColumn Text(const char* name, int size) { return {name, TFieldType::ftString, size}; }

// The files of a call: a change packet whose inserted rows are the files,
// NMARQUIVO (the name) and DSCONTEUDO (the bytes in base64, decoded where
// they are read).
std::vector<ImportFile> FilesOf(const ChangePacket& delta) {
    DeltaReader reader(delta, {"NMARQUIVO", "DSCONTEUDO"});
    if (delta.inserted.size() > kMaxFilesPerCall)
        Refuse("No máximo " + std::to_string(kMaxFilesPerCall) + " arquivos por chamada; foram enviados " +
               std::to_string(delta.inserted.size()) + ".");
    std::vector<ImportFile> files;
    files.reserve(delta.inserted.size());
    for (const auto& row : delta.inserted) {
        ImportFile f;
        f.name = reader.Text(row, "NMARQUIVO");
        f.content = reader.Text(row, "DSCONTEUDO");  // decoded by the import's readers
        f.inBase64 = true;
        files.push_back(std::move(f));
    }
    return files;
}

DataPacket AnswerPacket(const std::vector<ImportOutcome>& outcomes) {
    DataPacket p;
    p.columns = ImportAnswerColumns();
    for (const auto& o : outcomes)
        p.rows.push_back({Value(o.name), Value(StatusCode(o.status)), Value(o.message),
                          o.key.empty() ? Value() : Value(o.key), o.company.empty() ? Value() : Value(o.company),
                          o.month ? Value(o.month->FirstDay()) : Value(), Value(std::string(o.monthChanged ? "S" : "N"))});
    return p;
}

DataPacket CfopPacket(const std::vector<CfopRow>& rows) {
    DataPacket p;
    p.columns = {Text("CDEMPRESA", 2), Text("CDCFOP", 4), Text("CDTIPOOPER", 2), Text("NMTIPOOPER", 30)};
    for (const auto& r : rows)
        p.rows.push_back({Value(r.mapping.company), Value(r.mapping.cfop), Value(r.mapping.operType), Value(r.typeName)});
    return p;
}

DataPacket BranchPacket(const std::vector<Branch>& rows) {
    DataPacket p;
    p.columns = {Text("CDEMPRESA", 2), Text("CDFILIAL", 4), Text("NRCNPJ", 14)};
    for (const auto& b : rows) p.rows.push_back({Value(b.company), Value(b.branch), Value(b.cnpj)});
    return p;
}

}  // namespace

std::vector<PacketColumn> ImportAnswerColumns() {
    return {Text("NMARQUIVO", 0),  Text("IDRESULTADO", 1), Text("DSMOTIVO", 0),     Text("CHNFE", 44),
            Text("CDEMPRESA", 2),  {"DTMES", TFieldType::ftDateTime, 0}, Text("IDMESALTERADO", 1)};
}

RemoteModule MakeImportModule() {
    RemoteModule m;
    m.name = kImportModule;
    auto add = [&m](std::string name, std::vector<ArgKind> args,
                    std::function<MethodResult(CallEnv&, const CallArgs&)> run, bool writes) {
        m.methods.push_back(RemoteMethod{std::move(name), std::move(args), std::move(run), writes});
    };
    // A change of the import's tables, in the audit trail with the row before and after.
    auto audit = [](const CallEnv& e, const char* action, const std::string& company, std::string before,
                    std::string after) {
        AuditEntry entry;
        entry.action = action;
        entry.company = company;
        entry.before = std::move(before);
        entry.after = std::move(after);
        WriteAudit(e.store, e.caller.actor, std::move(entry));
    };
    auto cfopJson = [](const std::string& cfop, const std::optional<std::string>& type) {
        return type ? nlohmann::json{{"CDCFOP", cfop}, {"CDTIPOOPER", *type}}.dump() : std::string();
    };

    // (files) -> one row per file, in the order sent; each note needs the
    // right to the months of its company
    add("ImportaNFe", {K::Delta}, [](CallEnv& e, const CallArgs& a) {
        return Data(AnswerPacket(ImportNfeFiles(e, FilesOf(a.Delta(0)))));
    }, true);
    m.methods.back().readsBeforeWriting = true;
    // (company)
    add("GetCfopTipoOper", {K::Text}, [](CallEnv& e, const CallArgs& a) {
        return Read(e, [&] {
            RequireRight(e, Right::Read, a.Text(0));
            return Data(CfopPacket(QueryCfops(e, a.Text(0))));
        });
    }, false);
    // (company, CFOP, operation type)
    add("SetCfopTipoOper", {K::Text, K::Text, K::Text}, [=](CallEnv& e, const CallArgs& a) {
        return Write(e, [&] {
            RequireRight(e, Right::Months, a.Text(0));
            const auto before = e.store.FindCfopType(a.Text(0), a.Text(1));
            SetCfop(e, a.Text(0), a.Text(1), a.Text(2));
            audit(e, kAuditCfopSet, a.Text(0), cfopJson(a.Text(1), before), cfopJson(a.Text(1), a.Text(2)));
            return MethodResult{};
        });
    }, true);
    // (company, CFOP)
    add("DelCfopTipoOper", {K::Text, K::Text}, [=](CallEnv& e, const CallArgs& a) {
        return Write(e, [&] {
            RequireRight(e, Right::Months, a.Text(0));
            const auto before = e.store.FindCfopType(a.Text(0), a.Text(1));
            DeleteCfop(e, a.Text(0), a.Text(1));
            audit(e, kAuditCfopDeleted, a.Text(0), cfopJson(a.Text(1), before), {});
            return MethodResult{};
        });
    }, true);
    // (company) -> the company's whole table after the default set was added
    add("SetCfopPadrao", {K::Text}, [=](CallEnv& e, const CallArgs& a) {
        return Write(e, [&] {
            RequireRight(e, Right::Months, a.Text(0));
            std::map<std::string, std::string> before;
            for (const auto& c : e.store.ListCfopMappings(a.Text(0))) before[c.cfop] = c.operType;
            AddDefaultCfops(e, a.Text(0));
            auto rows = QueryCfops(e, a.Text(0));
            for (const auto& r : rows)
                if (!before.count(r.mapping.cfop))
                    audit(e, kAuditCfopSet, a.Text(0), {}, cfopJson(r.mapping.cfop, r.mapping.operType));
            return Data(CfopPacket(rows));
        });
    }, true);
    // (company)
    add("GetFilial", {K::Text}, [](CallEnv& e, const CallArgs& a) {
        return Read(e, [&] {
            RequireRight(e, Right::Read, a.Text(0));
            return Data(BranchPacket(QueryBranches(e, a.Text(0))));
        });
    }, false);
    // (company, branch, CNPJ)
    add("SetFilial", {K::Text, K::Text, K::Text}, [=](CallEnv& e, const CallArgs& a) {
        return Write(e, [&] {
            RequireRight(e, Right::Months, a.Text(0));
            AddBranch(e, Branch{a.Text(0), a.Text(1), a.Text(2)});
            audit(e, kAuditBranchInserted, a.Text(0), {},
                  nlohmann::json{{"CDFILIAL", a.Text(1)}, {"NRCNPJ", a.Text(2)}}.dump());
            return MethodResult{};
        });
    }, true);
    return m;
}

}  // namespace hlv::server
