#include "platform/net/JsonRpcCodec.h"

#include <charconv>
#include <limits>

#include "platform/data/JsonEvents.h"
#include "platform/data/JsonText.h"
#include "platform/data/PacketJson.h"
#include "platform/data/PacketReader.h"
#include "platform/data/Utf8.h"

namespace hlv {

using nlohmann::json;

json EncodeParams(const std::vector<TParam>& args) {
    json params = json::array();
    for (std::size_t i = 0; i < args.size(); ++i) {
        const TParam& a = args[i];
        try {
            params.push_back(a.IsDelta() ? ChangePacketToJson(a.Delta()) : ValueToJson(a.Current()));
        } catch (const PacketError& e) {
            throw TProtocolError("o argumento " + std::to_string(i + 1) + " não pode ser enviado (" + e.what() + ")");
        }
    }
    return params;
}

std::string EncodeRequest(std::int64_t id, const std::string& method, const json& params) {
    json req = {{"jsonrpc", "2.0"}, {"id", id}, {"method", method}, {"params", params}};
    try {
        return req.dump();
    } catch (const json::type_error&) {
        // The wire is UTF-8: a broken text is refused before anything is sent.
        // Only now, on the failure path, find which part it was.
        if (params.is_array())
            for (std::size_t i = 0; i < params.size(); ++i) try {
                    (void)params[i].dump();
                } catch (const json::type_error&) {
                    throw TProtocolError("o argumento " + std::to_string(i + 1) + " contém texto que não é UTF-8 válido");
                }
        throw TProtocolError("o nome do método não é UTF-8 válido");
    }
}

std::string EncodeParamsText(const std::vector<TParam>& args) {
    std::string out = "[";
    for (std::size_t i = 0; i < args.size(); ++i) {
        const TParam& a = args[i];
        if (i > 0) out += ',';
        try {
            if (a.IsDelta()) {
                out += ChangePacketToJson(a.Delta()).dump();
            } else if (const Value v = a.Current(); !AppendJsonValue(out, v)) {
                (void)ValueToJson(v);  // throws the PacketError that says why
                throw PacketError("value that JSON cannot carry");
            }
        } catch (const PacketError& e) {
            throw TProtocolError("o argumento " + std::to_string(i + 1) + " não pode ser enviado (" + e.what() + ")");
        }
    }
    out += ']';
    return out;
}

std::string EncodeRequestText(std::int64_t id, const std::string& method, const std::string& paramsText) {
    // The wire is UTF-8: a broken name is refused before anything is sent.
    if (!IsValidUtf8(method)) throw TProtocolError("o nome do método não é UTF-8 válido");
    std::string line;
    line.reserve(48 + method.size() + paramsText.size());
    line += "{\"id\":";
    char digits[24];
    const auto r = std::to_chars(digits, digits + sizeof digits, id);
    line.append(digits, static_cast<std::size_t>(r.ptr - digits));
    line += ",\"jsonrpc\":\"2.0\",\"method\":";
    AppendJsonString(line, method);
    line += ",\"params\":";
    line += paramsText;
    line += '}';
    return line;
}

std::optional<TRpcResponse> DecodeResponse(const std::string& line) {
    json j;
    try {
        j = json::parse(line);
    } catch (const json::exception&) {
        // Not only syntax: a number out of range (1e400) fails the parse too.
        throw TProtocolError("a resposta não é JSON válido");
    }
    if (!j.is_object()) throw TProtocolError("a resposta não é um objeto JSON-RPC");
    const bool hasResult = j.contains("result");
    const bool hasError = j.contains("error");
    if (!hasResult && !hasError) {
        if (j.contains("method")) return std::nullopt;  // the server's own notification or request
        throw TProtocolError("a resposta não tem \"result\" nem \"error\"");
    }
    TRpcResponse r;
    if (auto it = j.find("id"); it != j.end() && !it->is_null()) {
        if (!it->is_number_integer()) throw TProtocolError("o \"id\" da resposta não é um inteiro");
        r.id = it->get<std::int64_t>();
    }
    if (hasError) {
        const json& e = j["error"];
        if (!e.is_object() || !e.contains("code") || !e["code"].is_number_integer())
            throw TProtocolError("o \"error\" da resposta não tem um \"code\" inteiro");
        r.isError = true;
        r.errorCode = e["code"].get<int>();
        if (auto m = e.find("message"); m != e.end() && m->is_string()) r.errorMessage = m->get<std::string>();
        if (auto d = e.find("data"); d != e.end() && !d->is_null())
            r.errorData = d->is_string() ? d->get<std::string>()
                                         : d->dump(-1, ' ', false, json::error_handler_t::replace);
        return r;
    }
    r.result = std::move(j["result"]);
    return r;
}

std::vector<std::string> DecodeModuleList(const json& result) {
    if (!result.is_array()) throw TProtocolError("a lista de módulos não é um array");
    std::vector<std::string> out;
    for (const json& m : result) {
        if (!m.is_string()) throw TProtocolError("a lista de módulos contém um item que não é texto");
        out.push_back(m.get<std::string>());
    }
    return out;
}

namespace {

TFieldType TypeOf(const Value& v) {
    if (v.IsDateTime()) return TFieldType::ftDateTime;
    if (v.IsInteger()) return TFieldType::ftInteger;
    if (v.IsDouble()) return TFieldType::ftFloat;
    return TFieldType::ftString;
}

// A by-reference value for an argument that held null: the JSON decides.
Value FromJsonAlone(const json& j, const std::string& where) {
    if (j.is_null()) return Value();
    if (j.is_string()) return Value(j.get<std::string>());
    if (j.is_number_integer()) {
        auto n = j.get<std::int64_t>();
        if (n >= INT32_MIN && n <= INT32_MAX) return Value(static_cast<std::int32_t>(n));
        return Value(static_cast<double>(n));
    }
    if (j.is_number()) return Value(j.get<double>());
    throw TProtocolError(where + " não é um valor simples");
}

// The argument index a byRef key names; false for a key that is not an index.
bool KeyIndex(const std::string& key, std::size_t& idx) {
    auto [end, ec] = std::from_chars(key.data(), key.data() + key.size(), idx);
    return !key.empty() && ec == std::errc() && end == key.data() + key.size();
}

std::size_t ParseIndex(const std::string& key, std::size_t count) {
    std::size_t idx = 0;
    if (!KeyIndex(key, idx))
        throw TProtocolError("\"byRef\" tem uma chave que não é um índice: \"" + key + "\"");
    if (idx >= count)
        throw TProtocolError("\"byRef\" indica o argumento " + key + ", mas a chamada tem " + std::to_string(count) +
                             " argumento(s)");
    return idx;
}

}  // namespace

TServerReply DecodeModuleResult(const json& result, const std::vector<TParam>& args, const PacketLimits& limits) {
    if (!result.is_object()) throw TProtocolError("o resultado não é um objeto");
    auto ok = result.find("ok");
    if (ok == result.end() || !ok->is_boolean()) throw TProtocolError("o resultado não tem \"ok\" booleano");

    TServerReply reply;
    reply.ok = ok->get<bool>();
    if (!reply.ok) {
        if (auto m = result.find("message"); m != result.end() && !m->is_null()) {
            if (!m->is_string()) throw TProtocolError("a \"message\" da recusa não é texto");
            reply.message = m->get<std::string>();
        }
        return reply;
    }
    if (auto d = result.find("data"); d != result.end() && !d->is_null()) {
        try {
            reply.data = DataPacketFromJson(*d, limits);
        } catch (const std::exception& e) {
            throw TProtocolError(std::string("pacote de dados inválido: ") + e.what());
        }
    }
    if (auto b = result.find("byRef"); b != result.end() && !b->is_null()) {
        if (!b->is_object()) throw TProtocolError("\"byRef\" não é um objeto");
        for (auto it = b->begin(); it != b->end(); ++it) {
            std::size_t idx = ParseIndex(it.key(), args.size());
            const TParam& a = args[idx];
            if (!a.IsRef()) continue;
            const std::string where = "byRef[" + it.key() + "]";
            Value current = a.Current();
            try {
                reply.byRef[idx] = current.IsNull() ? FromJsonAlone(it.value(), where)
                                                    : ValueFromJson(it.value(), TypeOf(current), where);
            } catch (const TProtocolError&) {
                throw;
            } catch (const std::exception& e) {
                std::string detail = e.what();
                throw TProtocolError(detail.find(where) == std::string::npos ? where + ": " + detail : detail);
            }
        }
    }
    return reply;
}

namespace {

// The reading of ReadModuleResponse: the JSON-RPC envelope and the module
// result, event by event, the data packet handed to a TDataPacketReader.
// Every event answers false for what DecodeResponse and DecodeModuleResult
// would read otherwise or refuse.
class TModuleAnswerReader {
public:
    TModuleAnswerReader(const std::vector<TParam>& args, const PacketLimits& limits)
        : args_(args), limits_(limits), refSeen_(args.size(), false) {}

