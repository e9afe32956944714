#pragma once
// One positional argument of a server method call: a text, a date, an
// integer, a number, null, a change packet, or a by-reference value whose
// new content the server sends back.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/data/Packet.h"
#include "platform/data/Value.h"
#include "platform/net/Export.h"

namespace hlv {

class HLV_NET_API TParam {
public:
    TParam(const char* text) : value_(std::string(text)) {}
    TParam(std::string text) : value_(std::move(text)) {}
    TParam(TDateTime date) : value_(date) {}
    TParam(std::int32_t number) : value_(number) {}
    TParam(double number) : value_(number) {}
    TParam(Null) {}
    TParam(const Value& value) : value_(value) {}
    // The packet is copied: later changes to the caller's data set do not
    // change what is sent (or what a fake server recorded).
    TParam(const ChangePacket& delta) : delta_(std::make_shared<const ChangePacket>(delta)) {}

    // By reference: the current content of `target` is sent, and the
    // server's new value for this argument is written back into it.
    static TParam Ref(Value& target);

    bool IsDelta() const { return delta_ != nullptr; }
    bool IsRef() const { return byRef_; }
    // The change packet; only for IsDelta().
    const ChangePacket& Delta() const;
    // The value to send (a by-reference argument's target as it is now);
    // null for a change packet.
    Value Current() const;
    // Stores the server's new value into a by-reference target. Does
    // nothing for any other argument (and for a detached copy).
    void WriteBack(const Value& v) const;
    // A copy that owns what it holds: a by-reference argument keeps IsRef()
    // but no longer points to the caller's value.
    TParam Detached() const;

    friend HLV_NET_API bool operator==(const TParam& a, const TParam& b);

private:
    TParam() = default;
    Value value_;
    std::shared_ptr<const ChangePacket> delta_;
    Value* target_ = nullptr;
    bool byRef_ = false;
};

// Arguments as the call transcript shows them, separated by ", ": texts as
// JSON strings ("01"), dates as 2024-03-01 (with T10:30:00 when not
// midnight), numbers as numbers, null as null, a change packet as
// delta(+I ~M -D) with its inserted, modified and deleted row counts.
HLV_NET_API std::string FormatArgs(const std::vector<TParam>& args);
// METHOD(ARGS), e.g. GetEmpresa("01").
HLV_NET_API std::string FormatCall(const std::string& method, const std::vector<TParam>& args);

}  // namespace hlv
