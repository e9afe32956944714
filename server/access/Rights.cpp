#include "server/access/Rights.h"

#include <algorithm>

#include "server/logic/Refusal.h"

namespace hlv::server {

bool HasRight(const CallEnv& env, Right right, const std::string& scope) {
    if (!env.caller.checkRights) return true;
    if (env.rights) return env.rights->Has(env.store, env.caller.actor.user, right, scope);
    return env.store.HasRight(env.caller.actor.user, right, scope);
}

bool RightsMemo::Has(IStore& store, const std::string& user, Right right, const std::string& scope) {
    key_.clear();
    key_ += user;
    key_ += '\0';
    key_ += RightName(right);
    key_ += '\0';
    key_ += scope;
    if (auto it = known_.find(key_); it != known_.end()) return it->second;
    const bool has = InTransaction(store, TxKind::Read, [&] { return store.HasRight(user, right, scope); });
    if (known_.size() >= kMax) known_.clear();
    known_.emplace(key_, has);
    return has;
}

void RequireRight(const CallEnv& env, Right right, const std::string& scope) {
    if (!HasRight(env, right, scope)) Refuse(msg::NoRight(right, scope));
}

std::vector<Company> ReadableOnly(const CallEnv& env, std::vector<Company> companies) {
    if (!env.caller.checkRights) return companies;
    std::erase_if(companies, [&](const Company& c) { return !HasRight(env, Right::Read, c.code); });
    return companies;
}

namespace msg {

std::string NoRight(Right right, const std::string& scope) {
    const std::string company = "a empresa \"" + scope + "\"";
    switch (right) {
        case Right::Read: return "Você não tem permissão para consultar " + company + ".";
        case Right::Months: return "Você não tem permissão para alterar os meses d" + company + ".";
        case Right::Block: return "Você não tem permissão para bloquear ou desbloquear meses d" + company + ".";
        case Right::Classify:
            return "Você não tem permissão para alterar a classificação dos tipos de operação da tabela \"" + scope +
                   "\".";
        case Right::Audit: return "Você não tem permissão para consultar a trilha de auditoria.";
    }
    return "Você não tem permissão para esta operação.";
}

std::string CalculationWouldUnblock(const std::string& company, YearMonth from, YearMonth blocked) {
    return "Você não tem permissão para desbloquear meses da empresa \"" + company + "\": o cálculo a partir de " +
           from.Display() + " desbloquearia o mês " + blocked.Display() + ".";
}

}  // namespace msg

}  // namespace hlv::server
