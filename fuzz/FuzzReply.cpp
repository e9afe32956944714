// Fuzz target: the client's reading of what the application server answers
// (one response line: the JSON-RPC envelope, the module list, a module
// result with its data packet and by-reference values). Whatever a broken or
// hostile server sends, the client refuses it with TProtocolError, which the
// connection turns into the user's "invalid answer" message, and never fails
// otherwise.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/net/JsonRpcCodec.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string line(reinterpret_cast<const char*>(data), size);
    std::optional<hlv::TRpcResponse> r;
    try {
        r = hlv::DecodeResponse(line);
    } catch (const hlv::TProtocolError&) {
        return 0;
    }
    if (!r || r->isError) return 0;
    try {
        (void)hlv::DecodeModuleList(r->result);
    } catch (const hlv::TProtocolError&) {
    }
    // A call with arguments of every kind, most of them by reference.
    hlv::Value text("T"), date(hlv::TDateTime::Encode(2024, 3, 1)), whole(std::int32_t{7}), amount(1.5), empty;
    const std::vector<hlv::TParam> args = {"01",
                                           hlv::TParam::Ref(text),
                                           hlv::TParam::Ref(date),
                                           hlv::TParam::Ref(whole),
                                           hlv::TParam::Ref(amount),
                                           hlv::TParam::Ref(empty)};
    try {
        hlv::TServerReply reply = hlv::DecodeModuleResult(r->result, args);
        if (!reply.ok && reply.message.empty()) {
            // A refusal without a text is still a refusal; nothing to check.
        }
    } catch (const hlv::TProtocolError&) {
    }
    return 0;
}
