#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/data/ClientDataSet.h"
#include "platform/data/Packet.h"

namespace hlv {
namespace {

PacketRow Row(const char* cd, const char* nm) { return {Value(cd), Value(nm)}; }

// A list of operation types as loaded from the server.
class ChangeLog : public ::testing::Test {
protected:
    ChangeLog() {
        cds.AddField("CDTIPOOPER", TFieldType::ftString, 2);
        cds.AddField("NMTIPOOPER", TFieldType::ftString, 30);
        DataPacket p;
        p.columns = cds.FieldDefs();
        p.rows = {Row("01", "Venda"), Row("02", "Compra"), Row("03", "Devolução")};
        cds.SetData(p);
    }
    void Goto(const char* cd) {
        for (cds.First(); !cds.Eof(); cds.Next())
            if (cds.FieldByName("CDTIPOOPER").AsString() == cd) return;
        FAIL() << "no row " << cd;
    }
    void AppendRow(const char* cd, const char* nm) {
        cds.Append();
        cds.FieldByName("CDTIPOOPER").SetAsString(cd);
        cds.FieldByName("NMTIPOOPER").SetAsString(nm);
        cds.Post();
    }
    void Rename(const char* cd, const char* nm) {
        Goto(cd);
        cds.Edit();
        cds.FieldByName("NMTIPOOPER").SetAsString(nm);
        cds.Post();
    }
    // What a screen does after each post: send the delta, merge when the server took it.
    void Save(bool serverAccepts) {
        if (cds.ChangeCount() <= 0) return;
        sent.push_back(cds.Delta());
        if (!serverAccepts) throw std::runtime_error("server refused");
        if (cds.LogChanges()) cds.MergeChangeLog();
    }

    TClientDataSet cds{nullptr, "cdsCompoeRec"};
    std::vector<ChangePacket> sent;
};

TEST_F(ChangeLog, StartsEmptyAndCarriesTheDeclaredColumns) {
    EXPECT_TRUE(cds.LogChanges());
    EXPECT_EQ(cds.ChangeCount(), 0);
    const ChangePacket d = cds.Delta();
    EXPECT_TRUE(d.Empty());
    EXPECT_EQ(d.columns, cds.FieldDefs());
    ASSERT_EQ(d.columns.size(), 2u);
    EXPECT_EQ(d.columns[0].size, 2);
}

TEST_F(ChangeLog, InsertModifyAndDeleteEachLogOneEntry) {
    AppendRow("04", "Frete");
    Rename("01", "Venda à vista");
    Goto("02");
    cds.Delete();
    EXPECT_EQ(cds.ChangeCount(), 3);
    const ChangePacket d = cds.Delta();
    EXPECT_EQ(d.inserted, (std::vector<PacketRow>{Row("04", "Frete")}));
    ASSERT_EQ(d.modified.size(), 1u);
    EXPECT_EQ(d.modified[0].oldValues, Row("01", "Venda"));
    EXPECT_EQ(d.modified[0].newValues, Row("01", "Venda à vista"));
    EXPECT_EQ(d.deleted, (std::vector<PacketRow>{Row("02", "Compra")}));
}

TEST_F(ChangeLog, InsertedThenDeletedLeavesNothing) {
    AppendRow("04", "Frete");
    Goto("04");
    cds.Delete();
    EXPECT_EQ(cds.ChangeCount(), 0);
    EXPECT_TRUE(cds.Delta().Empty());
}

TEST_F(ChangeLog, InsertedThenEditedStaysOneInsertWithTheNewValues) {
    AppendRow("04", "Frete");
    Rename("04", "Frete pago");
    EXPECT_EQ(cds.ChangeCount(), 1);
    const ChangePacket d = cds.Delta();
    EXPECT_EQ(d.inserted, (std::vector<PacketRow>{Row("04", "Frete pago")}));
    EXPECT_TRUE(d.modified.empty());
}

TEST_F(ChangeLog, ModifiedTwiceKeepsTheOriginalAsLoaded) {
    Rename("01", "A");
    Rename("01", "B");
    const ChangePacket d = cds.Delta();
    ASSERT_EQ(d.modified.size(), 1u);
    EXPECT_EQ(d.modified[0].oldValues, Row("01", "Venda"));
    EXPECT_EQ(d.modified[0].newValues, Row("01", "B"));
}

TEST_F(ChangeLog, DeleteOfAModifiedRowCarriesItsValuesAsLoaded) {
    Rename("03", "Outra");
    Goto("03");
    cds.Delete();
    const ChangePacket d = cds.Delta();
    EXPECT_TRUE(d.modified.empty());
    EXPECT_EQ(d.deleted, (std::vector<PacketRow>{Row("03", "Devolução")}));
    EXPECT_EQ(cds.ChangeCount(), 1);
}

TEST_F(ChangeLog, PostsThatChangeNothingLogNothing) {
    Goto("02");
    cds.Edit();
    cds.FieldByName("NMTIPOOPER").SetAsString("Compra");  // the same value
    cds.Post();
    EXPECT_EQ(cds.ChangeCount(), 0);
    Rename("02", "Outra");
    Rename("02", "Compra");  // back to the loaded value
    EXPECT_EQ(cds.ChangeCount(), 0);
}

TEST_F(ChangeLog, CancelledRowsLogNothing) {
    cds.Insert();
    cds.FieldByName("CDTIPOOPER").SetAsString("09");
    cds.Cancel();
    cds.Edit();
    cds.FieldByName("NMTIPOOPER").SetAsString("X");
    cds.Cancel();
    EXPECT_EQ(cds.ChangeCount(), 0);
}

TEST_F(ChangeLog, MergeMakesTheCurrentRowsTheOriginals) {
    Rename("01", "A");
    cds.MergeChangeLog();
    EXPECT_EQ(cds.ChangeCount(), 0);
    Rename("01", "B");
    const ChangePacket d = cds.Delta();
    ASSERT_EQ(d.modified.size(), 1u);
    EXPECT_EQ(d.modified[0].oldValues, Row("01", "A"));
}

TEST_F(ChangeLog, AFailedSendKeepsTheLogAndTheNextSendCarriesOldAndNew) {
    AppendRow("04", "Frete");
    EXPECT_THROW(Save(false), std::runtime_error);
    EXPECT_EQ(cds.ChangeCount(), 1);  // still there, and still on screen
    EXPECT_EQ(cds.RecordCount(), 4);

    Goto("02");
    cds.Delete();
    Save(true);
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[1].inserted, (std::vector<PacketRow>{Row("04", "Frete")}));
    EXPECT_EQ(sent[1].deleted, (std::vector<PacketRow>{Row("02", "Compra")}));
    EXPECT_EQ(cds.ChangeCount(), 0);

