// The screen's data sets: closed at start, the lists logging their changes,
// amounts shown in the user's separators, the months sorted, and a packet
// without one of a list's fields refused.
#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "platform/data/FormatSettings.h"
#include "tests/screen/ScreenFixture.h"

using namespace hlv;

namespace {

// Feeds hand-built packets into the form's client data sets and checks what the sets then hold and
// show. Each test works on the form `frm` of the screen fixture, loads with SetData and reads back
// through named fields or the form's own field pointers. The separators of the format settings are
// state outside the form, so the test that changes them puts them back.
class DataSets : public ScreenFixture {};

TEST_F(DataSets, EverySetButTheMonthPickListIsClosedAtStartAndTheListsLogTheirChanges) {
    for (TClientDataSet* set : {frm->cdsCompoeRec, frm->cdsDeduzRec, frm->cdsReceitaBruta, frm->cdsEmpresa,
                                frm->cdsTabelaSN, frm->cdsTipoOper, frm->cdsVdReceita, frm->cdsReceitaAnterior,
                                frm->cdsNotasLanc})
        EXPECT_FALSE(set->Active()) << set->Name();
    for (TClientDataSet* set : {frm->cdsCompoeRec, frm->cdsDeduzRec, frm->cdsReceitaBruta})
        EXPECT_TRUE(set->LogChanges()) << set->Name();
}

TEST_F(DataSets, AmountsShowGroupedWithTwoDecimalsInTheUsersSeparators) {
    MonthRow row;
    row.month = Month(2024, 3);
    row.receita = 1234.5;
    row.compoe = 1234.5;
    row.deduz = 1234.5;
    row.saldoNeg = 1234.5;
    // All four fields hold the same 1234.5, so one expected text serves for each of them.
    frm->cdsReceitaBruta->SetData(MonthsPacket({row}));
    const TFormatSettings saved = FormatSettings();
    // The packet is loaded once, before the loop, so the text must follow the settings in force
    // when it is read: 1234.5 shows as "1,234.50" under C and as "1.234,50" under pt_BR.
    for (auto [locale, text] : {std::pair{"C", "1,234.50"}, {"pt_BR", "1.234,50"}}) {
        SetFormatLocale(locale);
        for (const char* name : {"VRRECEITABR", "VRSALDOCOMPOE", "VRSALDODEDUZ", "VRSALDONEGMES"})
            EXPECT_EQ(frm->cdsReceitaBruta->FieldByName(name).DisplayText(), text) << name << " in " << locale;
    }
    // The checks above are EXPECT, so a mismatch does not return early and the saved settings are
    // still restored for later tests.
    SetFormatSettings(saved);
}

TEST_F(DataSets, TheMonthsAreSortedByTheirMonth) {
    std::vector<MonthRow> rows(3);
    rows[0].month = Month(2024, 11);
    rows[1].month = Month(2024, 2);
    rows[2].month = Month(2024, 7);
    // The months go in as 11, 2, 7, so neither the packet's order nor its reverse would pass for
    // the sorted one.
    frm->cdsReceitaBruta->SetData(MonthsPacket(rows));
    std::vector<TDateTime> order;
    for (frm->cdsReceitaBruta->First(); !frm->cdsReceitaBruta->Eof(); frm->cdsReceitaBruta->Next())
        order.push_back(frm->cdsReceitaBrutaDTREFRECEITABR->AsDateTime());
    EXPECT_EQ(order, (std::vector<TDateTime>{Month(2024, 2), Month(2024, 7), Month(2024, 11)}));
}

TEST_F(DataSets, EachListRefusesAPacketWithoutOneOfItsFieldsAndStaysClosed) {
    for (TClientDataSet* set : {frm->cdsCompoeRec, frm->cdsDeduzRec, frm->cdsReceitaBruta}) {
        MonthRow month;
        month.month = Month(2024, 1);
        const DataPacket full = set == frm->cdsReceitaBruta ? MonthsPacket({month})
                                                            : TipoOperPacket({{"01", "VENDA", "S", "C", "00001"}});
        for (std::size_t drop = 0; drop < full.columns.size(); ++drop) {
            DataPacket p = full;
            p.columns.erase(p.columns.begin() + static_cast<std::ptrdiff_t>(drop));
            // The value goes from every row at the same index as its column, so rows and columns
            // still match and the missing field is the one thing wrong.
            for (auto& r : p.rows) r.erase(r.begin() + static_cast<std::ptrdiff_t>(drop));
            EXPECT_ANY_THROW(set->SetData(p)) << set->Name() << " without " << full.columns[drop].name;
            EXPECT_FALSE(set->Active()) << set->Name() << " without " << full.columns[drop].name;
        }
        // A packet may carry more than the declared fields; the set keeps its own.
        DataPacket wider = full;
        wider.columns.push_back({"EXTRA", TFieldType::ftString, 3});
        for (auto& r : wider.rows) r.push_back(hlv::Value(std::string("X")));
        // This is the same set that refused the packets above, so a refusal must not keep it from
        // taking a good one.
        ASSERT_NO_THROW(set->SetData(wider)) << set->Name();
        EXPECT_EQ(set->RecordCount(), 1) << set->Name();
        EXPECT_EQ(set->FindField("EXTRA"), nullptr) << set->Name();
        // The count equals the packet's own columns, so the loop above has left out each field of
        // the list once.
        EXPECT_EQ(set->FieldCount(), static_cast<int>(full.columns.size())) << set->Name();
    }
}

}  // namespace
