#include "server/rpc/JsonRpc.h"

#include <nlohmann/json.hpp>

#include <variant>

#include "platform/data/PacketJson.h"
#include "server/access/Rights.h"
#include "server/base/Log.h"
#include "server/logic/Messages.h"
#include "server/logic/Refusal.h"
#include "server/rpc/AnswerWriter.h"
#include "server/rpc/RequestReader.h"
#include "server/rpc/ResultCache.h"

namespace hlv::server::rpc {

namespace {

using nlohmann::json;

std::string Dump(const json& j) { return DumpJson(j); }

json ErrorObject(const json& id, int code, const std::string& message, const std::string& data = {}) {
    json err = {{"code", code}, {"message", message}};
    if (!data.empty()) err["data"] = data;
    return json{{"jsonrpc", "2.0"}, {"id", id}, {"error", std::move(err)}};
}

// What a first look at a request line finds, before the JSON parser runs
// (a line may be large).
struct LineShape {
    bool tooDeep = false;              // nesting deeper than kMaxDepth
    std::size_t batchEntries = 0;      // entries of a top-level array
    std::optional<std::size_t> nul;    // offset of a NUL byte
};

LineShape Survey(std::string_view s) {
    LineShape shape;
    // The parser would take a NUL for the end of the input and ignore the rest.
    if (auto nul = s.find('\0'); nul != std::string_view::npos) {
        shape.nul = nul;
        return shape;
    }
    int depth = 0;
    bool inString = false;
    bool batch = false;
    bool entry = false;  // something seen in the current top-level entry
    for (std::size_t i = 0; i < s.size(); ++i) {
        char c = s[i];
        if (depth == 1 && batch && c != ',' && c != ']' && c != ' ' && c != '\t' && c != '\r' && c != '\n')
            entry = true;
        if (inString) {
            if (c == '\\') ++i;
            else if (c == '"') inString = false;
        } else if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            if (depth == 0 && c == '[') batch = true;
            if (++depth > kMaxDepth) shape.tooDeep = true;
        } else if (c == ']' || c == '}') {
            --depth;
        } else if (c == ',' && depth == 1 && batch) {
            ++shape.batchEntries;
            entry = false;
        }
    }
    if (entry) ++shape.batchEntries;
    return shape;
}

// A protocol fault in one call: becomes a JSON-RPC error.
struct Fault {
    int code;
    std::string message;
    std::string data;
};

const char* KindName(ArgKind k) {
    switch (k) {
        case ArgKind::Text: return "a text";
        case ArgKind::Date: return "a date (YYYY-MM-DD)";
        case ArgKind::Year: return "a year (text or integer)";
        case ArgKind::Delta: return "a change packet object";
    }
    return "?";
}

CallArgs DecodeArgs(const RemoteMethod& m, const json& params) {
    if (params.size() != m.args.size())
        throw Fault{kInvalidParams,
                    m.name + " expects " + std::to_string(m.args.size()) + " argument(s), got " +
                        std::to_string(params.size()),
                    {}};
    std::vector<ArgValue> values;
    for (std::size_t i = 0; i < m.args.size(); ++i) {
        const json& p = params[i];
        auto bad = [&](const std::string& detail = {}) {
            return Fault{kInvalidParams,
                         "argument " + std::to_string(i + 1) + " of " + m.name + " must be " + KindName(m.args[i]),
                         detail};
        };
        switch (m.args[i]) {
            case ArgKind::Text:
                if (p.is_null()) values.emplace_back(std::string());
                else if (p.is_string()) values.emplace_back(p.get<std::string>());
                else throw bad();
                break;
            case ArgKind::Year:
                if (p.is_string()) values.emplace_back(p.get<std::string>());
                else if (p.is_number_integer()) values.emplace_back(std::to_string(p.get<long long>()));
                else throw bad();
                break;
            case ArgKind::Date:
                if (!p.is_string()) throw bad();
                try {
                    values.emplace_back(TDateTime::FromIso(p.get<std::string>()));
                } catch (const std::exception& e) {
                    throw bad(e.what());
                }
                break;
            case ArgKind::Delta:
                if (!p.is_object()) throw bad();
                try {
                    values.emplace_back(ChangePacketFromJson(p));
                } catch (const std::exception& e) {
                    throw bad(e.what());
                }
                break;
        }
    }
    return CallArgs(std::move(values));
}

// "conn 3 127.0.0.1:51234 user maria": the connection, and the user once logged in.
std::string Who(const CallContext& ctx) {
    return "conn " + std::to_string(ctx.connection) + (ctx.peer.empty() ? "" : " " + ctx.peer) +
           (ctx.user.empty() ? "" : " user " + ctx.user);
}

// Reads the month of an audit filter: "YYYY-MM" or a date in it; "" for none.
std::optional<YearMonth> FilterMonth(const json& p, const char* what) {
    if (!p.is_string() && !p.is_null())
        throw Fault{kInvalidParams, std::string("the ") + what + " month must be a text", {}};
    std::string text = p.is_null() ? std::string() : p.get<std::string>();
    if (text.empty()) return std::nullopt;
    if (text.size() == 7) text += "-01";
    try {
        return YearMonth::Of(TDateTime::FromIso(text));
    } catch (const std::exception& e) {
        throw Fault{kInvalidParams, std::string("the ") + what + " month must be YYYY-MM or YYYY-MM-DD", e.what()};
    }
}

json AuditEntryJson(const AuditEntry& e) {
    auto parsed = [](const std::string& text) {
        return text.empty() ? json(nullptr) : json::parse(text, nullptr, false);
    };
    return json{{"id", e.id},
                {"when", e.when},
                {"user", e.actor.user},
                {"address", e.actor.address},
                {"action", e.action},
                {"company", e.company},
                {"table", e.table},
                {"month", e.month ? json(e.month->Key()) : json(nullptr)},
                {"before", parsed(e.before)},
                {"after", parsed(e.after)}};
}

const char* const kServerLimitMessage = "Server limit exceeded";

// Logging may itself run out of memory: then the line is lost, not the server.
void LogOutOfMemory(const CallContext& ctx, const std::string& method) noexcept {
    try {
        LogLine(Who(ctx) + ": error " + std::to_string(kServerLimit) + " " +
                (method.empty() ? "" : ClientText(method) + ": ") + "out of memory");
    } catch (...) {
    }
}

// The id of a batch entry that is answered without being run; nullopt for a
// notification (which gets nothing).
std::optional<json> AnsweredId(const json& entry) {
    if (!entry.is_object()) return json(nullptr);
    auto id = entry.find("id");
    if (id == entry.end()) {
        auto m = entry.find("method");
        bool valid = m != entry.end() && m->is_string();
        return valid ? std::nullopt : std::optional<json>(json(nullptr));
    }
    if (id->is_string() || id->is_number() || id->is_null()) return *id;
    return json(nullptr);
}

// One call's answer line, and its id as the answer writes it (for an error
// that replaces the answer).
struct Answer {
    std::string id;
    std::string text;
};

// What a method answers: a JSON value, or the text of an accepted call's
// result written straight out (AppendResult), or a kept one (ResultCache).
using Outcome = std::variant<json, std::string, std::string_view>;

// The answer line of a call whose id is written `id`.
std::string AnswerLine(std::string_view id, Outcome& result) {
    if (auto* tree = std::get_if<json>(&result))
        return Dump(json{{"jsonrpc", "2.0"}, {"id", json::parse(id)}, {"result", std::move(*tree)}});
    // The members in the tree's order: "id", "jsonrpc", "result".
    const std::string_view text = std::holds_alternative<std::string>(result)
                                      ? std::string_view(std::get<std::string>(result))
                                      : std::get<std::string_view>(result);
    std::string line;
    line.reserve(text.size() + id.size() + 32);
    line += "{\"id\":";
    line += id;
    line += ",\"jsonrpc\":\"2.0\",\"result\":";
    line += text;
    line += '}';
    return line;
}

class Call {
public:
    Call(const std::vector<RemoteModule>& modules, IStore& store, Authenticator& auth, CallContext& ctx,
         ResultCache* cache)
        : modules_(modules), store_(store), auth_(auth), ctx_(ctx), cache_(cache) {}

