#include "platform/data/Packet.h"

#include "platform/data/JsonEvents.h"
#include "platform/data/PacketJson.h"
#include "platform/data/PacketReader.h"
#include "platform/data/Text.h"

namespace hlv {

namespace {

int FindColumn(const std::vector<PacketColumn>& cols, const std::string& name) {
    for (std::size_t i = 0; i < cols.size(); ++i)
        if (SameText(cols[i].name, name)) return static_cast<int>(i);
    return -1;
}

// Checks size and nesting of the raw text before the parser sees it, so a
// hostile input (a huge blob, 100000 open brackets) is refused cheaply and
// never reaches code whose depth grows with the input's.
void PreScan(const std::string& text, const PacketLimits& limits) {
    if (text.size() > limits.maxBytes)
        throw PacketError("packet of " + std::to_string(text.size()) + " bytes exceeds the limit of " +
                          std::to_string(limits.maxBytes));
    std::size_t depth = 0;
    bool inString = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (inString) {
            if (c == '\\') ++i;
            else if (c == '"') inString = false;
            continue;
        }
        if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            if (++depth > limits.maxDepth)
                throw PacketError("packet nested deeper than " + std::to_string(limits.maxDepth) + " levels (at byte " +
                                  std::to_string(i) + ")");
        } else if ((c == ']' || c == '}') && depth > 0) {
            --depth;
        }
    }
}

nlohmann::json Parse(const std::string& text, const PacketLimits& limits) {
    PreScan(text, limits);
    try {
        return nlohmann::json::parse(text);
    } catch (const nlohmann::json::exception& e) {
        throw PacketError(std::string("packet is not valid JSON: ") + e.what());
    }
}

}  // namespace

int DataPacket::ColumnIndex(const std::string& name) const { return FindColumn(columns, name); }
int ChangePacket::ColumnIndex(const std::string& name) const { return FindColumn(columns, name); }

std::string EncodeDataPacket(const DataPacket& p) { return DataPacketToJson(p).dump(); }
std::string EncodeChangePacket(const ChangePacket& p) { return ChangePacketToJson(p).dump(); }

DataPacket DecodeDataPacket(const std::string& json, const PacketLimits& limits) {
    if (json.size() <= limits.maxBytes) {
        TDataPacketReader reader(limits);
        if (ReadJsonEvents(json, reader) && reader.Done()) return reader.Take();
    }
    return DecodeDataPacketViaTree(json, limits);
}

DataPacket DecodeDataPacketViaTree(const std::string& json, const PacketLimits& limits) {
    return DataPacketFromJson(Parse(json, limits), limits);
}

ChangePacket DecodeChangePacket(const std::string& json, const PacketLimits& limits) {
    return ChangePacketFromJson(Parse(json, limits), limits);
}

}  // namespace hlv