    bool null() {
        switch (at_) {
            case At::Packet: return Forward([](TDataPacketReader& p) { return p.null(); });
            case At::Skip: return Skip(0);
            case At::Data:
            case At::Message:
            case At::ByRef: at_ = At::ResultKey; return true;  // null: none
            case At::ByRefValue: return RefValue([](TFieldType, Value&) { return true; }, [](Value&) { return true; });
            default: return false;
        }
    }
    bool boolean(bool b) {
        switch (at_) {
            case At::Packet: return Forward([b](TDataPacketReader& p) { return p.boolean(b); });
            case At::Skip: return Skip(0);
            case At::Ok: ok_ = b; at_ = At::ResultKey; return true;
            default: return false;
        }
    }
    bool number_integer(json::number_integer_t i) {
        switch (at_) {
            case At::Packet: return Forward([i](TDataPacketReader& p) { return p.number_integer(i); });
            case At::Skip: return Skip(0);
            case At::Id: id_ = i; at_ = At::TopKey; return true;
            case At::ByRefValue:
                return RefValue([i](TFieldType t, Value& v) { return JsonIntegerToValue(i, t, v); },
                                [i](Value& v) {
                                    if (i >= INT32_MIN && i <= INT32_MAX) v = static_cast<std::int32_t>(i);
                                    else v = static_cast<double>(i);
                                    return true;
                                });
            default: return false;
        }
    }
    bool number_unsigned(json::number_unsigned_t u) {
        constexpr auto kMax = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
        switch (at_) {
            case At::Packet: return Forward([u](TDataPacketReader& p) { return p.number_unsigned(u); });
            case At::Skip: return Skip(0);
            case At::Id:
                if (u > kMax) return false;
                id_ = static_cast<std::int64_t>(u);
                at_ = At::TopKey;
                return true;
            case At::ByRefValue:
                return RefValue([u](TFieldType t, Value& v) { return JsonUnsignedToValue(u, t, v); },
                                [u](Value& v) {
                                    if (u > kMax) return false;
                                    if (u <= INT32_MAX) v = static_cast<std::int32_t>(u);
                                    else v = static_cast<double>(u);
                                    return true;
                                });
            default: return false;
        }
    }
    bool number_float(json::number_float_t d, const json::string_t& text) {
        switch (at_) {
            case At::Packet: return Forward([d, &text](TDataPacketReader& p) { return p.number_float(d, text); });
            case At::Skip: return Skip(0);
            case At::ByRefValue:
                return RefValue([d](TFieldType t, Value& v) { return JsonFloatToValue(d, t, v); },
                                [d](Value& v) {
                                    v = d;
                                    return true;
                                });
            default: return false;
        }
    }
    bool string(json::string_t& s) {
        switch (at_) {
            case At::Packet: return Forward([&s](TDataPacketReader& p) { return p.string(s); });
            case At::Skip: return Skip(0);
            case At::Message: message_ = s; at_ = At::ResultKey; return true;
            case At::ByRefValue:
                return RefValue([&s](TFieldType t, Value& v) { return JsonStringToValue(s, t, v); },
                                [&s](Value& v) {
                                    v = s;
                                    return true;
                                });
            default: return false;
        }
    }
    bool binary(json::binary_t&) { return false; }
    bool start_object(std::size_t n) {
        switch (at_) {
            case At::Packet: return Forward([n](TDataPacketReader& p) { return p.start_object(n); });
            case At::Skip: return Skip(1);
            case At::Top: at_ = At::TopKey; return true;
            case At::Result: at_ = At::ResultKey; return true;
            case At::ByRef: at_ = At::ByRefKey; return true;
            case At::Data:
                packet_.emplace(limits_);
                at_ = At::Packet;
                return Forward([n](TDataPacketReader& p) { return p.start_object(n); });
            default: return false;
        }
    }
    bool key(json::string_t& k) {
        switch (at_) {
            case At::Packet: return Forward([&k](TDataPacketReader& p) { return p.key(k); });
            case At::Skip: return true;
            case At::TopKey:
                if (k == "id") return Once(haveId_, At::Id);
                if (k == "result") return Once(haveResult_, At::Result);
                if (k == "error") return false;  // an error answer: the general reading
                return StartSkip();
            case At::ResultKey:
                if (k == "ok") return Once(haveOk_, At::Ok);
                if (k == "data") return Once(haveData_, At::Data);
                if (k == "message") return Once(haveMessage_, At::Message);
                if (k == "byRef") return Once(haveByRef_, At::ByRef);
                return StartSkip();
            case At::ByRefKey: {
                std::size_t idx = 0;
                if (!KeyIndex(k, idx) || idx >= args_.size() || refSeen_[idx]) return false;
                refSeen_[idx] = true;
                if (!args_[idx].IsRef()) return StartSkip();  // not by reference: dropped
                ref_ = idx;
                at_ = At::ByRefValue;
                return true;
            }
            default: return false;
        }
    }
    bool end_object() {
        switch (at_) {
            case At::Packet: return Forward([](TDataPacketReader& p) { return p.end_object(); });
            case At::Skip: return Skip(-1);
            case At::TopKey:
                if (!haveId_ || !haveResult_) return false;
                at_ = At::Done;
                return true;
            case At::ResultKey:
                if (!haveOk_) return false;
                at_ = At::TopKey;
                return true;
            case At::ByRefKey: at_ = At::ResultKey; return true;
            default: return false;
        }
    }
    bool start_array(std::size_t n) {
        if (at_ == At::Packet) return Forward([n](TDataPacketReader& p) { return p.start_array(n); });
        return at_ == At::Skip && Skip(1);
    }
    bool end_array() {
        if (at_ == At::Packet) return Forward([](TDataPacketReader& p) { return p.end_array(); });
        return at_ == At::Skip && Skip(-1);
    }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) { return false; }