    // A line ReadSimpleRequest read: answered as Handle would answer its
    // tree; nullopt when the line needs the full path (a system method, a
    // fault in the request), which then answers it from the start.
    std::optional<std::optional<Answer>> HandleSimple(const SimpleRequest& req) {
        if (auth_.Required() && !ctx_.loggedIn) return std::nullopt;
        const RemoteMethod* m = FindQualified(modules_, req.method);
        if (!m) return std::nullopt;
        const bool notification = !req.id;
        const std::string_view id = req.id ? *req.id : std::string_view("null");
        try {
            std::optional<CallArgs> args = SimpleArgs(*m, req);
            if (!args) return std::nullopt;
            Outcome result = RunMethod(*m, req.method, *args);
            if (notification) return std::optional<Answer>();
            return Answer{std::string(id), AnswerLine(id, result)};
        } catch (const Fault& f) {
            return Faulted(f, std::string(id), notification, std::string(req.method));
        } catch (const std::bad_alloc&) {
            return OutOfMemory(std::string(id), notification, std::string(req.method));
        }
    }

    // The response line, or nullopt for a notification.
    std::optional<Answer> Handle(const json& req) {
        json id = nullptr;
        bool notification = false;
        std::string method;
        try {
            if (!req.is_object()) throw Fault{kInvalidRequest, "Invalid Request: not an object", {}};
            auto idIt = req.find("id");
            bool hasId = idIt != req.end();
            if (hasId) {
                if (!idIt->is_string() && !idIt->is_number() && !idIt->is_null())
                    throw Fault{kInvalidRequest, "Invalid Request: id must be a string, a number or null", {}};
                id = *idIt;
            }
            auto ver = req.find("jsonrpc");
            if (ver == req.end() || !ver->is_string() || *ver != "2.0")
                throw Fault{kInvalidRequest, "Invalid Request: \"jsonrpc\" must be \"2.0\"", {}};
            auto m = req.find("method");
            if (m == req.end() || !m->is_string())
                throw Fault{kInvalidRequest, "Invalid Request: \"method\" must be a string", {}};
            method = m->get<std::string>();
            // Only a valid request without an id is a notification; an invalid
            // one is answered (with a null id) whatever it carries.
            notification = !hasId;
            static const json kNoParams = json::array();
            const json* params = &kNoParams;
            // Named (object) arguments are valid JSON-RPC; whether the method
            // exists is answered first, as the standard's own example does.
            bool named = false;
            if (auto p = req.find("params"); p != req.end()) {
                if (p->is_object()) named = true;
                else if (!p->is_array())
                    throw Fault{kInvalidRequest, "Invalid Request: \"params\" must be an array or an object", {}};
                else params = &*p;
            }
            Outcome result = Run(method, *params, named);
            if (notification) return std::nullopt;
            std::string idText = Dump(id);
            std::string line = AnswerLine(idText, result);
            return Answer{std::move(idText), std::move(line)};
        } catch (const Fault& f) {
            return Faulted(f, Dump(id), notification, method);
        } catch (const std::bad_alloc&) {
            return OutOfMemory(Dump(id), notification, method);
        }
    }

private:
    std::optional<Answer> Faulted(const Fault& f, std::string id, bool notification, const std::string& method) {
        if (f.code == kInvalidRequest) notification = false;
        LogLine(Who(ctx_) + ": error " + std::to_string(f.code) + " " +
                (method.empty() ? "" : ClientText(method) + ": ") + ClientText(f.message) +
                (f.data.empty() ? "" : " (" + ClientText(f.data) + ")"));
        if (notification) return std::nullopt;
        std::string text = Dump(ErrorObject(json::parse(id), f.code, f.message, f.data));
        return Answer{std::move(id), std::move(text)};
    }

