#pragma once
// An in-process application server for tests: connections plugged into it
// (SetChannel(fake.NewChannel()) or a TDefaultChannelScope over
// fake.Factory()) have their calls recorded, deep-copied, and answered with
// what the test queued per method.

#include <cstddef>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/data/Packet.h"
#include "platform/net/Param.h"
#include "platform/net/RpcChannel.h"

namespace hlv {

// One answer to a module method call, or a failure to produce instead.
struct TFakeAnswer {
    enum class Kind { Reply, TransportFailure, RpcError };

    Kind kind = Kind::Reply;
    TServerReply reply;   // for Reply
    std::string detail;   // failure detail, or the JSON-RPC error message
    int rpcCode = 0;      // for RpcError

    static TFakeAnswer Accepted() { return {}; }
    static TFakeAnswer Data(DataPacket packet);
    static TFakeAnswer Refusal(std::string message);
    // The call raises ENetError as a broken link does, and the link closes.
    static TFakeAnswer TransportFailure(std::string detail);
    static TFakeAnswer RpcError(int code, std::string message);
    // Adds a new value for the by-reference argument at 0-based `index`.
    TFakeAnswer& WithByRef(std::size_t index, Value value);
};

// A recorded call: the method without its module, and the arguments as they
// were at the time of the call (by-reference ones keep IsRef()).
struct TFakeCall {
    std::string module;
    std::string method;
    std::vector<TParam> args;

    // e.g. GetEmpresa("01"), as FormatCall writes it.
    std::string ToString() const;
};

class FakeAppServer {
public:
    explicit FakeAppServer(std::vector<std::string> modules = {});

    // What "system.listModules" answers.
    void SetModules(std::vector<std::string> modules);

    // Answers for METHOD (without the module), used in order, one per call.
    void Queue(const std::string& method, TFakeAnswer answer);
    void QueueData(const std::string& method, DataPacket packet) { Queue(method, TFakeAnswer::Data(std::move(packet))); }
    void QueueRefusal(const std::string& method, std::string message) {
        Queue(method, TFakeAnswer::Refusal(std::move(message)));
    }
    void FailNext(const std::string& method, std::string detail) {
        Queue(method, TFakeAnswer::TransportFailure(std::move(detail)));
    }
    // The answer for METHOD once its queue is empty (otherwise: accepted, no data).
    void SetDefault(const std::string& method, TFakeAnswer answer);
    // Answers still queued, over all methods.
    std::size_t PendingAnswers() const;

    // From now on every link must log in with these credentials before
    // anything else answers (as hlv-server with authentication does); the
    // errors are the server's (-32010 login required, -32011 login failed).
    void RequireLogin(TCredentials credentials);
    // The user names of the logins tried, in order. An RpcError queued for
    // "system.login" answers the next login.
    std::vector<std::string> Logins() const;
    // While on, opening a link fails as a server that refuses connections.
    void RefuseConnections(bool on);
    // Breaks every open link, as a server restart does.
    void DropConnections();

    std::vector<TFakeCall> Calls() const;
    // Calls()[i].ToString() for each call, for whole-sequence assertions.
    std::vector<std::string> CallStrings() const;
    void ClearCalls();
    // "host:port" of every link opened, in order.
    std::vector<std::string> Connects() const;

    std::shared_ptr<IRpcChannel> NewChannel();
    TChannelFactory Factory();

    struct State;

private:
    std::shared_ptr<State> state_;
};

}  // namespace hlv
