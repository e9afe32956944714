#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/data/ClientDataSet.h"
#include "platform/data/DataError.h"
#include "tests/platform/data/EventLog.h"
#include "tests/platform/data/FormatGuard.h"

namespace hlv {
namespace {

std::vector<std::string> Column(TClientDataSet& cds, const char* field) {
    std::vector<std::string> out;
    for (int r = 0; r < cds.DisplayRowCount(); ++r) {
        TDisplayRecord row(cds, r);
        out.push_back(cds.FieldByName(field).AsString());
    }
    return out;
}

// Both forms of SetData refuse the packet with the same error, and the moving
// form leaves a refused packet as it was.
void ExpectRefused(TClientDataSet& cds, const DataPacket& p, const std::string& mentions) {
    std::string copied;
    try {
        cds.SetData(p);
        ADD_FAILURE() << "packet accepted; expected an error about " << mentions;
    } catch (const EDatabaseError& e) {
        copied = e.what();
        EXPECT_NE(copied.find(mentions), std::string::npos) << copied;
    }
    DataPacket moved = p;
    try {
        cds.SetData(std::move(moved));
        ADD_FAILURE() << "moved packet accepted; expected an error about " << mentions;
    } catch (const EDatabaseError& e) {
        EXPECT_EQ(e.what(), copied);
    }
    EXPECT_EQ(moved, p);
}

// The deducting operation-type list: sorted by entry/exit, then code.
class DeduzRec : public ::testing::Test {
protected:
    DeduzRec() {
        cds.AddField("CDTIPOOPER", TFieldType::ftString, 2);
        cds.AddField("NMTIPOOPER", TFieldType::ftString, 30);
        cds.AddField("IDENTRSAIDOP", TFieldType::ftString, 1);
        cds.AddIndex("cdsDeduzRecIndex1", "IDENTRSAIDOP;CDTIPOOPER");
        cds.SetIndexName("cdsDeduzRecIndex1");
    }
    DataPacket Packet(std::vector<std::pair<const char*, const char*>> rows) {
        DataPacket p;
        p.columns = {{"IDENTRSAIDOP", TFieldType::ftString, 1},  // another column order
                     {"EXTRA", TFieldType::ftFloat, 0},          // ignored
                     {"cdtipooper", TFieldType::ftString, 2},    // another letter case
                     {"NMTIPOOPER", TFieldType::ftString, 30}};
        for (auto& [cd, es] : rows) p.rows.push_back({Value(es), Value(1.0), Value(cd), Value("nome")});
        return p;
    }
    void Add(const char* cd, const char* es) {
        cds.Insert();
        cds.FieldByName("CDTIPOOPER").SetAsString(cd);
        cds.FieldByName("IDENTRSAIDOP").SetAsString(es);
        cds.Post();
    }
    std::vector<std::string> Keys() {
        std::vector<std::string> out;
        const auto es = Column(cds, "IDENTRSAIDOP"), cd = Column(cds, "CDTIPOOPER");
        for (std::size_t i = 0; i < es.size(); ++i) out.push_back(es[i] + cd[i]);
        return out;
    }

