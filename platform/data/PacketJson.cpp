#include "platform/data/PacketJson.h"

#include <cmath>
#include <limits>

#include "platform/data/Text.h"
#include "platform/data/Utf8.h"

namespace hlv {

using nlohmann::json;

namespace {

[[noreturn]] void Fail(const std::string& where, const std::string& what) { throw PacketError(where + ": " + what); }

const char* JsonKind(const json& j) {
    switch (j.type()) {
        case json::value_t::null: return "null";
        case json::value_t::boolean: return "a boolean";
        case json::value_t::string: return "a string";
        case json::value_t::number_integer:
        case json::value_t::number_unsigned:
        case json::value_t::number_float: return "a number";
        case json::value_t::object: return "an object";
        case json::value_t::array: return "an array";
        default: return "an unsupported value";
    }
}

const json& Member(const json& obj, const char* key, const std::string& where) {
    if (!obj.is_object()) Fail(where, std::string("expected an object, found ") + JsonKind(obj));
    const auto it = obj.find(key);
    if (it == obj.end()) Fail(where, std::string("missing key \"") + key + "\"");
    return *it;
}

const json& ArrayMember(const json& obj, const char* key, const std::string& where) {
    const json& a = Member(obj, key, where);
    if (!a.is_array()) Fail(where + "." + key, std::string("expected an array, found ") + JsonKind(a));
    return a;
}

PacketColumn ColumnFromJson(const json& j, const std::string& where) {
    PacketColumn c;
    const json& name = Member(j, "name", where);
    if (!name.is_string()) Fail(where + ".name", std::string("expected a string, found ") + JsonKind(name));
    c.name = name.get<std::string>();
    if (c.name.empty()) Fail(where + ".name", "empty column name");
    if (!IsValidUtf8(c.name)) Fail(where + ".name", "invalid UTF-8");
    const json& type = Member(j, "type", where);
    if (!type.is_string()) Fail(where + ".type", std::string("expected a string, found ") + JsonKind(type));
    try {
        c.type = FieldTypeFromName(type.get<std::string>());
    } catch (const std::invalid_argument& e) {
        Fail(where + " (" + c.name + ")", e.what());
    }
    const auto size = j.find("size");
    if (size != j.end() && !size->is_null()) {
        if (!size->is_number_integer() || size->get<std::int64_t>() < 0 ||
            size->get<std::int64_t>() > std::numeric_limits<std::int32_t>::max())
            Fail(where + " (" + c.name + ")", "size must be a non-negative integer");
        c.size = static_cast<int>(size->get<std::int64_t>());
    }
    if (c.type != TFieldType::ftString) c.size = 0;
    return c;
}

std::vector<PacketColumn> ColumnsFromJson(const json& j, const PacketLimits& limits) {
    const json& cols = ArrayMember(j, "columns", "packet");
    if (cols.size() > limits.maxColumns)
        Fail("packet.columns", std::to_string(cols.size()) + " columns exceed the limit of " +
                                   std::to_string(limits.maxColumns));
    std::vector<PacketColumn> out;
    out.reserve(cols.size());
    for (std::size_t i = 0; i < cols.size(); ++i) {
        PacketColumn c = ColumnFromJson(cols[i], "packet.columns[" + std::to_string(i) + "]");
        for (const PacketColumn& prev : out)
            if (SameText(prev.name, c.name)) Fail("packet.columns", "duplicate column " + c.name);
        out.push_back(std::move(c));
    }
    return out;
}

PacketRow RowFromJson(const json& j, const std::vector<PacketColumn>& cols, const std::string& where) {
    if (!j.is_array()) Fail(where, std::string("expected a row array, found ") + JsonKind(j));
    if (j.size() != cols.size())
        Fail(where, "row has " + std::to_string(j.size()) + " values for " + std::to_string(cols.size()) + " columns");
    PacketRow row;
    row.reserve(cols.size());
    for (std::size_t c = 0; c < cols.size(); ++c) {
        Value v = ValueFromJson(j[c], cols[c].type, where + ", column " + cols[c].name);
        if (cols[c].size > 0 && v.IsString() && Utf8Length(v.AsString()) > static_cast<std::size_t>(cols[c].size))
            Fail(where + ", column " + cols[c].name,
                 "text of " + std::to_string(Utf8Length(v.AsString())) + " characters exceeds the column size " +
                     std::to_string(cols[c].size));
        row.push_back(std::move(v));
    }
    return row;
}

std::vector<PacketRow> RowsFromJson(const json& rows, const std::vector<PacketColumn>& cols, const std::string& where) {
    std::vector<PacketRow> out;
    out.reserve(rows.size());
    for (std::size_t i = 0; i < rows.size(); ++i) out.push_back(RowFromJson(rows[i], cols, where + "[" + std::to_string(i) + "]"));
    return out;
}

void CheckRowCount(std::size_t n, const PacketLimits& limits) {
    if (n > limits.maxRows)
        Fail("packet", std::to_string(n) + " rows exceed the limit of " + std::to_string(limits.maxRows));
}

json ColumnsToJson(const std::vector<PacketColumn>& cols) {
    json out = json::array();
    for (const PacketColumn& c : cols) {
        if (!IsValidUtf8(c.name)) throw PacketError("column name is not valid UTF-8");
        json col = {{"name", c.name}, {"type", FieldTypeName(c.type)}};
        if (c.type == TFieldType::ftString) col["size"] = c.size;
        out.push_back(std::move(col));
    }
    return out;
}

json RowToJson(const PacketRow& row, std::size_t columns) {
    if (row.size() != columns)
        throw PacketError("row has " + std::to_string(row.size()) + " values for " + std::to_string(columns) + " columns");
    json out = json::array();
    for (const Value& v : row) out.push_back(ValueToJson(v));
    return out;
}

json RowsToJson(const std::vector<PacketRow>& rows, std::size_t columns) {
    json out = json::array();
    for (const PacketRow& r : rows) out.push_back(RowToJson(r, columns));
    return out;
}

}  // namespace

json ValueToJson(const Value& v) {
    if (v.IsNull()) return nullptr;
    if (v.IsString()) {
        if (!IsValidUtf8(v.AsString())) throw PacketError("text value is not valid UTF-8");
        return v.AsString();
    }
    if (v.IsDouble()) {
        // JSON has no NaN or infinity; sending null instead would change the data.
        if (!std::isfinite(v.AsDouble())) throw PacketError("a number that is not finite cannot be sent");
        return v.AsDouble();
    }
    if (v.IsDateTime()) return v.AsDateTime().ToIso();
    return v.AsInteger();
}

Value ValueFromJson(const json& j, TFieldType type, const std::string& where) {
    if (j.is_null()) return Null{};
    switch (type) {
        case TFieldType::ftString:
            if (!j.is_string()) Fail(where, std::string("expected a string, found ") + JsonKind(j));
            if (!IsValidUtf8(j.get_ref<const std::string&>())) Fail(where, "invalid UTF-8");
            return j.get<std::string>();
        case TFieldType::ftFloat: {
            if (!j.is_number()) Fail(where, std::string("expected a number, found ") + JsonKind(j));
            const double d = j.get<double>();
            if (!std::isfinite(d)) Fail(where, "number out of range");
            return d;
        }
        case TFieldType::ftDateTime:
            if (!j.is_string()) Fail(where, std::string("expected an ISO 8601 date, found ") + JsonKind(j));
            try {
                return TDateTime::FromIso(j.get<std::string>());
            } catch (const std::invalid_argument& e) {
                Fail(where, e.what());
            }
        case TFieldType::ftInteger: {
            if (j.is_number_integer()) {
                if (j.is_number_unsigned()) {
                    if (j.get<std::uint64_t>() > static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max()))
                        Fail(where, "integer out of the 32-bit range");
                    return static_cast<std::int32_t>(j.get<std::uint64_t>());
                }
                const std::int64_t i = j.get<std::int64_t>();
                if (i < std::numeric_limits<std::int32_t>::min() || i > std::numeric_limits<std::int32_t>::max())
                    Fail(where, "integer out of the 32-bit range");
                return static_cast<std::int32_t>(i);
            }
            if (j.is_number_float()) {
                // 3.0 is an integer written by a JSON library that only has doubles.
                const double d = j.get<double>();
                if (std::isfinite(d) && d == std::trunc(d) && d >= std::numeric_limits<std::int32_t>::min() &&
                    d <= std::numeric_limits<std::int32_t>::max())
                    return static_cast<std::int32_t>(d);
                Fail(where, "expected a 32-bit integer");
            }
            Fail(where, std::string("expected an integer, found ") + JsonKind(j));
        }
    }
    Fail(where, "unknown column type");
}

