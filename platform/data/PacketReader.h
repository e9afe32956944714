#pragma once
// Reading a data packet straight from its JSON text into the packet's rows,
// one parser event at a time (nlohmann's SAX interface), without the JSON
// value tree that DataPacketFromJson reads: no node, no copy of every text,
// no tree to free afterwards.
//
// The reader takes a packet as the server writes one: "columns" before
// "rows", each key once, every value fitting its column. Anything else (a
// syntax error, a value of the wrong type, a key twice, "rows" first, a
// limit reached) makes an event answer false, the parse stops, and the
// caller decodes the same text the general way (over a value tree), which
// gives the packet or the exact error it always gave. So this reader never
// refuses a packet on its own, and what it accepts is what the general
// decoding gives for the same text.

#include <cstddef>
#include <cstdint>
#include <string>

#include <nlohmann/json.hpp>

#include "platform/data/Packet.h"
#include "platform/data/Export.h"

namespace hlv {

// A JSON scalar as a value of a column type, as ValueFromJson reads it; false
// when it does not fit the type (ValueFromJson then says why). `out` is
// unspecified after false.
HLV_DATA_API bool JsonIntegerToValue(std::int64_t i, TFieldType type, Value& out);
HLV_DATA_API bool JsonUnsignedToValue(std::uint64_t u, TFieldType type, Value& out);
HLV_DATA_API bool JsonFloatToValue(double d, TFieldType type, Value& out);
HLV_DATA_API bool JsonStringToValue(const std::string& s, TFieldType type, Value& out);

// Skipping one JSON value of any shape: Step with each event of it (+1 for an
// opening bracket, -1 for a closing one, 0 for a scalar; keys are not steps)
// until Step answers true, at the value's end.
class TSkippedValue {
public:
    bool Step(int nesting) {
        depth_ += nesting;
        return depth_ == 0;
    }

private:
    int depth_ = 0;
};

class HLV_DATA_API TDataPacketReader {
public:
    using json = nlohmann::json;

    // The limits of the general decoding (rows, columns, nesting); reaching
    // one stops the reader, and the general decoding says which it was.
    explicit TDataPacketReader(const PacketLimits& limits = {});

    // The events of the packet's text, from its opening brace (the
    // nlohmann::json_sax interface). false: stop, decode the general way.
    bool null();
    bool boolean(bool) { return false; }
    bool number_integer(json::number_integer_t i);
    bool number_unsigned(json::number_unsigned_t u);
    bool number_float(json::number_float_t d, const json::string_t&);
    bool string(json::string_t& s);
    bool binary(json::binary_t&) { return false; }
    bool start_object(std::size_t);
    bool key(json::string_t& k);
    bool end_object();
    bool start_array(std::size_t);
    bool end_array();
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) { return false; }

    // The packet's object has closed and everything in it was taken.
    bool Done() const { return at_ == At::Done; }
    // The packet read; only once Done().
    DataPacket Take() { return std::move(packet_); }

private:
    enum class At : unsigned char {
        Packet,      // the packet's object comes next
        PacketKey,   // a key of the packet or its end
        Columns,     // the columns' array comes next
        Column,      // a column's object or the end of the columns
        ColumnKey,   // a key of a column or its end
        ColumnName,  // the value of that key
        ColumnType,
        ColumnSize,
        Rows,        // the rows' array comes next
        Row,         // a row's array or the end of the rows
        RowValue,    // a value of the row or its end
        Skip,        // inside a value the packet ignores
        Done,
    };

    // A scalar event: where it goes, or false.
    template <class Convert>
    bool Scalar(Convert&& convert);
    bool Skip(int nesting);
    bool EndColumn();
    // The value's place in the current row, or null when the row is full.
    Value* NextValue();

    PacketLimits limits_;
    DataPacket packet_;
    At at_ = At::Packet;
    At resume_ = At::Packet;  // where a skipped value ends
    TSkippedValue skip_;
    std::size_t depth_ = 0;
    bool haveColumns_ = false, haveRows_ = false;
    // The column being read and which of its keys were seen.
    PacketColumn column_;
    bool haveName_ = false, haveType_ = false, haveSize_ = false;
};

}  // namespace hlv
