#include "server/logic/MonthChanges.h"

#include "server/logic/Calculation.h"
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
    auto amount = [&](const char* column) {
        try {
            return r.Amount(row, column);
        } catch (const AmountOutOfRange&) {
            Refuse(msg::MonthAmountOutOfRange(m.month, column));
        }
    };
    m.revenue = amount("VRRECEITABR");
    m.compose = amount("VRSALDOCOMPOE");
    m.deduct = amount("VRSALDODEDUZ");
    m.negative = amount("VRSALDONEGMES");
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
                           Width{"IDSTATUSMES", &m.status, 1}, Width{"IDINFMANUAL", &m.manual, 1}}) {
        if (CharCount(*w.value) > static_cast<std::size_t>(w.max)) Refuse(msg::MonthTooLong(m.month, w.column, w.max));
        // A NUL would pass the width and then fail the database's own check.
        if (HasControlCharacter(*w.value)) Refuse(msg::MonthControlCharacter(m.month, w.column));
    }
    if (m.status != kStatusNew && m.status != kStatusCalculated) Refuse(msg::MonthStatusInvalid(m.month, m.status));
    struct Amount {
        const char* column;
        Cents value;
    };
    for (const Amount& a : {Amount{"VRSALDOCOMPOE", m.compose}, Amount{"VRSALDODEDUZ", m.deduct},
                            Amount{"VRRECEITABR", m.revenue}, Amount{"VRSALDONEGMES", m.negative}})
        if (a.value < 0) Refuse(msg::MonthNegative(m.month, a.column));
}

// Total and negative balance are worked out, not typed: they must be what the
// amounts and the balance carried from the stored calendar month before give
// (the screen computes them the same way before it posts). Only the
// calculation marks a month calculated from the notes, that is status "C"
// without the manual mark.
void CheckDerived(IStore& store, const MonthRow& m) {
    if (m.status == kStatusCalculated && m.manual != kManualMark) Refuse(msg::MonthCalculatedWithoutMark(m.month));
    Cents carried = 0;
    if (m.month != kFirstMonth)
        if (auto before = store.FindMonth(m.company, m.table, m.month.Prev())) carried = before->negative;
    RevenueResult expected;
    try {
        expected = ApplyRevenueRule(m.compose, m.deduct, carried);
    } catch (const AmountOutOfRange&) {
        Refuse(msg::MonthAmountOutOfRange(m.month, "VRSALDONEGMES"));
    }
    if (expected.revenue != m.revenue || expected.negative != m.negative)
        Refuse(msg::MonthDerivedMismatch(m.month, carried, expected.revenue, expected.negative));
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
    CheckDerived(store, m);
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
        CheckDerived(store, current);
        store.UpdateMonth(current);
    }
    for (const auto& row : delta.inserted) Insert(store, ReadRow(r, row));
}

}  // namespace hlv::server