json DataPacketToJson(const DataPacket& p) {
    return {{"columns", ColumnsToJson(p.columns)}, {"rows", RowsToJson(p.rows, p.columns.size())}};
}

json ChangePacketToJson(const ChangePacket& p) {
    json modified = json::array();
    for (const ModifiedRow& m : p.modified)
        modified.push_back({{"old", RowToJson(m.oldValues, p.columns.size())},
                            {"new", RowToJson(m.newValues, p.columns.size())}});
    return {{"columns", ColumnsToJson(p.columns)},
            {"inserted", RowsToJson(p.inserted, p.columns.size())},
            {"deleted", RowsToJson(p.deleted, p.columns.size())},
            {"modified", std::move(modified)}};
}

DataPacket DataPacketFromJson(const json& j, const PacketLimits& limits) {
    if (!j.is_object()) Fail("packet", std::string("expected an object, found ") + JsonKind(j));
    DataPacket p;
    p.columns = ColumnsFromJson(j, limits);
    const json& rows = ArrayMember(j, "rows", "packet");
    CheckRowCount(rows.size(), limits);
    p.rows = RowsFromJson(rows, p.columns, "packet.rows");
    return p;
}

ChangePacket ChangePacketFromJson(const json& j, const PacketLimits& limits) {
    if (!j.is_object()) Fail("packet", std::string("expected an object, found ") + JsonKind(j));
    ChangePacket p;
    p.columns = ColumnsFromJson(j, limits);
    const json& inserted = ArrayMember(j, "inserted", "packet");
    const json& deleted = ArrayMember(j, "deleted", "packet");
    const json& modified = ArrayMember(j, "modified", "packet");
    CheckRowCount(inserted.size() + deleted.size() + modified.size(), limits);
    p.inserted = RowsFromJson(inserted, p.columns, "packet.inserted");
    p.deleted = RowsFromJson(deleted, p.columns, "packet.deleted");
    for (std::size_t i = 0; i < modified.size(); ++i) {
        const std::string where = "packet.modified[" + std::to_string(i) + "]";
        ModifiedRow m;
        m.oldValues = RowFromJson(Member(modified[i], "old", where), p.columns, where + ".old");
        m.newValues = RowFromJson(Member(modified[i], "new", where), p.columns, where + ".new");
        p.modified.push_back(std::move(m));
    }
    return p;
}

}  // namespace hlv