    std::optional<Answer> OutOfMemory(std::string id, bool notification, const std::string& method) {
        // What this call held is freed by now; the answer is small.
        LogOutOfMemory(ctx_, method);
        if (notification) return std::nullopt;
        std::string text = Dump(ErrorObject(json::parse(id), kServerLimit, kServerLimitMessage, "out of memory"));
        return Answer{std::move(id), std::move(text)};
    }

    // The arguments of a simple line as DecodeArgs would read them from its
    // tree; nullopt for anything DecodeArgs refuses (the full path says why).
    static std::optional<CallArgs> SimpleArgs(const RemoteMethod& m, const SimpleRequest& req) {
        if (req.paramCount != m.args.size()) return std::nullopt;
        std::vector<ArgValue> values;
        values.reserve(m.args.size());
        using Kind = SimpleParam::Kind;
        for (std::size_t i = 0; i < m.args.size(); ++i) {
            const SimpleParam& p = req.params[i];
            switch (m.args[i]) {
                case ArgKind::Text:
                    if (p.kind == Kind::Integer) return std::nullopt;
                    values.emplace_back(std::string(p.text));  // null reads as ""
                    break;
                case ArgKind::Year:
                    // A whole number's text is what std::to_string writes of it.
                    if (p.kind == Kind::Null) return std::nullopt;
                    values.emplace_back(std::string(p.text));
                    break;
                case ArgKind::Date:
                    if (p.kind != Kind::Text) return std::nullopt;
                    try {
                        values.emplace_back(TDateTime::FromIso(std::string(p.text)));
                    } catch (const std::bad_alloc&) {
                        throw;
                    } catch (const std::exception&) {
                        return std::nullopt;  // as DecodeArgs, which says why
                    }
                    break;
                case ArgKind::Delta: return std::nullopt;
            }
        }
        return CallArgs(std::move(values));
    }

