#include "server/logic/TipoOperChanges.h"

#include "server/logic/DeltaReader.h"
#include "server/logic/Messages.h"
#include "server/logic/Refusal.h"

namespace hlv::server {

namespace {

const std::vector<std::string> kColumns = {"CDTIPOOPER", "CDSIMPLESNACIONAL", "IDTIPOOPERREC"};

Classification ReadRow(const DeltaReader& r, const PacketRow& row) {
    return Classification{r.Text(row, "CDSIMPLESNACIONAL"), r.Text(row, "CDTIPOOPER"), r.Text(row, "IDTIPOOPERREC")};
}

}  // namespace

void ApplyTipoOperChanges(IStore& store, const ChangePacket& delta) {
    if (delta.Empty()) return;
    DeltaReader r(delta, kColumns);

    // Classified types are never edited in place: they are deleted and added.
    if (!delta.modified.empty()) Refuse(msg::TypeModifyRefused(ReadRow(r, delta.modified.front().oldValues).operType));

    for (const auto& row : delta.deleted) {
        Classification c = ReadRow(r, row);
        if (!store.DeleteClassification(c)) Refuse(msg::TypeNotClassified(c.operType, c.kind, c.table));
    }
    for (const auto& row : delta.inserted) {
        Classification c = ReadRow(r, row);
        if (c.operType.empty()) Refuse(msg::TypeCodeMissing());
        if (c.table.empty()) Refuse(msg::TypeTableMissing(c.operType));
        if (c.kind != "C" && c.kind != "D") Refuse(msg::TypeKindInvalid(c.operType, c.kind));
        if (!store.FindOperType(c.operType)) Refuse(msg::OperTypeUnknown(c.operType));
        if (!store.TableCodeExists(c.table)) Refuse(msg::TableCodeUnknown(c.table));
        if (auto existing = store.FindClassification(c.table, c.operType))
            Refuse(msg::TypeAlreadyClassified(c.operType, existing->kind, c.table));
        store.InsertClassification(c);
    }
}

}  // namespace hlv::server
