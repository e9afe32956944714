#include "server/rpc/AnswerWriter.h"

#include <charconv>

#include "platform/data/JsonText.h"
#include "platform/data/PacketJson.h"
#include "platform/data/Utf8.h"

namespace hlv::server::rpc {

namespace {

using nlohmann::json;

template <class Int>
void AppendInt(std::string& out, Int v) {
    char buf[24];
    auto end = std::to_chars(buf, buf + sizeof buf, v).ptr;
    out.append(buf, static_cast<std::size_t>(end - buf));
}

void AppendDigits(std::string& out, int v, int width) {
    char buf[4];
    for (int i = width - 1; i >= 0; --i, v /= 10) buf[i] = static_cast<char>('0' + v % 10);
    out.append(buf, static_cast<std::size_t>(width));
}

// TDateTime::ToIso without its temporaries: "YYYY-MM-DD", "THH:MM:SS" after
// it unless the time is midnight.
void AppendIso(std::string& out, const TDateTime& t) {
    const int year = t.Year();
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

// As AppendJsonValue, with dates written without the temporaries of ToIso
// (a months answer has one in every row).
bool AppendValue(std::string& out, const Value& v) {
    if (!v.IsDateTime()) return AppendJsonValue(out, v);
    AppendIso(out, v.AsDateTime());
    return true;
}

bool AppendPacket(std::string& out, const DataPacket& p) {
    out += "{\"columns\":[";
    for (std::size_t i = 0; i < p.columns.size(); ++i) {
        const PacketColumn& c = p.columns[i];
        if (!IsValidUtf8(c.name)) return false;
        if (i > 0) out += ',';
        out += "{\"name\":";
        AppendJsonString(out, c.name);
        if (c.type == TFieldType::ftString) {
            out += ",\"size\":";
            AppendInt(out, c.size);
        }
        out += ",\"type\":";
        AppendJsonString(out, FieldTypeName(c.type));
        out += '}';
    }
    out += "],\"rows\":[";
    for (std::size_t r = 0; r < p.rows.size(); ++r) {
        const PacketRow& row = p.rows[r];
        if (row.size() != p.columns.size()) return false;
        if (r > 0) out += ',';
        out += '[';
        for (std::size_t i = 0; i < row.size(); ++i) {
            if (i > 0) out += ',';
            if (!AppendValue(out, row[i])) return false;
        }
        out += ']';
    }
    out += "]}";
    return true;
}

}  // namespace

std::string DumpJson(const json& j) { return j.dump(-1, ' ', false, json::error_handler_t::replace); }

bool AppendResult(std::string& out, const MethodResult& r) {
    const std::size_t start = out.size();
    out += '{';
    if (!r.byRef.empty()) {
        // A few values at most: the tree costs nothing here, and keeps the
        // order of its keys ("10" before "2").
        json byRef = json::object();
        try {
            for (const auto& [index, value] : r.byRef) byRef[std::to_string(index)] = ValueToJson(value);
        } catch (const PacketError&) {
            out.resize(start);
            return false;
        }
        out += "\"byRef\":";
        out += DumpJson(byRef);
        out += ',';
    }
    out += "\"data\":";
    if (!r.data) {
        out += "null";
    } else if (!AppendPacket(out, *r.data)) {
        out.resize(start);
        return false;
    }
    out += ",\"ok\":true}";
    return true;
}

json ResultTree(const MethodResult& r) {
    json out = {{"ok", true}, {"data", r.data ? DataPacketToJson(*r.data) : json(nullptr)}};
    if (!r.byRef.empty()) {
        json byRef = json::object();
        for (const auto& [index, value] : r.byRef) byRef[std::to_string(index)] = ValueToJson(value);
        out["byRef"] = std::move(byRef);
    }
    return out;
}

}  // namespace hlv::server::rpc