    // system.login [user, password]: the connection's identity from now on.
    // Whatever fails, the answer never says whether the user exists.
    json Login(const json& params) {
        if (params.size() != 2 || !params[0].is_string() || !params[1].is_string())
            throw Fault{kInvalidParams, std::string(kLogin) + " expects 2 texts: user name and password", {}};
        if (!auth_.Required()) return json{{"user", nullptr}, {"authentication", false}};
        ctx_.user.clear();
        ctx_.loggedIn = false;
        const std::string user = params[0].get<std::string>();
        LoginOutcome out = auth_.Login(store_, user, params[1].get<std::string>(), AddressOf(ctx_.peer));
        const std::string shown = IsValidUserName(user) ? user : "(invalid name)";
        switch (out.result) {
            case LoginResult::Accepted:
                ctx_.user = user;
                ctx_.loggedIn = true;
                LogLine(Who(ctx_) + ": logged in");
                return json{{"user", user}, {"authentication", true}};
            case LoginResult::Throttled:
                throw Fault{kLoginThrottled, "Too many failed logins; try again later",
                            "retry after " + std::to_string(out.wait.count()) + " s"};
            case LoginResult::Refused: break;
        }
        LogLine(Who(ctx_) + ": login refused for " + shown);
        throw Fault{kLoginFailed, "Login failed: wrong user name or password", {}};
    }

    // system.readAudit [company, from month, to month, user]: "" for any.
    json ReadAudit(const json& params) {
        if (params.size() != 4)
            throw Fault{kInvalidParams, std::string(kReadAudit) + " expects 4 arguments, got " +
                                            std::to_string(params.size()), {}};
        auto text = [&](std::size_t i) -> std::optional<std::string> {
            if (params[i].is_null()) return std::nullopt;
            if (!params[i].is_string())
                throw Fault{kInvalidParams, "argument " + std::to_string(i + 1) + " of " + kReadAudit + " must be a text", {}};
            std::string t = params[i].get<std::string>();
            if (t.empty()) return std::nullopt;
            return t;
        };
        AuditFilter f;
        f.company = text(0);
        f.from = FilterMonth(params[1], "first");
        f.to = FilterMonth(params[2], "last");
        f.user = text(3);
        f.limit = kAuditAnswerMax;
        CallEnv env{store_, Caller{Actor{ctx_.user, AddressOf(ctx_.peer)}, auth_.Required()}};
        try {
            return InTransaction(store_, TxKind::Read, [&] {
                RequireRight(env, Right::Audit, kAnyScope);
                json entries = json::array();
                for (const auto& e : store_.ListAudit(f)) entries.push_back(AuditEntryJson(e));
                return json{{"ok", true}, {"entries", std::move(entries)}};
            });
        } catch (const Refusal& r) {
            LogLine(Who(ctx_) + ": refused " + kReadAudit + ": " + r.what());
            return json{{"ok", false}, {"message", r.what()}};
        }
    }

