#include "server/rpc/RequestReader.h"

namespace hlv::server::rpc {

namespace {

// Digits of a whole number the full parser reads back as the same text
// ("-0", leading zeros and longer numbers are left to it).
constexpr std::size_t kIntegerDigitsMax = 18;

class Reader {
public:
    explicit Reader(std::string_view s) : s_(s) {}

    void Space() {
        while (i_ < s_.size() && (s_[i_] == ' ' || s_[i_] == '\t' || s_[i_] == '\r' || s_[i_] == '\n')) ++i_;
    }
    bool Take(char c) {
        Space();
        if (i_ >= s_.size() || s_[i_] != c) return false;
        ++i_;
        return true;
    }
    bool Peek(char c) {
        Space();
        return i_ < s_.size() && s_[i_] == c;
    }
    bool AtEnd() {
        Space();
        return i_ == s_.size();
    }
    // A text of printable ASCII without escapes; `text` gets its characters.
    bool PlainText(std::string_view& text) {
        if (!Take('"')) return false;
        const std::size_t start = i_;
        for (; i_ < s_.size(); ++i_) {
            const unsigned char c = static_cast<unsigned char>(s_[i_]);
            if (c == '"') {
                text = s_.substr(start, i_ - start);
                ++i_;
                return true;
            }
            if (c == '\\' || c < 0x20 || c > 0x7e) return false;
        }
        return false;
    }
    // The whole text of a text value, quotes included.
    bool QuotedText(std::string_view& quoted) {
        Space();
        const std::size_t start = i_;
        std::string_view inner;
        if (!PlainText(inner)) return false;
        quoted = s_.substr(start, i_ - start);
        return true;
    }
    bool Integer(std::string_view& digits) {
        Space();
        const std::size_t start = i_;
        if (i_ < s_.size() && s_[i_] == '-') ++i_;
        const std::size_t first = i_;
        while (i_ < s_.size() && s_[i_] >= '0' && s_[i_] <= '9') ++i_;
        const std::size_t n = i_ - first;
        if (n == 0 || n > kIntegerDigitsMax) return false;
        if (s_[first] == '0' && (n > 1 || first > start)) return false;  // "01", "-0"
        digits = s_.substr(start, i_ - start);
        return Delimited();
    }
    bool Null() {
        Space();
        if (s_.substr(i_, 4) != "null") return false;
        i_ += 4;
        return Delimited();
    }
    bool StartsNumber() {
        Space();
        return i_ < s_.size() && (s_[i_] == '-' || (s_[i_] >= '0' && s_[i_] <= '9'));
    }
    std::string_view Rest() const { return s_.substr(i_); }
    std::size_t At() const { return i_; }
    std::string_view Since(std::size_t start) const { return s_.substr(start, i_ - start); }

private:
    // A number or literal ends where the next token starts ("12.5", "nullx"
    // are not what they seem).
    bool Delimited() const {
        if (i_ >= s_.size()) return true;
        const char c = s_[i_];
        return c == ',' || c == ']' || c == '}' || c == ' ' || c == '\t' || c == '\r' || c == '\n';
    }

    std::string_view s_;
    std::size_t i_ = 0;
};

bool ReadParam(Reader& r, SimpleParam& p) {
    if (r.Peek('"')) {
        p.kind = SimpleParam::Kind::Text;
        return r.PlainText(p.text);
    }
    if (r.StartsNumber()) {
        p.kind = SimpleParam::Kind::Integer;
        return r.Integer(p.text);
    }
    p.kind = SimpleParam::Kind::Null;
    p.text = {};
    return r.Null();
}

bool ReadParams(Reader& r, SimpleRequest& out) {
    if (!r.Take('[')) return false;
    if (r.Take(']')) return true;
    do {
        if (out.paramCount == kSimpleParamsMax) return false;
        if (!ReadParam(r, out.params[out.paramCount++])) return false;
    } while (r.Take(','));
    return r.Take(']');
}

bool ReadId(Reader& r, std::string_view& id) {
    if (r.Peek('"')) return r.QuotedText(id);
    if (r.StartsNumber()) return r.Integer(id);
    r.Space();
    const std::size_t start = r.At();
    if (!r.Null()) return false;
    id = r.Since(start);
    return true;
}

}  // namespace

bool ReadSimpleRequest(std::string_view line, SimpleRequest& out) {
    out = SimpleRequest{};
    Reader r(line);
    if (!r.Take('{')) return false;
    bool version = false, method = false, id = false, params = false;
    do {
        std::string_view key;
        if (!r.PlainText(key) || !r.Take(':')) return false;
        // A member named twice is left to the full parser (the last one counts there).
        if (key == "jsonrpc" && !version) {
            std::string_view v;
            if (!r.PlainText(v) || v != "2.0") return false;
            version = true;
        } else if (key == "method" && !method) {
            if (!r.PlainText(out.method)) return false;
            method = true;
        } else if (key == "id" && !id) {
            std::string_view text;
            if (!ReadId(r, text)) return false;
            out.id = text;
            id = true;
        } else if (key == "params" && !params) {
            if (!ReadParams(r, out)) return false;
            params = true;
        } else {
            return false;
        }
    } while (r.Take(','));
    return r.Take('}') && r.AtEnd() && version && method;
}

}  // namespace hlv::server::rpc
