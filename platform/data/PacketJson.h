#pragma once
// JSON (nlohmann) form of values and packets, for code that embeds packets in
// larger messages (the wire protocol, fixtures) without re-parsing text.

#include <nlohmann/json.hpp>

#include "platform/data/Packet.h"
#include "platform/data/Export.h"

namespace hlv {

// A value as JSON: null, string, number; a date-time as ISO 8601 text.
HLV_DATA_API nlohmann::json ValueToJson(const Value& v);
// Reads a JSON value as a value of the given column type; throws PacketError
// naming `where` when the JSON does not fit the type.
HLV_DATA_API Value ValueFromJson(const nlohmann::json& j, TFieldType type, const std::string& where);

HLV_DATA_API nlohmann::json DataPacketToJson(const DataPacket& p);
HLV_DATA_API nlohmann::json ChangePacketToJson(const ChangePacket& p);
HLV_DATA_API DataPacket DataPacketFromJson(const nlohmann::json& j, const PacketLimits& limits = {});
HLV_DATA_API ChangePacket ChangePacketFromJson(const nlohmann::json& j, const PacketLimits& limits = {});

}  // namespace hlv
