#include "server/rpc/RpcSession.h"

namespace hlv::server {

namespace {

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

}  // namespace

std::string_view PeekMethod(std::string_view line) {
    constexpr std::string_view kKey = "\"method\"";
    auto at = line.find(kKey);
    if (at == std::string_view::npos) return {};
    std::size_t i = at + kKey.size();
    while (i < line.size() && IsSpace(line[i])) ++i;
    if (i >= line.size() || line[i] != ':') return {};
    ++i;
    while (i < line.size() && IsSpace(line[i])) ++i;
    if (i >= line.size() || line[i] != '"') return {};
    auto end = line.find_first_of("\"\\", i + 1);
    if (end == std::string_view::npos || line[end] != '"') return {};
    return line.substr(i + 1, end - i - 1);
}

LinePlace RpcSession::PlaceOf(std::string_view line) const {
    auto first = line.find_first_not_of(" \t\r");
    if (first != std::string_view::npos && line[first] == '[') return LinePlace::LongCall;
    // A login checks an Argon2id hash (slow on purpose) and the audit trail
    // may be long: neither may hold up the loop's other connections.
    const std::string_view method = PeekMethod(line);
    if (method == rpc::kLogin || method == rpc::kReadAudit) return LinePlace::LongCall;
    const RemoteMethod* m = FindQualified(modules_, method);
    if (m && m->readsBeforeWriting) return LinePlace::LongCall;
    return m && m->writes ? LinePlace::Write : LinePlace::Loop;
}

}  // namespace hlv::server
