// Fuzz target: the client's reading of what the application server answers
// (one response line: the JSON-RPC envelope, the module list, a module
// result with its data packet and by-reference values). Whatever a broken or
// hostile server sends, the client refuses it with TProtocolError, which the
// connection turns into the user's "invalid answer" message, and never fails
// otherwise; the answer read straight (ReadModuleResponse) is the one the
// general reading gives.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/net/JsonRpcCodec.h"

namespace {

void Check(bool ok, const char* what) {
    if (!ok) {
        std::fprintf(stderr, "invariant broken: %s\n", what);
        std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string line(reinterpret_cast<const char*>(data), size);
    // A call with arguments of every kind, most of them by reference.
    hlv::Value text("T"), date(hlv::TDateTime::Encode(2024, 3, 1)), whole(std::int32_t{7}), amount(1.5), empty;
    const std::vector<hlv::TParam> args = {"01",
                                           hlv::TParam::Ref(text),
                                           hlv::TParam::Ref(date),
                                           hlv::TParam::Ref(whole),
                                           hlv::TParam::Ref(amount),
                                           hlv::TParam::Ref(empty)};
    // What the line reads as straight; the general reading must agree.
    const std::optional<hlv::TModuleResponse> direct = hlv::ReadModuleResponse(line, args);
    std::optional<hlv::TRpcResponse> r;
    try {
        r = hlv::DecodeResponse(line);
    } catch (const hlv::TProtocolError&) {
        Check(!direct, "the direct reading takes only what the general one reads");
        return 0;
    }
    if (direct) {
        Check(r && !r->isError && r->id && *r->id == direct->id, "the direct reading gives the answer's id");
        hlv::TServerReply reply = hlv::DecodeModuleResult(r->result, args);  // the direct one took it: no throw
        Check(reply.ok == direct->reply.ok && reply.message == direct->reply.message &&
                  reply.data == direct->reply.data && reply.byRef == direct->reply.byRef,
              "the direct reading gives the general one's reply");
    }
    if (!r || r->isError) return 0;
    try {
        (void)hlv::DecodeModuleList(r->result);
    } catch (const hlv::TProtocolError&) {
    }
    try {
        hlv::TServerReply reply = hlv::DecodeModuleResult(r->result, args);
        if (!reply.ok && reply.message.empty()) {
            // A refusal without a text is still a refusal; nothing to check.
        }
    } catch (const hlv::TProtocolError&) {
    }
    return 0;
}
