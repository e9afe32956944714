#pragma once
// Reads the cells of a change packet by column name, refusing (in
// Portuguese) a missing column or a value of the wrong kind.

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/data/Packet.h"
#include "server/model/Money.h"

namespace hlv::server {

class DeltaReader {
public:
    // Refuses when one of `required` is not a column of the packet.
    DeltaReader(const ChangePacket& delta, const std::vector<std::string>& required);

    // A text cell; null reads as "".
    std::string Text(const PacketRow& row, const std::string& column) const;
    // An amount cell rounded to cents; null reads as 0. Throws
    // AmountOutOfRange for an amount beyond the server's limit.
    Cents Amount(const PacketRow& row, const std::string& column) const;
    // A date cell (a date-time value or ISO text); null reads as nullopt.
    std::optional<TDateTime> Date(const PacketRow& row, const std::string& column) const;

private:
    const Value& Cell(const PacketRow& row, const std::string& column) const;
    std::map<std::string, std::size_t> index_;
    std::size_t width_;
};

}  // namespace hlv::server
