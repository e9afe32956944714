#pragma once
// Reading JSON text as parser events, for the handlers of nlohmann's SAX
// interface (TDataPacketReader, the answer reader of the client), in one
// pass over the bytes: no per-character calls, texts decoded into one reused
// buffer, numbers converted by std::from_chars.
//
// It reads the JSON the server writes. For anything else it does not read
// itself (a byte-order mark, an integer beyond 64 bits, a number beyond the
// double range, nesting deeper than kMaxJsonNesting) and for any syntax
// error it answers false, as a handler does, and the caller reads the text
// the general way (nlohmann's parser), which takes it or says what is wrong.
// What it does read gives exactly the events nlohmann's parser gives for the
// same text, with the same values (tests/platform/data/JsonEventsTest.cpp).

#include <charconv>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/data/Utf8.h"

namespace hlv {

inline constexpr std::size_t kMaxJsonNesting = 256;

namespace json_events_detail {

template <class Handler>
class TReader {
public:
    TReader(std::string_view text, Handler& handler)
        : p_(text.data()), end_(text.data() + text.size()), handler_(handler) {}

    bool Run() {
        enum class Next { Value, ValueOrClose, Key, KeyOrClose, AfterValue };
        Next next = Next::Value;
        for (;;) {
            SkipSpace();
            switch (next) {
                case Next::ValueOrClose:
                    if (At(']')) {
                        ++p_;
                        if (!Close(']')) return false;
                        next = Next::AfterValue;
                        continue;
                    }
                    [[fallthrough]];
                case Next::Value:
                    if (At('{') || At('[')) {
                        const char open = *p_++;
                        if (depth_ == kMaxJsonNesting) return false;
                        stack_[depth_++] = open;
                        if (open == '{') {
                            if (!handler_.start_object(static_cast<std::size_t>(-1))) return false;
                            next = Next::KeyOrClose;
                        } else {
                            if (!handler_.start_array(static_cast<std::size_t>(-1))) return false;
                            next = Next::ValueOrClose;
                        }
                        continue;
                    }
                    if (!Scalar()) return false;
                    next = Next::AfterValue;
                    continue;
                case Next::KeyOrClose:
                    if (At('}')) {
                        ++p_;
                        if (!Close('}')) return false;
                        next = Next::AfterValue;
                        continue;
                    }
                    [[fallthrough]];
                case Next::Key:
                    if (!At('"') || !Text() || !handler_.key(buffer_)) return false;
                    SkipSpace();
                    if (!At(':')) return false;
                    ++p_;
                    next = Next::Value;
                    continue;
                case Next::AfterValue:
                    if (depth_ == 0) return p_ == end_;  // only blanks after the value
                    if (At(',')) {
                        ++p_;
                        next = stack_[depth_ - 1] == '{' ? Next::Key : Next::Value;
                        continue;
                    }
                    if (!At(stack_[depth_ - 1] == '{' ? '}' : ']')) return false;
                    ++p_;
                    if (!Close(stack_[depth_ - 1] == '{' ? '}' : ']')) return false;
                    continue;
            }
        }
    }

private:
    bool At(char c) const { return p_ != end_ && *p_ == c; }
    bool Digit() const { return p_ != end_ && *p_ >= '0' && *p_ <= '9'; }

    void SkipSpace() {
        while (p_ != end_ && (*p_ == ' ' || *p_ == '\n' || *p_ == '\r' || *p_ == '\t')) ++p_;
    }

    bool Close(char close) {
        --depth_;
        return close == '}' ? handler_.end_object() : handler_.end_array();
    }

    bool Scalar() {
        if (p_ == end_) return false;
        switch (*p_) {
            case '"': return Text() && handler_.string(buffer_);
            case 't': return Word("true") && handler_.boolean(true);
            case 'f': return Word("false") && handler_.boolean(false);
            case 'n': return Word("null") && handler_.null();
            default: return Number();
        }
    }

    bool Word(std::string_view w) {
        if (static_cast<std::size_t>(end_ - p_) < w.size() || std::string_view(p_, w.size()) != w) return false;
        p_ += w.size();
        return true;
    }

    // A text from its opening quote into buffer_, escapes decoded.
    bool Text() {
        ++p_;
        buffer_.clear();
        bool high = false;  // bytes beyond ASCII, which must form valid UTF-8
        const char* run = p_;
        for (;;) {
            if (p_ == end_) return false;
            const auto c = static_cast<unsigned char>(*p_);
            if (c == '"') break;
            if (c < 0x20) return false;  // control characters must be escaped
            if (c == '\\') {
                buffer_.append(run, static_cast<std::size_t>(p_ - run));
                ++p_;
                if (!Escape()) return false;
                run = p_;
                continue;
            }
            high |= c >= 0x80;
            ++p_;
        }
        buffer_.append(run, static_cast<std::size_t>(p_ - run));
        ++p_;
        return !high || IsValidUtf8(buffer_);
    }

