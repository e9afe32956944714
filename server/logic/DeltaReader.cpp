#include "server/logic/DeltaReader.h"

#include <stdexcept>

#include "server/logic/Messages.h"
#include "server/logic/Refusal.h"

namespace hlv::server {

DeltaReader::DeltaReader(const ChangePacket& delta, const std::vector<std::string>& required)
    : width_(delta.columns.size()) {
    for (const auto& name : required) {
        int i = delta.ColumnIndex(name);
        if (i < 0) Refuse(msg::DeltaMissingColumn(name));
        index_[name] = static_cast<std::size_t>(i);
    }
}

const Value& DeltaReader::Cell(const PacketRow& row, const std::string& column) const {
    auto it = index_.find(column);
    if (it == index_.end()) throw std::logic_error("column not declared as required: " + column);
    if (row.size() != width_ || it->second >= row.size())
        Refuse(msg::DeltaRowWidth());
    return row[it->second];
}

std::string DeltaReader::Text(const PacketRow& row, const std::string& column) const {
    const Value& v = Cell(row, column);
    if (v.IsNull()) return {};
    if (!v.IsString()) Refuse(msg::DeltaBadValue(column, "texto"));
    return v.AsString();
}

Cents DeltaReader::Amount(const PacketRow& row, const std::string& column) const {
    const Value& v = Cell(row, column);
    if (v.IsNull()) return 0;
    double d = 0;
    if (v.IsDouble()) d = v.AsDouble();
    else if (v.IsInteger()) d = v.AsInteger();
    else Refuse(msg::DeltaBadValue(column, "um valor numérico"));
    return ToCents(d);
}

std::optional<TDateTime> DeltaReader::Date(const PacketRow& row, const std::string& column) const {
    const Value& v = Cell(row, column);
    if (v.IsNull()) return std::nullopt;
    if (v.IsDateTime()) return v.AsDateTime();
    if (v.IsString()) {
        try {
            return TDateTime::FromIso(v.AsString());
        } catch (const std::invalid_argument&) {
        }
    }
    Refuse(msg::DeltaBadValue(column, "uma data"));
}

}  // namespace hlv::server
