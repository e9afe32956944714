#include "platform/data/JsonText.h"

#include <charconv>
#include <cmath>

#include <nlohmann/json.hpp>

#include "platform/data/Utf8.h"

namespace hlv {

void AppendJsonString(std::string& out, std::string_view s) {
    static constexpr char kHex[] = "0123456789abcdef";
    out += '"';
    std::size_t plain = 0;  // start of the bytes not yet copied
    for (std::size_t i = 0; i < s.size(); ++i) {
        const auto c = static_cast<unsigned char>(s[i]);
        if (c >= 0x20 && c != '"' && c != '\\') continue;
        out.append(s.data() + plain, i - plain);
        plain = i + 1;
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\b': out += "\\b"; break;
            case '\t': out += "\\t"; break;
            case '\n': out += "\\n"; break;
            case '\f': out += "\\f"; break;
            case '\r': out += "\\r"; break;
            default:  // the other control characters, as \u00XX in lower case
                out += "\\u00";
                out += kHex[c >> 4];
                out += kHex[c & 15];
        }
    }
    out.append(s.data() + plain, s.size() - plain);
    out += '"';
}

bool AppendJsonValue(std::string& out, const Value& v) {
    if (v.IsNull()) {
        out += "null";
    } else if (v.IsString()) {
        if (!IsValidUtf8(v.AsString())) return false;
        AppendJsonString(out, v.AsString());
    } else if (v.IsDouble()) {
        const double d = v.AsDouble();
        if (!std::isfinite(d)) return false;
        char buf[64];  // the tree's own shortest round-trip form ("100.0", "1e+21")
        const char* end = nlohmann::detail::to_chars(buf, buf + sizeof buf, d);
        out.append(buf, static_cast<std::size_t>(end - buf));
    } else if (v.IsDateTime()) {
        AppendJsonString(out, v.AsDateTime().ToIso());
    } else {
        char buf[16];
        const auto r = std::to_chars(buf, buf + sizeof buf, v.AsInteger());
        out.append(buf, static_cast<std::size_t>(r.ptr - buf));
    }
    return true;
}

}  // namespace hlv
