#pragma once
// Data packets (a whole list: typed columns and rows) and change packets
// (the rows a client inserted, deleted and modified), and their JSON form.
// The format is documented in docs/packets.md.

#include <cstddef>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/data/Value.h"
#include "platform/data/Export.h"

namespace hlv {

struct HLV_DATA_API PacketColumn {
    std::string name;
    TFieldType type = TFieldType::ftString;
    int size = 0;  // maximum characters of a text column; 0 for the others

    friend bool operator==(const PacketColumn&, const PacketColumn&) = default;
};

using PacketRow = std::vector<Value>;

struct HLV_DATA_API DataPacket {
    std::vector<PacketColumn> columns;
    std::vector<PacketRow> rows;

    // Index of the column of that name (case-insensitive), or -1.
    int ColumnIndex(const std::string& name) const;
    friend bool operator==(const DataPacket&, const DataPacket&) = default;
};

struct HLV_DATA_API ModifiedRow {
    PacketRow oldValues;  // the row as it was loaded
    PacketRow newValues;  // the row as it is now

    friend bool operator==(const ModifiedRow&, const ModifiedRow&) = default;
};

struct HLV_DATA_API ChangePacket {
    std::vector<PacketColumn> columns;
    std::vector<PacketRow> inserted;  // new values
    std::vector<PacketRow> deleted;   // original values
    std::vector<ModifiedRow> modified;

    int ColumnIndex(const std::string& name) const;
    bool Empty() const { return inserted.empty() && deleted.empty() && modified.empty(); }
    friend bool operator==(const ChangePacket&, const ChangePacket&) = default;
};

// Raised for any malformed packet; the message says what and where.
class HLV_DATA_API PacketError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct HLV_DATA_API PacketLimits {
    std::size_t maxBytes = 64u * 1024u * 1024u;
    std::size_t maxDepth = 32;
    std::size_t maxRows = 5'000'000;
    std::size_t maxColumns = 1024;
};

HLV_DATA_API std::string EncodeDataPacket(const DataPacket& p);
HLV_DATA_API std::string EncodeChangePacket(const ChangePacket& p);
// Reads the text straight into the packet (PacketReader.h); a text that
// reader does not take is decoded by DecodeDataPacketViaTree, which gives the
// packet or the error.
HLV_DATA_API DataPacket DecodeDataPacket(const std::string& json, const PacketLimits& limits = {});
// The same decoding over a parsed JSON value tree (DataPacketFromJson).
HLV_DATA_API DataPacket DecodeDataPacketViaTree(const std::string& json, const PacketLimits& limits = {});
HLV_DATA_API ChangePacket DecodeChangePacket(const std::string& json, const PacketLimits& limits = {});

}  // namespace hlv