    // The store's failures in a system method, as JSON-RPC errors.
    template <class F>
    static json StoreFaults(F&& f) {
        try {
            return f();
        } catch (const StoreBusy& e) {
            throw Fault{kServerBusy, "Database busy; try again", e.what()};
        } catch (const std::bad_alloc&) {
            throw;
        } catch (const std::exception& e) {
            throw Fault{kInternalError, "Internal error", e.what()};
        }
    }

    Outcome Run(const std::string& qualified, const json& params, bool named) {
        static const char* const kPositional = "Invalid params: arguments are positional (an array)";
        if (qualified == kLogin) {
            if (named) throw Fault{kInvalidParams, kPositional, {}};
            return StoreFaults([&] { return Login(params); });
        }
        // Nothing else answers before a login, not even whether a method exists.
        if (auth_.Required() && !ctx_.loggedIn)
            throw Fault{kLoginRequired, "Login required: call " + std::string(kLogin) + " first", {}};
        if (qualified == kReadAudit) {
            if (named) throw Fault{kInvalidParams, kPositional, {}};
            return StoreFaults([&] { return ReadAudit(params); });
        }
        if (qualified == kListModules) {
            if (named) throw Fault{kInvalidParams, kPositional, {}};
            if (!params.empty()) throw Fault{kInvalidParams, std::string(kListModules) + " takes no arguments", {}};
            json names = json::array();
            for (const auto& mod : modules_) names.push_back(mod.name);
            return names;
        }
        auto dot = qualified.rfind('.');
        const RemoteMethod* method = nullptr;
        if (dot != std::string::npos) {
            std::string module = qualified.substr(0, dot);
            for (const auto& mod : modules_)
                if (mod.name == module) method = mod.Find(qualified.substr(dot + 1));
        }
        if (!method) throw Fault{kMethodNotFound, "Method not found: " + qualified, {}};
        if (named) throw Fault{kInvalidParams, kPositional, {}};
        return RunMethod(*method, qualified, DecodeArgs(*method, params));
    }

    // Runs a module method, or answers it from what the session keeps.
    Outcome RunMethod(const RemoteMethod& method, std::string_view qualified, const CallArgs& args) {
        CallEnv env{store_, Caller{Actor{ctx_.user, AddressOf(ctx_.peer)}, auth_.Required()}};
        try {
            std::optional<DataStamp> stamp;
            if (method.guard && cache_) stamp = store_.Stamp();
            if (!stamp) return Accepted(method, env, args);
            cache_->Observe(*stamp);
            const std::string& key = cache_->KeyOf(method, args, ctx_.user);
            if (const std::string* kept = cache_->Find(key)) {
                env.rights = &cache_->Rights();
                method.guard(env, args);
                return std::string_view(*kept);
            }
            Outcome result = Accepted(method, env, args);
            if (auto* text = std::get_if<std::string>(&result)) cache_->Put(key, *text);
            return result;
        } catch (const Refusal& r) {
            LogLine(Who(ctx_) + ": refused " + ClientText(qualified) + ": " + r.what());
            return json{{"ok", false}, {"message", r.what()}};
        } catch (const StoreBusy& e) {
            throw Fault{kServerBusy, "Database busy; try again", e.what()};
        } catch (const StoreFailure& e) {
            if (e.Fault() == StoreFault::Other) throw Fault{kInternalError, "Internal error", e.what()};
            // The user learns what happened, in Portuguese; the store's own text is for the log.
            LogLine(Who(ctx_) + ": storage failure in " + ClientText(qualified) + ": " + e.what());
            return json{{"ok", false}, {"message", msg::StoreFailed(e.Fault())}};
        } catch (const std::bad_alloc&) {
            throw;
        } catch (const std::exception& e) {
            throw Fault{kInternalError, "Internal error", e.what()};
        }
    }