    // The line was read whole: the answer, as DecodeModuleResult gives it.
    std::optional<TModuleResponse> Response() {
        if (at_ != At::Done) return std::nullopt;
        TModuleResponse r;
        r.id = id_;
        r.reply.ok = ok_;
        if (ok_) {
            r.reply.data = std::move(data_);
            r.reply.byRef = std::move(byRef_);
        } else {
            r.reply.message = std::move(message_);
        }
        return r;
    }

private:
    enum class At : unsigned char {
        Top, TopKey, Id, Result,                             // the envelope
        ResultKey, Ok, Data, Message, ByRef, ByRefKey, ByRefValue,  // the module result
        Packet,                                              // inside the data packet
        Skip,                                                // inside a value nobody reads
        Done,
    };

    template <class Event>
    bool Forward(Event&& event) {
        if (!event(*packet_)) return false;
        if (packet_->Done()) {
            data_ = packet_->Take();
            packet_.reset();
            at_ = At::ResultKey;
        }
        return true;
    }
    bool Once(bool& seen, At next) {
        if (seen) return false;
        seen = true;
        at_ = next;
        return true;
    }
    bool StartSkip() {
        skip_ = TSkippedValue{};
        resume_ = at_;
        at_ = At::Skip;
        return true;
    }
    bool Skip(int nesting) {
        if (skip_.Step(nesting)) at_ = resume_;
        return true;
    }
    // A by-reference value: read with the type of the argument's current
    // value, or as the JSON's own type when that value is null.
    template <class Typed, class Alone>
    bool RefValue(Typed&& typed, Alone&& alone) {
        const Value current = args_[ref_].Current();
        Value v;
        if (!(current.IsNull() ? alone(v) : typed(TypeOf(current), v))) return false;
        byRef_[ref_] = std::move(v);
        at_ = At::ByRefKey;
        return true;
    }

    const std::vector<TParam>& args_;
    PacketLimits limits_;
    At at_ = At::Top;
    At resume_ = At::Top;
    TSkippedValue skip_;
    bool haveId_ = false, haveResult_ = false;
    bool haveOk_ = false, haveData_ = false, haveMessage_ = false, haveByRef_ = false;
    std::int64_t id_ = 0;
    bool ok_ = false;
    std::string message_;
    std::optional<TDataPacketReader> packet_;
    std::optional<DataPacket> data_;
    std::map<std::size_t, Value> byRef_;
    std::vector<bool> refSeen_;
    std::size_t ref_ = 0;
};

}  // namespace

std::optional<TModuleResponse> ReadModuleResponse(const std::string& line, const std::vector<TParam>& args,
                                                  const PacketLimits& limits) {
    TModuleAnswerReader reader(args, limits);
    if (!ReadJsonEvents(line, reader)) return std::nullopt;
    return reader.Response();
}

}  // namespace hlv
