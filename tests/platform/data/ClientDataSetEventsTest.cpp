#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/data/Abort.h"
#include "platform/data/ClientDataSet.h"
#include "platform/data/DataError.h"
#include "tests/platform/data/EventLog.h"

namespace hlv {
namespace {

using Events = std::vector<std::string>;

DataPacket ThreeRows(const TClientDataSet& cds) {
    DataPacket p;
    p.columns = cds.FieldDefs();
    p.rows = {{Value("01"), Value("Um"), Value(1.0)},
              {Value("02"), Value("Dois"), Value(2.0)},
              {Value("03"), Value("Tres"), Value(3.0)}};
    return p;
}

class DataSetEvents : public ::testing::Test {
protected:
    DataSetEvents() {
        cds.AddField("CD", TFieldType::ftString, 2);
        cds.AddField("NM", TFieldType::ftString, 30);
        cds.AddField("VR", TFieldType::ftFloat);
        cds.SetData(ThreeRows(cds));
        log.Take();
    }
    std::string Cd() { return cds.FieldByName("CD").AsString(); }
    std::vector<std::string> Codes() {
        std::vector<std::string> out;
        for (int r = 0; r < cds.DisplayRowCount(); ++r) {
            TDisplayRecord row(cds, r);
            out.push_back(Cd());
        }
        return out;
    }

