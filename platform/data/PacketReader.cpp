#include "platform/data/PacketReader.h"

#include <cmath>
#include <limits>
#include <stdexcept>

#include "platform/data/Text.h"
#include "platform/data/Utf8.h"

namespace hlv {

namespace {

constexpr std::int64_t kInt32Min = std::numeric_limits<std::int32_t>::min();
constexpr std::int64_t kInt32Max = std::numeric_limits<std::int32_t>::max();

bool TypeFromName(const std::string& name, TFieldType& type) {
    for (TFieldType t : {TFieldType::ftString, TFieldType::ftFloat, TFieldType::ftDateTime, TFieldType::ftInteger})
        if (name == FieldTypeName(t)) {
            type = t;
            return true;
        }
    return false;
}

}  // namespace

bool JsonIntegerToValue(std::int64_t i, TFieldType type, Value& out) {
    if (type == TFieldType::ftFloat) {
        out = static_cast<double>(i);
        return true;
    }
    if (type != TFieldType::ftInteger || i < kInt32Min || i > kInt32Max) return false;
    out = static_cast<std::int32_t>(i);
    return true;
}

bool JsonUnsignedToValue(std::uint64_t u, TFieldType type, Value& out) {
    if (type == TFieldType::ftFloat) {
        out = static_cast<double>(u);
        return true;
    }
    if (type != TFieldType::ftInteger || u > static_cast<std::uint64_t>(kInt32Max)) return false;
    out = static_cast<std::int32_t>(u);
    return true;
}

bool JsonFloatToValue(double d, TFieldType type, Value& out) {
    if (!std::isfinite(d)) return false;
    if (type == TFieldType::ftFloat) {
        out = d;
        return true;
    }
    // 3.0 is an integer written by a JSON library that only has doubles.
    if (type != TFieldType::ftInteger || d != std::trunc(d) || d < static_cast<double>(kInt32Min) ||
        d > static_cast<double>(kInt32Max))
        return false;
    out = static_cast<std::int32_t>(d);
    return true;
}

bool JsonStringToValue(const std::string& s, TFieldType type, Value& out) {
    if (type == TFieldType::ftString) {
        if (!IsValidUtf8(s)) return false;
        out = s;
        return true;
    }
    if (type != TFieldType::ftDateTime) return false;
    try {
        out = TDateTime::FromIso(s);
    } catch (const std::invalid_argument&) {
        return false;
    }
    return true;
}

TDataPacketReader::TDataPacketReader(const PacketLimits& limits) : limits_(limits) {}

bool TDataPacketReader::Skip(int nesting) {
    if (skip_.Step(nesting)) at_ = resume_;
    return true;
}

Value* TDataPacketReader::NextValue() {
    PacketRow& row = packet_.rows.back();
    return row.size() < packet_.columns.size() ? &row.emplace_back() : nullptr;
}

template <class Convert>
bool TDataPacketReader::Scalar(Convert&& convert) {
    if (at_ == At::Skip) return Skip(0);
    if (at_ != At::RowValue) return false;
    const std::size_t c = packet_.rows.back().size();
    Value* v = NextValue();
    return v && convert(packet_.columns[c], *v);
}

bool TDataPacketReader::null() {
    if (at_ == At::ColumnSize) {  // a null size is no size
        at_ = At::ColumnKey;
        return true;
    }
    return Scalar([](const PacketColumn&, Value&) { return true; });  // the new value is null already
}

bool TDataPacketReader::number_integer(json::number_integer_t i) {
    if (at_ == At::ColumnSize) {
        if (i < 0 || i > kInt32Max) return false;
        column_.size = static_cast<int>(i);
        at_ = At::ColumnKey;
        return true;
    }
    return Scalar([i](const PacketColumn& c, Value& v) { return JsonIntegerToValue(i, c.type, v); });
}

bool TDataPacketReader::number_unsigned(json::number_unsigned_t u) {
    if (at_ == At::ColumnSize) {
        if (u > static_cast<std::uint64_t>(kInt32Max)) return false;
        column_.size = static_cast<int>(u);
        at_ = At::ColumnKey;
        return true;
    }
    return Scalar([u](const PacketColumn& c, Value& v) { return JsonUnsignedToValue(u, c.type, v); });
}

bool TDataPacketReader::number_float(json::number_float_t d, const json::string_t&) {
    return Scalar([d](const PacketColumn& c, Value& v) { return JsonFloatToValue(d, c.type, v); });
}

bool TDataPacketReader::string(json::string_t& s) {
    switch (at_) {
        case At::ColumnName:
            if (s.empty() || !IsValidUtf8(s)) return false;
            column_.name = s;
            at_ = At::ColumnKey;
            return true;
        case At::ColumnType:
            if (!TypeFromName(s, column_.type)) return false;
            at_ = At::ColumnKey;
            return true;
        default:
            return Scalar([&s](const PacketColumn& c, Value& v) {
                return JsonStringToValue(s, c.type, v) &&
                       (c.size <= 0 || !v.IsString() || Utf8Length(s) <= static_cast<std::size_t>(c.size));
            });
    }
}

bool TDataPacketReader::start_object(std::size_t) {
    if (++depth_ > limits_.maxDepth) return false;
    switch (at_) {
        case At::Skip: return Skip(1);
        case At::Packet: at_ = At::PacketKey; return true;
        case At::Column:
            if (packet_.columns.size() >= limits_.maxColumns) return false;
            column_ = PacketColumn{};
            haveName_ = haveType_ = haveSize_ = false;
            at_ = At::ColumnKey;
            return true;
        default: return false;
    }
}

bool TDataPacketReader::key(json::string_t& k) {
    const auto once = [this](bool& seen, At next) {
        if (seen) return false;
        seen = true;
        at_ = next;
        return true;
    };
    const auto skip = [this] {
        skip_ = TSkippedValue{};
        resume_ = at_;
        at_ = At::Skip;
        return true;
    };
    switch (at_) {
        case At::Skip: return true;
        case At::PacketKey:
            if (k == "columns") return once(haveColumns_, At::Columns);
            if (k == "rows") return haveColumns_ && once(haveRows_, At::Rows);
            return skip();
        case At::ColumnKey:
            if (k == "name") return once(haveName_, At::ColumnName);
            if (k == "type") return once(haveType_, At::ColumnType);
            if (k == "size") return once(haveSize_, At::ColumnSize);
            return skip();
        default: return false;
    }
}

bool TDataPacketReader::EndColumn() {
    if (!haveName_ || !haveType_) return false;
    if (column_.type != TFieldType::ftString) column_.size = 0;
    for (const PacketColumn& prev : packet_.columns)
        if (SameText(prev.name, column_.name)) return false;
    packet_.columns.push_back(std::move(column_));
    at_ = At::Column;
    return true;
}

bool TDataPacketReader::end_object() {
    --depth_;
    switch (at_) {
        case At::Skip: return Skip(-1);
        case At::ColumnKey: return EndColumn();
        case At::PacketKey:
            if (!haveColumns_ || !haveRows_) return false;
            at_ = At::Done;
            return true;
        default: return false;
    }
}

bool TDataPacketReader::start_array(std::size_t) {
    if (++depth_ > limits_.maxDepth) return false;
    switch (at_) {
        case At::Skip: return Skip(1);
        case At::Columns: at_ = At::Column; return true;
        case At::Rows: at_ = At::Row; return true;
        case At::Row:
            if (packet_.rows.size() >= limits_.maxRows) return false;
            packet_.rows.emplace_back().reserve(packet_.columns.size());
            at_ = At::RowValue;
            return true;
        default: return false;
    }
}

bool TDataPacketReader::end_array() {
    --depth_;
    switch (at_) {
        case At::Skip: return Skip(-1);
        case At::Column:  // the end of the columns
        case At::Row:     // the end of the rows
            at_ = At::PacketKey;
            return true;
        case At::RowValue:
            if (packet_.rows.back().size() != packet_.columns.size()) return false;
            at_ = At::Row;
            return true;
        default: return false;
    }
}

}  // namespace hlv