    bool Escape() {
        if (p_ == end_) return false;
        const char c = *p_++;
        switch (c) {
            case '"': buffer_ += '"'; return true;
            case '\\': buffer_ += '\\'; return true;
            case '/': buffer_ += '/'; return true;
            case 'b': buffer_ += '\b'; return true;
            case 'f': buffer_ += '\f'; return true;
            case 'n': buffer_ += '\n'; return true;
            case 'r': buffer_ += '\r'; return true;
            case 't': buffer_ += '\t'; return true;
            case 'u': break;
            default: return false;
        }
        unsigned cp = 0;
        if (!Hex4(cp)) return false;
        if (cp >= 0xDC00 && cp <= 0xDFFF) return false;  // a low surrogate alone
        if (cp >= 0xD800 && cp <= 0xDBFF) {              // a high one needs its low one
            unsigned low = 0;
            if (!Word("\\u") || !Hex4(low) || low < 0xDC00 || low > 0xDFFF) return false;
            cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
        }
        AppendUtf8(cp);
        return true;
    }

    bool Hex4(unsigned& cp) {
        if (end_ - p_ < 4) return false;
        for (int i = 0; i < 4; ++i) {
            const char h = *p_++;
            unsigned v;
            if (h >= '0' && h <= '9') v = static_cast<unsigned>(h - '0');
            else if (h >= 'a' && h <= 'f') v = static_cast<unsigned>(h - 'a' + 10);
            else if (h >= 'A' && h <= 'F') v = static_cast<unsigned>(h - 'A' + 10);
            else return false;
            cp = cp << 4 | v;
        }
        return true;
    }

    void AppendUtf8(unsigned cp) {
        if (cp < 0x80) {
            buffer_ += static_cast<char>(cp);
        } else if (cp < 0x800) {
            buffer_ += static_cast<char>(0xC0 | cp >> 6);
            buffer_ += static_cast<char>(0x80 | (cp & 0x3F));
        } else if (cp < 0x10000) {
            buffer_ += static_cast<char>(0xE0 | cp >> 12);
            buffer_ += static_cast<char>(0x80 | (cp >> 6 & 0x3F));
            buffer_ += static_cast<char>(0x80 | (cp & 0x3F));
        } else {
            buffer_ += static_cast<char>(0xF0 | cp >> 18);
            buffer_ += static_cast<char>(0x80 | (cp >> 12 & 0x3F));
            buffer_ += static_cast<char>(0x80 | (cp >> 6 & 0x3F));
            buffer_ += static_cast<char>(0x80 | (cp & 0x3F));
        }
    }

    // -?(0|[1-9][0-9]*)(.[0-9]+)?([eE][+-]?[0-9]+)?: an integer without a
    // fraction or exponent (signed when negative), a double otherwise.
    bool Number() {
        const char* start = p_;
        const bool negative = At('-');
        if (negative) ++p_;
        if (At('0')) {
            ++p_;
        } else {
            if (!Digit()) return false;
            while (Digit()) ++p_;
        }
        bool real = false;
        if (At('.')) {
            real = true;
            ++p_;
            if (!Digit()) return false;
            while (Digit()) ++p_;
        }
        if (At('e') || At('E')) {
            real = true;
            ++p_;
            if (At('+') || At('-')) ++p_;
            if (!Digit()) return false;
            while (Digit()) ++p_;
        }
        if (!real) {
            // Beyond 64 bits the general parser reads a double: left to it.
            if (negative) {
                std::int64_t i = 0;
                const auto r = std::from_chars(start, p_, i);
                return r.ec == std::errc() && r.ptr == p_ && handler_.number_integer(i);
            }
            std::uint64_t u = 0;
            const auto r = std::from_chars(start, p_, u);
            return r.ec == std::errc() && r.ptr == p_ && handler_.number_unsigned(u);
        }
        double d = 0;
        const auto r = std::from_chars(start, p_, d);
        if (r.ec != std::errc() || r.ptr != p_ || !std::isfinite(d)) return false;
        buffer_.assign(start, static_cast<std::size_t>(p_ - start));
        return handler_.number_float(d, buffer_);
    }

    const char* p_;
    const char* end_;
    Handler& handler_;
    std::string buffer_;
    char stack_[kMaxJsonNesting];
    std::size_t depth_ = 0;
};

}  // namespace json_events_detail

// Feeds the events of `text` to the handler; false when the handler answered
// false or the text is not one this reader reads (see the top of the file).
template <class Handler>
bool ReadJsonEvents(std::string_view text, Handler& handler) {
    return json_events_detail::TReader<Handler>(text, handler).Run();
}

}  // namespace hlv
