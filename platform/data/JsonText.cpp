/*
 * Appends single values to a caller's string as JSON text. AppendJsonValue picks the form by the
 * value's kind, and whatever can be refused is tested before the first byte is appended, so a
 * false answer leaves the string untouched. Text goes through AppendJsonString, dates through
 * AppendIso, and numbers are formatted in small stack buffers.
 */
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
        // Bytes from 0x80 up stay in the run, so UTF-8 sequences are copied whole. This relies on
        // the unsigned cast: as a signed char they would be negative and pass for control
        // characters.
        if (c >= 0x20 && c != '"' && c != '\\') continue;
        // For a"b the quote at i = 1 copies "a" and sets plain to 2; the append after the loop
        // then writes "b".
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

namespace {

// Fills the buffer from the right, which pads with zeros: 7 in width 2 gives "07". The width may
// be at most 4 and v must not be negative.
void AppendDigits(std::string& out, int v, int width) {
    char buf[4];
    for (int i = width - 1; i >= 0; --i, v /= 10) buf[i] = static_cast<char>('0' + v % 10);
    out.append(buf, static_cast<std::size_t>(width));
}

// TDateTime::ToIso without its temporaries: "YYYY-MM-DD", "THH:MM:SS" after
// it unless the time is midnight.
void AppendIso(std::string& out, const TDateTime& t) {
    const int year = t.Year();
    // Four digits cannot hold such a year.
    if (year < 0 || year > 9999) {
        AppendJsonString(out, t.ToIso());
        return;
    }
    out += '"';
    AppendDigits(out, year, 4);
    out += '-';
    AppendDigits(out, t.Month(), 2);
    out += '-';
    AppendDigits(out, t.Day(), 2);
    const int h = t.Hour(), m = t.Minute(), s = t.Second();
    if (h != 0 || m != 0 || s != 0) {
        out += 'T';
        AppendDigits(out, h, 2);
        out += ':';
        AppendDigits(out, m, 2);
        out += ':';
        AppendDigits(out, s, 2);
    }
    out += '"';
}

}  // namespace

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
        AppendIso(out, v.AsDateTime());
    } else {
        char buf[16];
        const auto r = std::to_chars(buf, buf + sizeof buf, v.AsInteger());
        out.append(buf, static_cast<std::size_t>(r.ptr - buf));
    }
    return true;
}

}  // namespace hlv
