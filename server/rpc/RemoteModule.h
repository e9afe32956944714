#pragma once
// A remote data module: a name and its methods, each with the kinds of its
// positional arguments. The JSON-RPC dispatcher checks the arguments against
// these kinds before a method runs.

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "platform/data/Packet.h"
#include "server/access/CallEnv.h"
#include "server/storage/Store.h"

namespace hlv::server {

enum class ArgKind {
    Text,   // a JSON string (null reads as "")
    Date,   // ISO 8601 text, "YYYY-MM-DD" or "YYYY-MM-DDTHH:MM:SS"
    Year,   // a JSON string or integer, passed on as text
    Delta,  // a change-packet object
};

using ArgValue = std::variant<std::string, TDateTime, ChangePacket>;

class CallArgs {
public:
    explicit CallArgs(std::vector<ArgValue> values) : values_(std::move(values)) {}
    const std::string& Text(std::size_t i) const { return std::get<std::string>(values_.at(i)); }
    TDateTime Date(std::size_t i) const { return std::get<TDateTime>(values_.at(i)); }
    const ChangePacket& Delta(std::size_t i) const { return std::get<ChangePacket>(values_.at(i)); }

private:
    std::vector<ArgValue> values_;
};

// What an accepted call answers: a data packet or nothing, and the new values
// of by-reference arguments (0-based index).
struct MethodResult {
    std::optional<DataPacket> data;
    std::vector<std::pair<std::size_t, Value>> byRef;
};

inline MethodResult Data(DataPacket p) { return MethodResult{std::move(p), {}}; }

// Every query runs on one snapshot; every change in one write transaction.
template <class F>
MethodResult Read(IStore& s, F&& f) {
    return InTransaction(s, TxKind::Read, std::forward<F>(f));
}
template <class F>
MethodResult Write(IStore& s, F&& f) {
    return InTransaction(s, TxKind::Write, std::forward<F>(f));
}

struct RemoteMethod {
    std::string name;
    std::vector<ArgKind> args;
    // Throws Refusal for an application-level refusal (a missing right too).
    std::function<MethodResult(CallEnv&, const CallArgs&)> run;
    // Changes the database: run off the event loops, where changes commit together.
    bool writes = false;
    // Set for a query whose answer is a function of its arguments and of
    // what the database holds (and of who asks, with keptPerUser): its
    // accepted answers are kept by the session and served again while the
    // database is unchanged (rpc/ResultCache.h). The guard is the query's
    // rights check; it runs on every call, on the kept answers too, and
    // `run` runs it first.
    std::function<void(CallEnv&, const CallArgs&)> guard = {};
    bool keptPerUser = false;
    // Reads its input at length before it writes (the import's files): runs
    // on a long-call worker in a write transaction of its own, so that the
    // reading of several such calls goes on side by side and never holds up
    // a group of other changes.
    bool readsBeforeWriting = false;
};

struct RemoteModule {
    std::string name;
    std::vector<RemoteMethod> methods;

    const RemoteMethod* Find(std::string_view method) const;
};

// "Module.Method" among the modules, or null.
const RemoteMethod* FindQualified(const std::vector<RemoteModule>& modules, std::string_view qualified);

}  // namespace hlv::server
