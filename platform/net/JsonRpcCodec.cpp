#include "platform/net/JsonRpcCodec.h"

#include <charconv>

#include "platform/data/PacketJson.h"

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

std::size_t ParseIndex(const std::string& key, std::size_t count) {
    std::size_t idx = 0;
    auto [end, ec] = std::from_chars(key.data(), key.data() + key.size(), idx);
    if (key.empty() || ec != std::errc() || end != key.data() + key.size())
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

}  // namespace hlv