    // The method's accepted answer, written out.
    Outcome Accepted(const RemoteMethod& method, CallEnv& env, const CallArgs& args) {
        MethodResult r = method.run(env, args);
        std::string text;
        text.reserve(resultBytes_);
        if (!AppendResult(text, r)) return ResultTree(r);  // which says what cannot be sent
        resultBytes_ = std::max(resultBytes_, text.size());
        return text;
    }

    const std::vector<RemoteModule>& modules_;
    IStore& store_;
    Authenticator& auth_;
    CallContext& ctx_;
    ResultCache* cache_;  // null: nothing is kept
    std::size_t resultBytes_ = 256;  // room for the next result: the largest of this line so far
};

// An open write group: rolled back unless committed.
class WriteGroup {
public:
    explicit WriteGroup(IStore& store) : store_(store) {}
    ~WriteGroup() {
        if (open_) store_.RollbackWriteGroup();
    }
    WriteGroup(const WriteGroup&) = delete;
    WriteGroup& operator=(const WriteGroup&) = delete;
    void Commit() {
        open_ = false;
        store_.CommitWriteGroup();
    }
    void Rollback() noexcept {
        open_ = false;
        store_.RollbackWriteGroup();
    }

private:
    IStore& store_;
    bool open_ = true;
};

// Every write transaction fails with `error` while this lives.
class FailingWrites {
public:
    FailingWrites(IStore& store, std::exception_ptr error) : store_(store) { store_.FailWritesWith(std::move(error)); }
    ~FailingWrites() { store_.FailWritesWith(nullptr); }
    FailingWrites(const FailingWrites&) = delete;
    FailingWrites& operator=(const FailingWrites&) = delete;

private:
    IStore& store_;
};

}  // namespace

Dispatcher::Dispatcher(const std::vector<RemoteModule>& modules, IStore& store, DispatchLimits limits)
    : Dispatcher(modules, store, Authenticator::Off(), limits) {}

Dispatcher::Dispatcher(const std::vector<RemoteModule>& modules, IStore& store, Authenticator& auth,
                       DispatchLimits limits)
    : modules_(modules), store_(store), auth_(auth), limits_(limits) {
    if (limits_.keptAnswerBytes > 0) cache_ = std::make_unique<ResultCache>(limits_.keptAnswerBytes);
}

Dispatcher::~Dispatcher() = default;

std::optional<std::string> Dispatcher::HandleLine(std::string_view line, CallContext& ctx) {
    try {
        return Handle(line, ctx);
    } catch (const std::bad_alloc&) {
        // Parsing the line or putting its answer together: everything it held is freed.
        LogOutOfMemory(ctx, {});
        try {
            return ErrorLine(kServerLimit, kServerLimitMessage, "out of memory");
        } catch (...) {
            return std::nullopt;
        }
    }
}

