#include "platform/net/testing/FakeAppServer.h"

#include <algorithm>

#include "platform/net/NetError.h"

namespace hlv {

TFakeAnswer TFakeAnswer::Data(DataPacket packet) {
    TFakeAnswer a;
    a.reply.data = std::move(packet);
    return a;
}

TFakeAnswer TFakeAnswer::Refusal(std::string message) {
    TFakeAnswer a;
    a.reply.ok = false;
    a.reply.message = std::move(message);
    return a;
}

TFakeAnswer TFakeAnswer::TransportFailure(std::string detail) {
    TFakeAnswer a;
    a.kind = Kind::TransportFailure;
    a.detail = std::move(detail);
    return a;
}

TFakeAnswer TFakeAnswer::RpcError(int code, std::string message) {
    TFakeAnswer a;
    a.kind = Kind::RpcError;
    a.rpcCode = code;
    a.detail = std::move(message);
    return a;
}

TFakeAnswer& TFakeAnswer::WithByRef(std::size_t index, Value value) {
    reply.byRef[index] = std::move(value);
    return *this;
}

std::string TFakeCall::ToString() const { return FormatCall(method, args); }

struct FakeAppServer::State {
    mutable std::mutex mutex;
    std::vector<std::string> modules;
    std::map<std::string, std::deque<TFakeAnswer>> queued;
    std::map<std::string, TFakeAnswer> defaults;
    std::vector<TFakeCall> calls;
    std::vector<std::string> connects;
    bool refuse = false;
    unsigned generation = 0;  // bumped by DropConnections
    std::optional<TCredentials> login;  // required of every link when set
    std::vector<std::string> logins;
};

namespace {

class FakeChannel : public IRpcChannel {
public:
    explicit FakeChannel(std::shared_ptr<FakeAppServer::State> state) : state_(std::move(state)) {}

    void Open(const TEndpoint& endpoint) override {
        open_ = false;
        loggedIn_ = false;
        endpoint_ = endpoint;
        std::lock_guard lock(state_->mutex);
        state_->connects.push_back(EndpointText(endpoint.host, endpoint.port));
        if (state_->refuse)
            throw ConnectFailure(endpoint.host, endpoint.port, "não foi possível conectar (Connection refused)");
        generation_ = state_->generation;
        open_ = true;
    }

    void Close() override { open_ = false; }

    bool IsOpen() override {
        std::lock_guard lock(state_->mutex);
        if (open_ && generation_ != state_->generation) open_ = false;
        return open_;
    }

    std::vector<std::string> ListModules() override {
        RequireOpen();
        std::lock_guard lock(state_->mutex);
        RequireLoggedIn("system.listModules");
        return state_->modules;
    }

    void Login(const TCredentials& c) override {
        RequireOpen();
        std::lock_guard lock(state_->mutex);
        state_->logins.push_back(c.user);
        loggedIn_ = false;
        // An error queued for "system.login" comes first (a locked account, say).
        if (auto q = state_->queued.find("system.login"); q != state_->queued.end() && !q->second.empty()) {
            TFakeAnswer answer = std::move(q->second.front());
            q->second.pop_front();
            if (answer.kind == TFakeAnswer::Kind::RpcError)
                throw RpcFailure(endpoint_.host, endpoint_.port, "system.login", answer.rpcCode, answer.detail);
        }
        if (!state_->login) return;
        if (c.user != state_->login->user || c.password != state_->login->password)
            throw RpcFailure(endpoint_.host, endpoint_.port, "system.login", kRpcLoginFailed,
                             "Login failed: wrong user name or password");
        loggedIn_ = true;
    }

