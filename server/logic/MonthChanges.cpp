#include "server/logic/MonthChanges.h"

#include "server/logic/DeltaReader.h"
#include "server/logic/Messages.h"
#include "server/logic/Refusal.h"

namespace hlv::server {

namespace {

const std::vector<std::string> kColumns = {"DTREFRECEITABR", "IDSTATUSMES",  "VRRECEITABR",
                                           "CDEMPRESA",      "VRSALDOCOMPOE", "VRSALDODEDUZ",
                                           "VRSALDONEGMES",  "IDINFMANUAL",  "CDSIMPLESNACIONAL"};

MonthRow ReadRow(const DeltaReader& r, const PacketRow& row) {
    auto date = r.Date(row, "DTREFRECEITABR");
    if (!date) Refuse(msg::MonthWithoutDate());
    if (!IsFirstDayOfMonth(*date)) Refuse(msg::MonthNotFirstDay(*date));
    MonthRow m;
    m.month = YearMonth::Of(*date);
    m.company = r.Text(row, "CDEMPRESA");
    m.table = r.Text(row, "CDSIMPLESNACIONAL");
    m.status = r.Text(row, "IDSTATUSMES");
    m.manual = r.Text(row, "IDINFMANUAL");
    m.revenue = r.Amount(row, "VRRECEITABR");
    m.compose = r.Amount(row, "VRSALDOCOMPOE");
    m.deduct = r.Amount(row, "VRSALDODEDUZ");
    m.negative = r.Amount(row, "VRSALDONEGMES");
    return m;
}

// What a user may write into a month (new or changed).
void CheckWritable(const MonthRow& m) {
    struct Width {
        const char* column;
        const std::string* value;
        int max;
    };
    for (const Width& w : {Width{"CDEMPRESA", &m.company, kCompanyCodeWidth},
                           Width{"CDSIMPLESNACIONAL", &m.table, kTableCodeWidth},
                           Width{"IDSTATUSMES", &m.status, 1}, Width{"IDINFMANUAL", &m.manual, 1}})
        if (CharCount(*w.value) > static_cast<std::size_t>(w.max)) Refuse(msg::MonthTooLong(m.month, w.column, w.max));
    if (m.status != kStatusNew && m.status != kStatusCalculated) Refuse(msg::MonthStatusInvalid(m.month, m.status));
    struct Amount {
        const char* column;
        Cents value;
    };
    for (const Amount& a : {Amount{"VRSALDOCOMPOE", m.compose}, Amount{"VRSALDODEDUZ", m.deduct},
                            Amount{"VRRECEITABR", m.revenue}, Amount{"VRSALDONEGMES", m.negative}})
        if (a.value < 0) Refuse(msg::MonthNegative(m.month, a.column));
}

// The stored row the original row was loaded from, refused when it is gone,
// blocked or no longer the same.
MonthRow StoredOriginal(IStore& store, const MonthRow& original, bool deleting) {
    auto stored = store.FindMonth(original.company, original.table, original.month);
    if (!stored) Refuse(msg::MonthDeletedByOther(original.month));
    if (stored->status == kStatusBlocked)
        Refuse(deleting ? msg::MonthBlockedDelete(original.month) : msg::MonthBlockedChange(original.month));
    // Keys are equal by the lookup; every other column must be as loaded.
    if (!(*stored == original)) Refuse(msg::MonthChangedByOther(original.month));
    return *stored;
}

void Insert(IStore& store, const MonthRow& m) {
    CheckWritable(m);
    if (!store.FindCompany(m.company)) Refuse(msg::MonthCompanyUnknown(m.month, m.company));
    if (!store.FindTable(m.company, m.table)) Refuse(msg::MonthTableUnknown(m.month, m.company, m.table));
    if (store.FindMonth(m.company, m.table, m.month)) Refuse(msg::MonthExists(m.month, m.company, m.table));
    store.InsertMonth(m);
}

}  // namespace

void ApplyMonthChanges(IStore& store, const ChangePacket& delta) {
    if (delta.Empty()) return;
    DeltaReader r(delta, kColumns);

    for (const auto& row : delta.deleted) {
        MonthRow original = ReadRow(r, row);
        StoredOriginal(store, original, true);
        store.DeleteMonth(original.company, original.table, original.month);
    }
    for (const auto& change : delta.modified) {
        MonthRow original = ReadRow(r, change.oldValues);
        MonthRow current = ReadRow(r, change.newValues);
        if (current.company != original.company || current.table != original.table ||
            current.month != original.month)
            Refuse(msg::MonthKeyChanged(original.month));
        StoredOriginal(store, original, false);
        CheckWritable(current);
        store.UpdateMonth(current);
    }
    for (const auto& row : delta.inserted) Insert(store, ReadRow(r, row));
}

}  // namespace hlv::server