std::optional<std::string> Dispatcher::Handle(std::string_view line, CallContext& ctx) {
    if (limits_.readSimpleRequests && ReadSimpleRequest(line, simple_)) {
        Call call(modules_, store_, auth_, ctx, cache_.get());
        if (auto answered = call.HandleSimple(simple_)) {
            std::optional<Answer>& r = *answered;
            if (!r) return std::nullopt;
            if (r->text.size() > limits_.maxAnswerBytes) return TooLarge(ctx, json::parse(r->id), r->text.size());
            return std::move(r->text);
        }
    }
    LineShape shape = Survey(line);
    if (shape.nul) {
        LogLine(Who(ctx) + ": error " + std::to_string(kParseError) + " NUL byte in the request line");
        return ErrorLine(kParseError, "Parse error", "NUL byte at offset " + std::to_string(*shape.nul));
    }
    if (shape.tooDeep) {
        LogLine(Who(ctx) + ": error " + std::to_string(kInvalidRequest) + " request nested too deeply");
        return ErrorLine(kInvalidRequest, "Invalid Request: nested deeper than " + std::to_string(kMaxDepth) +
                                              " levels");
    }
    if (shape.batchEntries > limits_.maxBatchEntries) {
        LogLine(Who(ctx) + ": error " + std::to_string(kInvalidRequest) + " batch of " +
                std::to_string(shape.batchEntries) + " entries refused");
        return ErrorLine(kInvalidRequest, "Invalid Request: batch of more than " +
                                              std::to_string(limits_.maxBatchEntries) + " entries");
    }
    json req = json::parse(line.begin(), line.end(), nullptr, false);
    if (req.is_discarded()) {
        LogLine(Who(ctx) + ": error " + std::to_string(kParseError) + " parse error");
        return Dump(ErrorObject(nullptr, kParseError, "Parse error"));
    }
    Call call(modules_, store_, auth_, ctx, cache_.get());
    // An answer that would pass the budget is replaced by an error; in a
    // batch, the entries after it are not run and get an error each.
    auto tooLarge = [&](const std::string& id, std::size_t bytes) { return TooLarge(ctx, json::parse(id), bytes); };
    if (!req.is_array()) {
        auto r = call.Handle(req);
        if (!r) return std::nullopt;
        if (r->text.size() > limits_.maxAnswerBytes) return tooLarge(r->id, r->text.size());
        return std::move(r->text);
    }
    if (req.empty()) {
        LogLine(Who(ctx) + ": error " + std::to_string(kInvalidRequest) + " empty batch");
        return Dump(ErrorObject(nullptr, kInvalidRequest, "Invalid Request: empty batch"));
    }
    std::string out = "[";
    bool over = false;
    auto append = [&out](const std::string& text) {
        if (out.size() > 1) out += ',';
        out += text;
    };
    for (const auto& item : req) {
        if (over) {
            if (auto id = AnsweredId(item))
                append(Dump(ErrorObject(*id, kServerLimit, kServerLimitMessage,
                                        "not run: the batch's answer passed the limit of " +
                                            std::to_string(limits_.maxAnswerBytes) + " bytes")));
            continue;
        }
        auto r = call.Handle(item);
        if (!r) continue;
        std::string text = std::move(r->text);
        if (out.size() + text.size() + 2 > limits_.maxAnswerBytes) {
            over = true;
            text = tooLarge(r->id, text.size());
        }
        append(text);
    }
    if (out.size() == 1) return std::nullopt;
    out += ']';
    return out;
}

std::string Dispatcher::TooLarge(const CallContext& ctx, const nlohmann::json& id, std::size_t bytes) const {
    LogLine(Who(ctx) + ": error " + std::to_string(kServerLimit) + " answer of " + std::to_string(bytes) +
            " bytes refused");
    return Dump(ErrorObject(id, kServerLimit, kServerLimitMessage,
                            "answer of " + std::to_string(bytes) + " bytes, more than the limit of " +
                                std::to_string(limits_.maxAnswerBytes)));
}

void Dispatcher::HandleWrites(std::span<WriteCall> calls) {
    std::size_t next = 0;
    while (next < calls.size()) {
        bool grouped = false;
        try {
            grouped = store_.BeginWriteGroup();
        } catch (const StoreBusy&) {
            // Each change then meets the busy database on its own, as it would alone.
        }
        if (!grouped) {
            for (; next < calls.size(); ++next) calls[next].answer = HandleLine(calls[next].line, *calls[next].ctx);
            return;
        }
        WriteGroup group(store_);
        std::vector<std::size_t> joined;
        std::exception_ptr failed;
        while (next < calls.size() && !failed) {
            WriteCall& c = calls[next];
            c.answer = HandleLine(c.line, *c.ctx);
            WriteGroupMark mark = store_.TakeWriteGroupMark();
            if (mark.joined) joined.push_back(next);
            failed = mark.broke;  // this line's own answer already tells its failure
            ++next;
        }
        if (failed) {
            group.Rollback();
        } else {
            try {
                group.Commit();
            } catch (...) {
                failed = std::current_exception();
            }
        }
        if (failed && !joined.empty()) {
            LogLine("group commit of " + std::to_string(joined.size()) + " change(s) failed; each is answered so");
            FailingWrites failing(store_, failed);
            for (std::size_t i : joined) calls[i].answer = HandleLine(calls[i].line, *calls[i].ctx);
        }
    }
}

std::string ErrorLine(int code, const std::string& message, const std::string& data) {
    return Dump(ErrorObject(nullptr, code, message, data));
}

}  // namespace hlv::server::rpc