    TServerReply Call(const std::string& qualifiedMethod, const std::vector<TParam>& args) override {
        RequireOpen();
        auto dot = qualifiedMethod.rfind('.');
        std::string module = dot == std::string::npos ? std::string() : qualifiedMethod.substr(0, dot);
        std::string method = dot == std::string::npos ? qualifiedMethod : qualifiedMethod.substr(dot + 1);

        TFakeAnswer answer;
        {
            std::lock_guard lock(state_->mutex);
            RequireLoggedIn(qualifiedMethod);
            TFakeCall call{module, method, {}};
            for (const TParam& a : args) call.args.push_back(a.Detached());
            state_->calls.push_back(std::move(call));

            if (std::find(state_->modules.begin(), state_->modules.end(), module) == state_->modules.end()) {
                answer = TFakeAnswer::RpcError(-32601, "Method not found");
            } else if (auto q = state_->queued.find(method); q != state_->queued.end() && !q->second.empty()) {
                answer = std::move(q->second.front());
                q->second.pop_front();
            } else if (auto d = state_->defaults.find(method); d != state_->defaults.end()) {
                answer = d->second;
            }
        }
        switch (answer.kind) {
        case TFakeAnswer::Kind::TransportFailure:
            open_ = false;
            throw TransportFailure(endpoint_.host, endpoint_.port, answer.detail);
        case TFakeAnswer::Kind::RpcError:
            throw RpcFailure(endpoint_.host, endpoint_.port, qualifiedMethod, answer.rpcCode, answer.detail);
        case TFakeAnswer::Kind::Reply:
            break;
        }
        return answer.reply;
    }

private:
    // Called with the state's mutex held.
    void RequireLoggedIn(const std::string& method) {
        if (state_->login && !loggedIn_)
            throw RpcFailure(endpoint_.host, endpoint_.port, method, kRpcLoginRequired,
                             "Login required: call system.login first");
    }

    void RequireOpen() {
        if (!IsOpen()) throw TransportFailure(endpoint_.host, endpoint_.port, "a conexão não está aberta");
    }

    std::shared_ptr<FakeAppServer::State> state_;
    TEndpoint endpoint_;
    bool open_ = false;
    bool loggedIn_ = false;
    unsigned generation_ = 0;
};

}  // namespace

FakeAppServer::FakeAppServer(std::vector<std::string> modules) : state_(std::make_shared<State>()) {
    state_->modules = std::move(modules);
}

void FakeAppServer::RequireLogin(TCredentials credentials) {
    std::lock_guard lock(state_->mutex);
    state_->login = std::move(credentials);
}

std::vector<std::string> FakeAppServer::Logins() const {
    std::lock_guard lock(state_->mutex);
    return state_->logins;
}

void FakeAppServer::SetModules(std::vector<std::string> modules) {
    std::lock_guard lock(state_->mutex);
    state_->modules = std::move(modules);
}

void FakeAppServer::Queue(const std::string& method, TFakeAnswer answer) {
    std::lock_guard lock(state_->mutex);
    state_->queued[method].push_back(std::move(answer));
}

void FakeAppServer::SetDefault(const std::string& method, TFakeAnswer answer) {
    std::lock_guard lock(state_->mutex);
    state_->defaults[method] = std::move(answer);
}

std::size_t FakeAppServer::PendingAnswers() const {
    std::lock_guard lock(state_->mutex);
    std::size_t n = 0;
    for (const auto& [method, q] : state_->queued) n += q.size();
    return n;
}

void FakeAppServer::RefuseConnections(bool on) {
    std::lock_guard lock(state_->mutex);
    state_->refuse = on;
}

void FakeAppServer::DropConnections() {
    std::lock_guard lock(state_->mutex);
    ++state_->generation;
}

std::vector<TFakeCall> FakeAppServer::Calls() const {
    std::lock_guard lock(state_->mutex);
    return state_->calls;
}

std::vector<std::string> FakeAppServer::CallStrings() const {
    std::vector<std::string> out;
    for (const TFakeCall& c : Calls()) out.push_back(c.ToString());
    return out;
}

void FakeAppServer::ClearCalls() {
    std::lock_guard lock(state_->mutex);
    state_->calls.clear();
}

std::vector<std::string> FakeAppServer::Connects() const {
    std::lock_guard lock(state_->mutex);
    return state_->connects;
}

std::shared_ptr<IRpcChannel> FakeAppServer::NewChannel() { return std::make_shared<FakeChannel>(state_); }

TChannelFactory FakeAppServer::Factory() {
    auto state = state_;
    return [state] { return std::shared_ptr<IRpcChannel>(std::make_shared<FakeChannel>(state)); };
}

}  // namespace hlv