    TClientDataSet cds{nullptr, "cdsTeste"};
    test::EventLog log{cds};
};

TEST_F(DataSetEvents, InsertRunsItsEventsInOrderBeforeTheCurrentRow) {
    cds.Next();
    log.Take();
    cds.Insert();
    EXPECT_EQ(log.Take(), (Events{"BeforeInsert", "BeforeScroll", "State:dsInsert", "OnNewRecord", "AfterInsert",
                                  "AfterScroll"}));
    EXPECT_EQ(cds.State(), dsInsert);
    EXPECT_EQ(cds.RecNo(), 2);
    EXPECT_TRUE(cds.FieldByName("CD").IsNull());
    cds.FieldByName("CD").SetAsString("10");
    EXPECT_EQ(Codes(), (std::vector<std::string>{"01", "10", "02", "03"}));
    EXPECT_EQ(cds.RecordCount(), 3);  // not stored yet
}

TEST_F(DataSetEvents, PostStoresBetweenBeforeAndAfterPost) {
    cds.Insert();
    cds.FieldByName("CD").SetAsString("10");
    log.Take();
    int countInBefore = -1, countInAfter = -1;
    log.On("BeforePost", [&](TClientDataSet& ds) { countInBefore = ds.RecordCount(); });
    log.On("AfterPost", [&](TClientDataSet& ds) { countInAfter = ds.RecordCount(); });
    cds.Post();
    EXPECT_EQ(log.Take(), (Events{"BeforePost", "State:dsBrowse", "AfterPost"}));
    EXPECT_EQ(countInBefore, 3);
    EXPECT_EQ(countInAfter, 4);
    EXPECT_EQ(Cd(), "10");  // the posted row stays current
    EXPECT_EQ(Codes(), (std::vector<std::string>{"10", "01", "02", "03"}));  // no index: where it was inserted
}

TEST_F(DataSetEvents, PostInBrowseStateDoesNothing) {
    cds.Post();
    EXPECT_TRUE(log.Take().empty());
    EXPECT_EQ(cds.State(), dsBrowse);
}

TEST_F(DataSetEvents, CancelOfAnInsertReturnsToTheRowThatWasCurrent) {
    cds.Last();
    cds.Insert();
    cds.FieldByName("CD").SetAsString("10");
    log.Take();
    cds.Cancel();
    EXPECT_EQ(log.Take(), (Events{"BeforeCancel", "State:dsBrowse", "AfterCancel"}));
    EXPECT_EQ(Cd(), "03");
    EXPECT_EQ(cds.RecordCount(), 3);
    cds.Append();
    cds.Cancel();
    EXPECT_EQ(Cd(), "03");
    cds.Cancel();  // nothing open: nothing happens
    EXPECT_EQ(log.Take(), (Events{"BeforeInsert", "BeforeScroll", "State:dsInsert", "OnNewRecord", "AfterInsert",
                                  "AfterScroll", "BeforeCancel", "State:dsBrowse", "AfterCancel"}));
}

TEST_F(DataSetEvents, EditAndCancelRestoreTheRow) {
    cds.Edit();
    EXPECT_EQ(log.Take(), (Events{"BeforeEdit", "State:dsEdit", "AfterEdit"}));
    cds.FieldByName("NM").SetAsString("Outro");
    cds.Edit();  // already open: nothing
    EXPECT_TRUE(log.Take().empty());
    EXPECT_TRUE(cds.Modified());
    cds.Cancel();
    EXPECT_EQ(log.Take(), (Events{"BeforeCancel", "State:dsBrowse", "AfterCancel"}));
    EXPECT_EQ(cds.FieldByName("NM").AsString(), "Um");
    EXPECT_FALSE(cds.Modified());
}

TEST_F(DataSetEvents, EditOfAnEmptySetInserts) {
    DataPacket empty;
    empty.columns = cds.FieldDefs();
    cds.SetData(empty);
    log.Take();
    cds.Edit();
    EXPECT_EQ(cds.State(), dsInsert);
    EXPECT_EQ(log.Take().front(), "BeforeInsert");
}

TEST_F(DataSetEvents, DeleteRunsItsEventsAndMovesToTheNextRow) {
    cds.Next();
    log.Take();
    cds.Delete();
    EXPECT_EQ(log.Take(), (Events{"BeforeDelete", "BeforeScroll", "AfterDelete", "AfterScroll"}));
    EXPECT_EQ(Cd(), "03");
    cds.Delete();  // the last row: the one before becomes current
    EXPECT_EQ(Cd(), "01");
    cds.Delete();
    EXPECT_TRUE(cds.IsEmpty());
    EXPECT_TRUE(cds.Bof());
    EXPECT_TRUE(cds.Eof());
    EXPECT_THROW(cds.Delete(), EDatabaseError);
}

TEST_F(DataSetEvents, DeleteOfARowBeingInsertedCancelsIt) {
    cds.Insert();
    cds.FieldByName("CD").SetAsString("10");
    log.Take();
    cds.Delete();
    EXPECT_EQ(log.Take(), (Events{"BeforeCancel", "State:dsBrowse", "AfterCancel"}));
    EXPECT_EQ(cds.RecordCount(), 3);
}

TEST_F(DataSetEvents, DeleteOfARowBeingEditedDropsTheEdit) {
    cds.Edit();
    cds.FieldByName("NM").SetAsString("Outro");
    log.Take();
    cds.Delete();
    EXPECT_EQ(log.Take(), (Events{"BeforeDelete", "BeforeScroll", "State:dsBrowse", "AfterDelete", "AfterScroll"}));
    EXPECT_EQ(cds.RecordCount(), 2);
    EXPECT_EQ(Cd(), "02");
    EXPECT_EQ(cds.Delta().deleted, (std::vector<PacketRow>{{Value("01"), Value("Um"), Value(1.0)}}));
}

TEST_F(DataSetEvents, BeforePostThatRefusesKeepsTheRowOpen) {
    bool refuse = true;
    log.On("BeforePost", [&](TClientDataSet& ds) {
        if (refuse) {
            if (ds.FieldByName("CD").IsNull()) throw std::runtime_error("Código deve ser informado.");
            Abort();
        }
    });
    cds.Insert();
    EXPECT_THROW(cds.Post(), std::runtime_error);
    cds.FieldByName("CD").SetAsString("10");
    log.Take();
    EXPECT_THROW(cds.Post(), EAbort);
    EXPECT_EQ(log.Take(), (Events{"BeforePost"}));
    EXPECT_EQ(cds.State(), dsInsert);
    EXPECT_EQ(cds.FieldByName("CD").AsString(), "10");
    EXPECT_EQ(cds.RecordCount(), 3);
    EXPECT_EQ(cds.ChangeCount(), 0);
    refuse = false;
    cds.Post();
    EXPECT_EQ(cds.RecordCount(), 4);
    EXPECT_EQ(cds.ChangeCount(), 1);
}

TEST_F(DataSetEvents, BeforeEventsThatRefuseLeaveStateAndRowAsTheyWere) {
    cds.Next();
    log.Take();
    log.On("BeforeInsert", [](TClientDataSet&) { Abort(); });
    EXPECT_THROW(cds.Insert(), EAbort);
    EXPECT_THROW(cds.Append(), EAbort);
    EXPECT_EQ(cds.State(), dsBrowse);
    EXPECT_EQ(cds.RecNo(), 2);

    log.On("BeforeEdit", [](TClientDataSet&) { Abort(); });
    EXPECT_THROW(cds.Edit(), EAbort);
    EXPECT_EQ(cds.State(), dsBrowse);

    log.On("BeforeDelete", [](TClientDataSet&) { throw std::runtime_error("no"); });
    EXPECT_THROW(cds.Delete(), std::runtime_error);
    EXPECT_EQ(cds.RecordCount(), 3);
    EXPECT_EQ(Cd(), "02");

    const Events seen = log.Take();
    for (const char* never : {"OnNewRecord", "AfterInsert", "AfterEdit", "AfterDelete", "AfterScroll"})
        EXPECT_EQ(std::count(seen.begin(), seen.end(), never), 0) << never;
    EXPECT_EQ(cds.ChangeCount(), 0);
}

TEST_F(DataSetEvents, BeforeScrollThatRefusesStopsTheMoveAndTheInsert) {
    log.On("BeforeScroll", [](TClientDataSet&) { Abort(); });
    EXPECT_THROW(cds.Next(), EAbort);
    EXPECT_THROW(cds.Insert(), EAbort);
    EXPECT_EQ(cds.RecNo(), 1);
    EXPECT_EQ(cds.State(), dsBrowse);
}

TEST_F(DataSetEvents, BeforeCancelThatRefusesKeepsTheEdit) {
    log.On("BeforeCancel", [](TClientDataSet&) { Abort(); });
    cds.Edit();
    cds.FieldByName("NM").SetAsString("Outro");
    EXPECT_THROW(cds.Cancel(), EAbort);
    EXPECT_EQ(cds.State(), dsEdit);
    EXPECT_EQ(cds.FieldByName("NM").AsString(), "Outro");
}

TEST_F(DataSetEvents, NewRecordDefaultsDoNotCountAsChanges) {
    log.On("OnNewRecord", [](TClientDataSet& ds) {
        ds.FieldByName("NM").SetAsString("padrão");
        ds.FieldByName("VR").SetAsFloat(0);
    });
    cds.Insert();
    EXPECT_EQ(cds.FieldByName("NM").AsString(), "padrão");
    EXPECT_FALSE(cds.Modified());
    // An untouched new row is dropped, not posted, when the cursor moves on.
    log.Take();
    cds.Next();
    EXPECT_EQ(log.Take(), (Events{"BeforeCancel", "State:dsBrowse", "AfterCancel", "BeforeScroll", "AfterScroll"}));
    EXPECT_EQ(cds.RecordCount(), 3);
}

TEST_F(DataSetEvents, NewRecordThatFailsCancelsTheInsert) {
    log.On("OnNewRecord", [](TClientDataSet&) { throw std::runtime_error("no defaults"); });
    cds.Next();
    EXPECT_THROW(cds.Insert(), std::runtime_error);
    EXPECT_EQ(cds.State(), dsBrowse);
    EXPECT_EQ(cds.RecNo(), 2);
    EXPECT_EQ(cds.DisplayRowCount(), 3);
}

TEST_F(DataSetEvents, InsertWhileARowIsOpenPostsItFirst) {
    cds.Edit();
    cds.FieldByName("NM").SetAsString("Outro");
    log.Take();
    cds.Insert();
    EXPECT_EQ(log.Take(), (Events{"BeforePost", "State:dsBrowse", "AfterPost", "BeforeInsert", "BeforeScroll",
                                  "State:dsInsert", "OnNewRecord", "AfterInsert", "AfterScroll"}));
    cds.Cancel();
    EXPECT_EQ(cds.FieldByName("NM").AsString(), "Outro");
}

TEST_F(DataSetEvents, MovingWhileEditingPostsFirstAndAFailedPostStaysPut) {
    cds.Edit();
    cds.FieldByName("NM").SetAsString("Outro");
    log.Take();
    cds.Next();
    EXPECT_EQ(log.Take(), (Events{"BeforePost", "State:dsBrowse", "AfterPost", "BeforeScroll", "AfterScroll"}));
    EXPECT_EQ(Cd(), "02");

    log.On("BeforePost", [](TClientDataSet&) { throw std::runtime_error("refused"); });
    cds.Edit();
    cds.FieldByName("NM").SetAsString("X");
    EXPECT_THROW(cds.Last(), std::runtime_error);
    EXPECT_EQ(cds.State(), dsEdit);
    EXPECT_EQ(Cd(), "02");
}

TEST_F(DataSetEvents, Navigation) {
    EXPECT_TRUE(cds.Bof());
    EXPECT_FALSE(cds.Eof());
    EXPECT_EQ(cds.RecNo(), 1);
    cds.Next();
    EXPECT_FALSE(cds.Bof());
    cds.Next();
    EXPECT_FALSE(cds.Eof());
    cds.Next();  // past the last row
    EXPECT_TRUE(cds.Eof());
    EXPECT_EQ(Cd(), "03");
    cds.Prior();
    EXPECT_EQ(Cd(), "02");
    EXPECT_EQ(cds.MoveBy(5), 1);
    EXPECT_TRUE(cds.Eof());
    EXPECT_EQ(cds.MoveBy(-5), -2);
    EXPECT_TRUE(cds.Bof());
    cds.Last();
    EXPECT_TRUE(cds.Eof());
    EXPECT_EQ(cds.RecNo(), 3);
    cds.First();
    EXPECT_TRUE(cds.Bof());
    cds.SetRecNo(2);
    EXPECT_EQ(Cd(), "02");
    EXPECT_THROW(cds.SetRecNo(4), EDatabaseError);
    EXPECT_THROW(cds.SetRecNo(0), EDatabaseError);
    // A while-not-Eof loop visits every row once.
    std::vector<std::string> seen;
    for (cds.First(); !cds.Eof(); cds.Next()) seen.push_back(Cd());
    EXPECT_EQ(seen, (std::vector<std::string>{"01", "02", "03"}));
}

TEST_F(DataSetEvents, ScrollEventsRunEvenAtTheEnds) {
    cds.Prior();
    EXPECT_EQ(log.Take(), (Events{"BeforeScroll", "AfterScroll"}));
}

TEST_F(DataSetEvents, AppendAddsAtTheEnd) {
    cds.First();
    cds.Append();
    EXPECT_EQ(cds.RecNo(), 4);
    cds.FieldByName("CD").SetAsString("00");
    cds.Post();
    EXPECT_EQ(Codes(), (std::vector<std::string>{"01", "02", "03", "00"}));
}

TEST_F(DataSetEvents, OpeningAndClosingRunTheirEvents) {
    cds.SetData(ThreeRows(cds));
    EXPECT_EQ(log.Take(), (Events{"BeforeClose", "State:dsInactive", "AfterClose", "BeforeOpen", "State:dsBrowse",
                                  "AfterOpen", "AfterScroll"}));
    cds.Close();
    EXPECT_EQ(log.Take(), (Events{"BeforeClose", "State:dsInactive", "AfterClose"}));
    cds.CreateDataSet();
    EXPECT_EQ(log.Take(), (Events{"BeforeOpen", "State:dsBrowse", "AfterOpen"}));  // empty: no scroll
    EXPECT_TRUE(cds.IsEmpty());
    EXPECT_EQ(cds.RecNo(), 0);
}

TEST_F(DataSetEvents, ClosedSetRefusesOperations) {
    cds.Close();
    EXPECT_FALSE(cds.Active());
    EXPECT_EQ(cds.State(), dsInactive);
    EXPECT_THROW(cds.Insert(), EDatabaseError);
    EXPECT_THROW(cds.Edit(), EDatabaseError);
    EXPECT_THROW(cds.Delete(), EDatabaseError);
    EXPECT_THROW(cds.Next(), EDatabaseError);
    EXPECT_THROW(cds.Post(), EDatabaseError);
    EXPECT_THROW(cds.Open(), EDatabaseError);  // no packet to open with
    EXPECT_NO_THROW(cds.Cancel());
    EXPECT_TRUE(cds.IsEmpty());
    EXPECT_EQ(cds.RecordCount(), 0);
    EXPECT_THROW(cds.AddField("CD", TFieldType::ftString, 2), EDatabaseError);  // duplicate
    cds.SetData(ThreeRows(cds));
    EXPECT_THROW(cds.AddField("XX", TFieldType::ftString, 2), EDatabaseError);  // open
}

TEST_F(DataSetEvents, ReadOnlySetRefusesChanges) {
    cds.SetReadOnly(true);
    EXPECT_FALSE(cds.CanModify());
    EXPECT_THROW(cds.Insert(), EDatabaseError);
    EXPECT_THROW(cds.Edit(), EDatabaseError);
    EXPECT_THROW(cds.Delete(), EDatabaseError);
    EXPECT_EQ(cds.State(), dsBrowse);
}

TEST_F(DataSetEvents, AfterPostAndAfterDeleteMayReloadTheSet) {
    // As a screen does when the server recalculated: reload inside the after-event.
    log.On("AfterPost", [](TClientDataSet& ds) { ds.SetData(ThreeRows(ds)); });
    log.On("AfterDelete", [](TClientDataSet& ds) { ds.SetData(ThreeRows(ds)); });
    cds.Edit();
    cds.FieldByName("NM").SetAsString("Outro");
    cds.Post();
    EXPECT_EQ(cds.FieldByName("NM").AsString(), "Um");
    EXPECT_EQ(cds.ChangeCount(), 0);
    cds.Last();
    cds.Delete();
    EXPECT_EQ(cds.RecordCount(), 3);
    EXPECT_EQ(cds.State(), dsBrowse);
}

TEST_F(DataSetEvents, ABeforeEventThatChangesTheStateAbandonsTheOperation) {
    log.On("BeforeInsert", [](TClientDataSet& ds) { ds.Close(); });
    EXPECT_THROW(cds.Insert(), EDatabaseError);
    EXPECT_FALSE(cds.Active());
}

}  // namespace
}  // namespace hlv
