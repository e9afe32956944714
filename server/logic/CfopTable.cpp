#include "server/logic/CfopTable.h"

#include <algorithm>

#include "server/logic/Refusal.h"
#include "server/nfe/NfeReader.h"

namespace hlv::server {

namespace {

bool AllDigits(const std::string& s) {
    return std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

void NeedCompany(IStore& store, const std::string& company) {
    if (!store.FindCompany(company)) Refuse("Empresa \"" + company + "\" não cadastrada.");
}

void NeedCfop(const std::string& cfop) {
    // The first digit says entry (1, 2, 3) or exit (5, 6, 7) and where.
    if (cfop.size() != kCfopDigits || !AllDigits(cfop) || cfop[0] == '0' || cfop[0] == '4' || cfop[0] > '7')
        Refuse("CFOP \"" + cfop + "\" inválido: informe 4 dígitos começando por 1, 2, 3, 5, 6 ou 7.");
}

}  // namespace

std::vector<CfopRow> QueryCfops(IStore& store, const std::string& company) {
    std::vector<CfopRow> out;
    for (auto& m : store.ListCfopMappings(company)) {
        auto type = store.FindOperType(m.operType);
        out.push_back({m, type ? type->name : std::string()});
    }
    return out;
}

void SetCfop(IStore& store, const std::string& company, const std::string& cfop, const std::string& operType) {
    NeedCompany(store, company);
    NeedCfop(cfop);
    if (!store.FindOperType(operType)) Refuse("Tipo de operação \"" + operType + "\" não cadastrado.");
    store.SetCfopMapping({company, cfop, operType});
}

void DeleteCfop(IStore& store, const std::string& company, const std::string& cfop) {
    if (!store.DeleteCfopMapping(company, cfop))
        Refuse("CFOP \"" + cfop + "\" não está na tabela de CFOP da empresa \"" + company + "\".");
}

std::vector<Branch> QueryBranches(IStore& store, const std::string& company) { return store.ListBranches(company); }

void AddBranch(IStore& store, const Branch& b) {
    NeedCompany(store, b.company);
    if (b.branch.empty() || CharCount(b.branch) > kBranchMax)
        Refuse("Filial \"" + b.branch + "\" inválida: informe de 1 a 4 caracteres.");
    if (b.cnpj.size() != kCnpjDigits || !AllDigits(b.cnpj))
        Refuse("CNPJ \"" + b.cnpj + "\" inválido: informe os 14 dígitos, sem pontuação.");
    if (auto other = store.FindBranchByCnpj(b.cnpj))
        Refuse("O CNPJ " + nfe::FormatCnpj(b.cnpj) + " já é da filial " + other->branch + " da empresa \"" +
               other->company + "\".");
    for (const auto& existing : store.ListBranches(b.company))
        if (existing.branch == b.branch)
            Refuse("A filial " + b.branch + " da empresa \"" + b.company + "\" já está cadastrada.");
    store.InsertBranch(b);
}

}  // namespace hlv::server
