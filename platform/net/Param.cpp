#include "platform/net/Param.h"

#include <stdexcept>
#include <variant>

#include <nlohmann/json.hpp>

namespace hlv {

TParam TParam::Ref(Value& target) {
    TParam p;
    p.target_ = &target;
    p.byRef_ = true;
    return p;
}

const ChangePacket& TParam::Delta() const {
    if (!delta_) throw std::logic_error("TParam::Delta: the argument is not a change packet");
    return *delta_;
}

Value TParam::Current() const { return target_ ? *target_ : value_; }

void TParam::WriteBack(const Value& v) const {
    if (target_) *target_ = v;
}

TParam TParam::Detached() const {
    TParam p(*this);
    p.value_ = Current();
    p.target_ = nullptr;
    return p;
}

bool operator==(const TParam& a, const TParam& b) {
    if (a.IsRef() != b.IsRef() || a.IsDelta() != b.IsDelta()) return false;
    if (a.IsDelta()) return a.Delta() == b.Delta();
    return a.Current() == b.Current();
}

namespace {

std::string FormatValue(const Value& v) {
    return std::visit(
        [](const auto& x) -> std::string {
            using T = std::decay_t<decltype(x)>;
            if constexpr (std::is_same_v<T, Null>) return "null";
            else if constexpr (std::is_same_v<T, std::string>)
                // Replace rather than throw on broken UTF-8: a transcript line
                // must never fail.
                return nlohmann::json(x).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
            else if constexpr (std::is_same_v<T, TDateTime>) return x.ToIso();
            else return nlohmann::json(x).dump();
        },
        v.Raw());
}

std::string FormatParam(const TParam& p) {
    if (!p.IsDelta()) return FormatValue(p.Current());
    const ChangePacket& d = p.Delta();
    return "delta(+" + std::to_string(d.inserted.size()) + " ~" + std::to_string(d.modified.size()) + " -" +
           std::to_string(d.deleted.size()) + ")";
}

}  // namespace

std::string FormatArgs(const std::vector<TParam>& args) {
    std::string out;
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (i) out += ", ";
        out += FormatParam(args[i]);
    }
    return out;
}

std::string FormatCall(const std::string& method, const std::vector<TParam>& args) {
    return method + "(" + FormatArgs(args) + ")";
}

}  // namespace hlv