    Save(true);  // nothing left: nothing sent
    EXPECT_EQ(sent.size(), 2u);
}

TEST_F(ChangeLog, DeltaSurvivesTheWire) {
    AppendRow("04", "Frete");
    Rename("01", "Venda à vista");
    const ChangePacket d = cds.Delta();
    EXPECT_EQ(DecodeChangePacket(EncodeChangePacket(d)), d);
}

TEST_F(ChangeLog, WithoutLoggingChangesAreNotRecorded) {
    cds.SetLogChanges(false);
    AppendRow("04", "Frete");
    Rename("01", "A");
    Goto("02");
    cds.Delete();
    EXPECT_EQ(cds.ChangeCount(), 0);
    EXPECT_EQ(cds.RecordCount(), 3);
    cds.SetLogChanges(true);
    Rename("04", "B");  // the row is now an original one
    const ChangePacket d = cds.Delta();
    ASSERT_EQ(d.modified.size(), 1u);
    EXPECT_EQ(d.modified[0].oldValues, Row("04", "Frete"));
}

TEST_F(ChangeLog, ReloadingAndClosingDropTheLog) {
    AppendRow("04", "Frete");
    DataPacket p = cds.Data();
    EXPECT_EQ(p.rows.size(), 4u);
    cds.SetData(p);
    EXPECT_EQ(cds.ChangeCount(), 0);
    AppendRow("05", "X");
    cds.Close();
    EXPECT_EQ(cds.ChangeCount(), 0);
    EXPECT_TRUE(cds.Delta().Empty());
}

// A row keeps its loaded values apart only once it is modified: every path
// back to unmodified (an edit undone, a merge, no logging) still logs the
// values the row had as the server last saw them.
TEST_F(ChangeLog, TheLoadedValuesOfARowFollowItsChanges) {
    struct Case {
        const char* name;
        std::function<void()> steps;  // ends with row 01 deleted
        PacketRow deleted;                      // what the log says was deleted
    };
    const Case cases[] = {
        {"edited back, then deleted",
         [this] {
             Rename("01", "A");
             Rename("01", "Venda");
             Goto("01");
             cds.Delete();
         },
         Row("01", "Venda")},
        {"edited, merged, edited, then deleted",
         [this] {
             Rename("01", "A");
             cds.MergeChangeLog();
             Rename("01", "B");
             Goto("01");
             cds.Delete();
         },
         Row("01", "A")},
        {"edited without logging, then deleted with logging",
         [this] {
             cds.SetLogChanges(false);
             Rename("01", "A");
             cds.SetLogChanges(true);
             Goto("01");
             cds.Delete();
         },
         Row("01", "A")},
        {"deleted while being edited",
         [this] {
             Goto("01");
             cds.Edit();
             cds.FieldByName("NMTIPOOPER").SetAsString("A");
             cds.Delete();
         },
         Row("01", "Venda")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DataPacket p;
        p.columns = cds.FieldDefs();
        p.rows = {Row("01", "Venda"), Row("02", "Compra")};
        cds.SetData(p);
        c.steps();
        const ChangePacket d = cds.Delta();
        EXPECT_EQ(d.deleted, (std::vector<PacketRow>{c.deleted}));
        EXPECT_TRUE(d.modified.empty());
        EXPECT_TRUE(d.inserted.empty());
        EXPECT_EQ(cds.RecordCount(), 1);
    }
}

}  // namespace
}  // namespace hlv
