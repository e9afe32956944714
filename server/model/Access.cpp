#include "server/model/Access.h"

namespace hlv::server {

namespace {

struct RightNameEntry {
    Right right;
    const char* name;
};

constexpr RightNameEntry kRightNames[] = {
    {Right::Read, "ler"},           {Right::Months, "meses"},      {Right::Block, "bloqueio"},
    {Right::Classify, "classificacao"}, {Right::Audit, "auditoria"},
};

}  // namespace

const char* RightName(Right r) {
    for (const auto& e : kRightNames)
        if (e.right == r) return e.name;
    return "?";
}

std::optional<Right> RightFromName(const std::string& name) {
    for (const auto& e : kRightNames)
        if (name == e.name) return e.right;
    return std::nullopt;
}

bool IsValidUserName(const std::string& name) {
    if (name.empty() || name.size() > static_cast<std::size_t>(kUserNameMax)) return false;
    for (unsigned char c : name) {
        bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
                  c == '_' || c == '-' || c == '@';
        if (!ok) return false;
    }
    return true;
}

}  // namespace hlv::server