    TClientDataSet cds{nullptr, "cdsDeduzRec"};
};

TEST_F(DeduzRec, ExitTypesFollowEntryTypesWhateverTheirCodes) {
    cds.SetData(Packet({{"05", "S"}, {"01", "E"}, {"03", "S"}, {"02", "E"}, {"90", "E"}}));
    EXPECT_EQ(Keys(), (std::vector<std::string>{"E01", "E02", "E90", "S03", "S05"}));
    EXPECT_EQ(cds.RecNo(), 1);
    EXPECT_EQ(cds.FieldByName("CDTIPOOPER").AsString(), "01");
}

TEST_F(DeduzRec, InsertedRowsTakeTheirPlaceInTheOrderAfterPost) {
    cds.SetData(Packet({{"05", "S"}, {"01", "E"}}));
    Add("00", "S");
    EXPECT_EQ(cds.FieldByName("CDTIPOOPER").AsString(), "00");  // the posted row stays current
    EXPECT_EQ(cds.RecNo(), 2);
    Add("99", "E");
    Add("50", "E");
    EXPECT_EQ(Keys(), (std::vector<std::string>{"E01", "E50", "E99", "S00", "S05"}));
    // While being inserted the row shows where it was inserted.
    cds.First();
    cds.Insert();
    cds.FieldByName("CDTIPOOPER").SetAsString("98");
    cds.FieldByName("IDENTRSAIDOP").SetAsString("S");
    EXPECT_EQ(Keys().front(), "S98");
    cds.Post();
    EXPECT_EQ(Keys().back(), "S98");
}

TEST_F(DeduzRec, AnEditedKeyMovesTheRow) {
    cds.SetData(Packet({{"05", "S"}, {"01", "E"}, {"02", "E"}}));
    cds.First();
    cds.Edit();
    cds.FieldByName("IDENTRSAIDOP").SetAsString("S");
    cds.Post();
    EXPECT_EQ(Keys(), (std::vector<std::string>{"E02", "S01", "S05"}));
    EXPECT_EQ(cds.RecNo(), 2);
}

TEST_F(DeduzRec, OrderIsKeptAfterEveryReload) {
    cds.SetData(Packet({{"05", "S"}, {"01", "E"}}));
    Add("03", "E");
    cds.SetData(Packet({{"07", "S"}, {"06", "E"}, {"04", "S"}}));
    EXPECT_EQ(Keys(), (std::vector<std::string>{"E06", "S04", "S07"}));
}

TEST_F(DeduzRec, ChangingTheIndexResortsAndKeepsTheCurrentRow) {
    cds.SetData(Packet({{"05", "S"}, {"01", "E"}, {"03", "S"}}));
    cds.Last();  // S05
    cds.AddIndex("porCodigo", "CDTIPOOPER");
    cds.SetIndexName("porCodigo");
    EXPECT_EQ(Column(cds, "CDTIPOOPER"), (std::vector<std::string>{"01", "03", "05"}));
    EXPECT_EQ(cds.FieldByName("CDTIPOOPER").AsString(), "05");
    cds.SetIndexName("");  // back to the packet order
    EXPECT_EQ(Column(cds, "CDTIPOOPER"), (std::vector<std::string>{"05", "01", "03"}));
    EXPECT_THROW(cds.SetIndexName("nenhum"), EDatabaseError);
    EXPECT_EQ(cds.IndexName(), "");
}

TEST_F(DeduzRec, DataGivesTheDeclaredColumnsInTheCurrentOrder) {
    cds.SetData(Packet({{"05", "S"}, {"01", "E"}}));
    const DataPacket d = cds.Data();
    EXPECT_EQ(d.columns, cds.FieldDefs());
    ASSERT_EQ(d.rows.size(), 2u);
    EXPECT_EQ(d.rows[0], (PacketRow{Value("01"), Value("nome"), Value("E")}));
}

TEST(SortOrder, ByDateWithNullsFirstAndAnIndexOnAMissingField) {
    test::FormatGuard iso("C");
    TClientDataSet cds(nullptr, "cdsReceitaBruta");
    cds.AddField("DTREFRECEITABR", TFieldType::ftDateTime);
    cds.AddIndex("cdsReceitaBrutaIndex1", "DTREFRECEITABR");
    cds.SetIndexName("cdsReceitaBrutaIndex1");
    DataPacket p;
    p.columns = cds.FieldDefs();
    p.rows = {{Value(TDateTime::Encode(2024, 3, 1))}, {Value()}, {Value(TDateTime::Encode(2024, 1, 1))}};
    cds.SetData(p);
    EXPECT_EQ(Column(cds, "DTREFRECEITABR"), (std::vector<std::string>{"", "2024-01-01", "2024-03-01"}));

    TClientDataSet bad(nullptr, "cdsX");
    bad.AddField("A", TFieldType::ftString, 1);
    bad.AddIndex("ix", "A;B");
    bad.SetIndexName("ix");
    DataPacket q;
    q.columns = bad.FieldDefs();
    ExpectRefused(bad, q, "'B'");
    EXPECT_FALSE(bad.Active());
    EXPECT_THROW(bad.CreateDataSet(), EDatabaseError);
}

// SetData refusals, on a set declared as the months' answer set.
class SetDataRefusal : public ::testing::Test {
protected:
    SetDataRefusal() {
        cds.AddField("CDEMPRESA", TFieldType::ftString, 2);
        cds.AddField("VRSALDONEGMES", TFieldType::ftFloat);
        cds.AddField("DTREFRECEITABR", TFieldType::ftDateTime);
    }
    DataPacket Good() {
        DataPacket p;
        p.columns = cds.FieldDefs();
        p.rows = {{Value("01"), Value(10.0), Value(TDateTime::Encode(2024, 1, 1))}};
        return p;
    }
    TClientDataSet cds{nullptr, "cdsVdReceita"};
};

TEST_F(SetDataRefusal, AMissingFieldLeavesAClosedSetClosed) {
    DataPacket p = Good();
    p.columns.erase(p.columns.begin() + 1);
    p.rows[0].erase(p.rows[0].begin() + 1);
    ExpectRefused(cds, p, "VRSALDONEGMES");
    EXPECT_FALSE(cds.Active());
    EXPECT_EQ(cds.State(), dsInactive);
}

TEST_F(SetDataRefusal, AnOpenSetKeepsItsRowsAndItsLog) {
    cds.SetData(Good());
    cds.Append();
    cds.FieldByName("CDEMPRESA").SetAsString("02");
    cds.Post();
    int closes = 0;
    cds.BeforeClose = [&](TClientDataSet&) { ++closes; };

    struct Bad {
        const char* what;
        DataPacket packet;
        const char* mentions;
    };
    std::vector<Bad> cases;
    {
        DataPacket p = Good();
        p.columns.erase(p.columns.begin());
        for (auto& r : p.rows) r.erase(r.begin());
        cases.push_back({"missing field", p, "CDEMPRESA"});
    }
    {
        DataPacket p = Good();
        p.columns[1].type = TFieldType::ftString;
        p.rows[0][1] = Value("10");
        cases.push_back({"text where a number is declared", p, "VRSALDONEGMES"});
    }
    {
        DataPacket p = Good();
        p.columns[2].type = TFieldType::ftString;
        p.rows[0][2] = Value("2024-01-01");
        cases.push_back({"text where a date is declared", p, "DTREFRECEITABR"});
    }
    {
        DataPacket p = Good();
        p.columns[0].size = 10;
        p.rows.push_back({Value("123"), Value(1.0), Value()});
        cases.push_back({"text longer than the field", p, "CDEMPRESA"});
    }
    {
        DataPacket p = Good();
        p.rows[0][1] = Value("dez");  // a value that does not match its own column
        cases.push_back({"value of another type", p, "VRSALDONEGMES"});
    }
    {
        DataPacket p = Good();
        p.rows[0].pop_back();
        cases.push_back({"short row", p, "2 values for 3 columns"});
    }
    for (const Bad& b : cases) {
        SCOPED_TRACE(b.what);
        ExpectRefused(cds, b.packet, b.mentions);
        EXPECT_EQ(cds.State(), dsBrowse);
        EXPECT_EQ(cds.RecordCount(), 2);
        EXPECT_EQ(cds.ChangeCount(), 1);
    }
    EXPECT_EQ(closes, 0);  // refused before anything was touched
}

TEST_F(SetDataRefusal, CompatibleColumnsAreAccepted) {
    DataPacket p = Good();
    p.columns[1].type = TFieldType::ftInteger;  // an integer column fits a number field
    p.rows[0][1] = Value(std::int32_t{7});
    p.columns[0].size = 50;  // a wider column with texts that fit
    cds.SetData(p);
    EXPECT_EQ(cds.FieldByName("VRSALDONEGMES").Value(), Value(7.0));
    DataPacket empty;
    empty.columns = cds.FieldDefs();
    cds.SetData(empty);
    EXPECT_TRUE(cds.Active());
    EXPECT_TRUE(cds.IsEmpty());
}

TEST_F(SetDataRefusal, ASetWithoutFieldsCannotLoad) {
    TClientDataSet none(nullptr, "cdsNada");
    EXPECT_THROW(none.SetData(Good()), EDatabaseError);
    EXPECT_THROW(none.CreateDataSet(), EDatabaseError);
}

TEST_F(SetDataRefusal, SetDataDropsAnOpenRow) {
    cds.SetData(Good());
    cds.Edit();
    cds.FieldByName("CDEMPRESA").SetAsString("09");
    cds.SetData(Good());
    EXPECT_EQ(cds.State(), dsBrowse);
    EXPECT_EQ(cds.FieldByName("CDEMPRESA").AsString(), "01");
}

// Loading a packet by moving it gives what loading a copy gives: the same
// rows in the same order, the same events, an open set on its first row.
TEST(SetDataMoved, LoadsWhatACopyLoads) {
    const auto declare = [](TClientDataSet& cds) {
        cds.AddField("CDEMPRESA", TFieldType::ftString, 2);
        cds.AddField("VRSALDONEGMES", TFieldType::ftFloat);
        cds.AddField("DTREFRECEITABR", TFieldType::ftDateTime);
        cds.AddIndex("ix", "DTREFRECEITABR");
        cds.SetIndexName("ix");
    };
    const PacketColumn cd{"CDEMPRESA", TFieldType::ftString, 2}, vr{"VRSALDONEGMES", TFieldType::ftFloat, 0},
        dt{"DTREFRECEITABR", TFieldType::ftDateTime, 0}, nr{"VRSALDONEGMES", TFieldType::ftInteger, 0},
        extra{"NMEMPRESA", TFieldType::ftString, 0};
    const Value jan(TDateTime::Encode(2024, 1, 1)), feb(TDateTime::Encode(2024, 2, 1));
    struct Case {
        const char* name;
        DataPacket packet;
    };
    const Case cases[] = {
        {"the declared columns in order", {{cd, vr, dt}, {{Value("01"), Value(1.5), feb}, {Value("02"), Value(), jan}}}},
        {"columns in another order", {{dt, cd, vr}, {{feb, Value("01"), Value(1.5)}, {jan, Value(), Value(2.0)}}}},
        {"an extra column", {{cd, extra, vr, dt}, {{Value("01"), Value("X"), Value(1.5), feb}, {Value("02"), Value(), Value(), jan}}}},
        {"integers into a number field", {{cd, nr, dt}, {{Value("01"), Value(std::int32_t{7}), feb}, {Value("02"), Value(), jan}}}},
        {"no rows", {{cd, vr, dt}, {}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TClientDataSet copied(nullptr, "cdsA"), moved(nullptr, "cdsB");
        declare(copied);
        declare(moved);
        test::EventLog copiedLog(copied), movedLog(moved);
        copied.SetData(c.packet);
        DataPacket taken = c.packet;
        moved.SetData(std::move(taken));
        EXPECT_EQ(moved.Data(), copied.Data());
        EXPECT_EQ(movedLog.Take(), copiedLog.Take());
        EXPECT_EQ(moved.RecNo(), copied.RecNo());
        EXPECT_TRUE(taken.rows.empty());
        if (!c.packet.rows.empty()) {
            EXPECT_EQ(moved.FieldByName("DTREFRECEITABR").Value(), jan);  // sorted by the index
            EXPECT_EQ(moved.FieldByName("VRSALDONEGMES").Value(), copied.FieldByName("VRSALDONEGMES").Value());
        }
    }
}

}  // namespace
}  // namespace hlv
