#pragma once
// The JSON-RPC 2.0 messages of the wire protocol (docs/wire-protocol.md):
// requests, the module list and the result of a module method call.

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/data/Packet.h"
#include "platform/net/Param.h"
#include "platform/net/RpcChannel.h"
#include "platform/net/Export.h"

namespace hlv {

// A message that does not follow the protocol; the text says what is wrong
// (Portuguese, it ends up in the user's message).
class HLV_NET_API TProtocolError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The arguments as the positional params array. Throws TProtocolError for
// one that cannot be sent (a text that is not UTF-8, a malformed packet).
HLV_NET_API nlohmann::json EncodeParams(const std::vector<TParam>& args);
// One request line (no newline): {"jsonrpc":"2.0","id":ID,"method":...,"params":...}
// Throws TProtocolError for a text that is not valid UTF-8.
HLV_NET_API std::string EncodeRequest(std::int64_t id, const std::string& method, const nlohmann::json& params);

// The same two, written straight into text (no JSON value tree): the params
// array, then the request line around it; byte for byte what EncodeParams and
// EncodeRequest give, with the same errors.
HLV_NET_API std::string EncodeParamsText(const std::vector<TParam>& args);
HLV_NET_API std::string EncodeRequestText(std::int64_t id, const std::string& method, const std::string& paramsText);

// A parsed response line.
struct HLV_NET_API TRpcResponse {
    std::optional<std::int64_t> id;  // absent for a null id (a request the server could not read)
    bool isError = false;
    nlohmann::json result;  // when !isError
    int errorCode = 0;
    std::string errorMessage;
    std::string errorData;  // error.data as text, empty when absent
};

// Parses one line. Returns nullopt for a message that is not a response
// (a notification or request from the server), which the client skips.
// Throws TProtocolError for anything that is not JSON or not a response.
HLV_NET_API std::optional<TRpcResponse> DecodeResponse(const std::string& line);

// The result of "system.listModules": an array of texts.
HLV_NET_API std::vector<std::string> DecodeModuleList(const nlohmann::json& result);

// The result of a module method call:
//   {"ok":true,"data":<packet or null>,"byRef":{"<index>":<value>}} or {"ok":false,"message":...}
// byRef values are read with the type of the argument's current value (a
// null one takes the JSON's own type); entries for arguments not passed by
// reference are dropped.
HLV_NET_API TServerReply DecodeModuleResult(const nlohmann::json& result, const std::vector<TParam>& args,
                                            const PacketLimits& limits = {});

// The answer line of a module method call read straight into the reply, its
// data packet into the packet's rows (TDataPacketReader), without a JSON
// value tree. It takes an answer as the server writes one: an integer id and
// a result with "ok", "data", "message" and "byRef" as DecodeModuleResult
// reads them, each key once. For any other line (an error answer, a
// notification, a malformed or unusual one) it gives nullopt, and the caller
// reads the line the general way (DecodeResponse, DecodeModuleResult), which
// gives the reply or the error: both ways give the same for every line.
struct HLV_NET_API TModuleResponse {
    std::int64_t id = 0;
    TServerReply reply;
};
HLV_NET_API std::optional<TModuleResponse> ReadModuleResponse(const std::string& line, const std::vector<TParam>& args,
                                                              const PacketLimits& limits = {});

}  // namespace hlv
