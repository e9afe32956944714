/*
 * Drives a client data set and checks what a TDataSource passes on to its links and to its
 * OnStateChange handler. The fixture wires one source to one recording link but leaves it without
 * a set; a test attaches the set, calls Load() to open it on two rows, and compares the recorded
 * names in order. Take() empties the record, so the next comparison covers only the steps in
 * between. The later tests cover links, sources and sets that go away while others still refer to
 * them.
 */
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/data/ClientDataSet.h"
#include "platform/data/DataSource.h"

namespace hlv {
namespace {

// A data-aware control that writes down what its data source tells it.
struct RecordingLink : IDataLink {
    explicit RecordingLink(std::string n = "link") : name(std::move(n)) {}
    void ActiveChanged() override { calls.push_back("Active"); }
    void DataSetChanged() override { calls.push_back("Changed"); }
    void DataSetScrolled() override { calls.push_back("Scrolled"); }
    // A null field is recorded as "*": starting an edit gives "Record:*", while writing VR gives
    // "Record:VR".
    void RecordChanged(TField* f) override { calls.push_back("Record:" + (f ? f->FieldName() : std::string("*"))); }
    void EditingChanged() override { calls.push_back("Editing"); }
    // The call is recorded before the hook runs, so a hook that throws still leaves its entry.
    void UpdateData() override {
        calls.push_back("UpdateData");
        if (onUpdate) onUpdate();
    }
    // The result says whether this link takes the focus. True ends the round, so links after it
    // are not asked.
    bool FocusFieldRequested(TField& f) override {
        calls.push_back("Focus:" + f.FieldName());
        return takesFocus;
    }
    void DataSourceDestroying(TDataSource&) override { calls.push_back("SourceGone"); }
    std::vector<std::string> Take() { return std::exchange(calls, {}); }

    std::string name;
    bool takesFocus = false;
    std::function<void()> onUpdate;
    std::vector<std::string> calls;
};

using Calls = std::vector<std::string>;

class DataSourceTest : public ::testing::Test {
protected:
    DataSourceTest() {
        cds.AddField("CD", TFieldType::ftString, 2);
        cds.AddField("VR", TFieldType::ftFloat);
        // The handler reads State() itself, so the source must already report the new state when
        // the event runs.
        dts.OnStateChange = [this](TObject* sender) {
            EXPECT_EQ(sender, &dts);
            states.push_back(DataSetStateName(dts.State()));
        };
        dts.AddLink(link);
    }
    // SetData opens the closed set. The columns come from the set's own definitions so that they
    // match, and there are two rows so that Next() has somewhere to go.
    void Load() {
        DataPacket p;
        p.columns = cds.FieldDefs();
        p.rows = {{Value("01"), Value(1.0)}, {Value("02"), Value(2.0)}};
        cds.SetData(p);
    }

    // Links outlive the data sources they are added to.
    RecordingLink link;
    TClientDataSet cds{nullptr, "cds"};
    TDataSource dts{nullptr, "dts"};
    // Destroyed first of the members, before dts and cds, so the handler that appends here must
    // not run during teardown.
    std::vector<std::string> states;
};

// Load() gives dsBrowse, detaching gives dsInactive, and attaching the set again while it is open
// gives dsBrowse once more.
TEST_F(DataSourceTest, StateWithoutASetIsInactive) {
    EXPECT_EQ(dts.DataSet(), nullptr);
    EXPECT_EQ(dts.State(), dsInactive);
    dts.SetDataSet(&cds);  // closed: no state change
    EXPECT_TRUE(states.empty());
    Load();
    dts.SetDataSet(nullptr);
    EXPECT_EQ(states, (std::vector<std::string>{"dsBrowse", "dsInactive"}));
    dts.SetDataSet(&cds);
    EXPECT_EQ(states.back(), "dsBrowse");
}

// Only a change of state is reported. The write to VR happens inside dsEdit and adds nothing, so
// the seven calls after the attach give six entries.
TEST_F(DataSourceTest, StateChangeOnEveryChangeOfTheSet) {
    dts.SetDataSet(&cds);
    Load();
    cds.Edit();
    cds.FieldByName("VR").SetAsFloat(5);
    cds.Post();
    cds.Insert();
    cds.Cancel();
    cds.Close();
    EXPECT_EQ(states, (std::vector<std::string>{"dsBrowse", "dsEdit", "dsBrowse", "dsInsert", "dsBrowse",
                                                "dsInactive"}));
}

TEST_F(DataSourceTest, LinksHearWhatChanged) {
    dts.SetDataSet(&cds);
    link.Take();
    Load();
    EXPECT_EQ(link.Take(), (Calls{"Active"}));
    cds.Next();
    EXPECT_EQ(link.Take(), (Calls{"Scrolled"}));
    cds.Edit();
    EXPECT_EQ(link.Take(), (Calls{"Editing", "Record:*"}));
    cds.FieldByName("VR").SetAsFloat(9);
    EXPECT_EQ(link.Take(), (Calls{"Record:VR"}));
    cds.Post();
    // UpdateData has to come first, because a control's pending input must be in the row before
    // the row is stored.
    EXPECT_EQ(link.Take(), (Calls{"UpdateData", "Editing", "Changed"}));
    // Next() moved to the second of two rows, so one row remains after this and the set stays
    // open: "Changed", not "Active".
    cds.Delete();
    EXPECT_EQ(link.Take(), (Calls{"Changed"}));
    cds.Close();
    EXPECT_EQ(link.Take(), (Calls{"Active"}));
}

TEST_F(DataSourceTest, PendingInputIsWrittenBeforeThePost) {
    dts.SetDataSet(&cds);
    Load();
    // A cell editor with typed text writes it when asked, before BeforePost reads the row.
    link.onUpdate = [this] {
        // Writing a field outside an edit throws, so the hook looks at the state first.
        if (cds.State() == dsEdit) cds.FieldByName("VR").SetText("42");
    };
    // Neither 0 nor the stored 1.0 can be mistaken for the 42 that the hook writes.
    double seenInBeforePost = 0;
    cds.BeforePost = [&](TClientDataSet& ds) { seenInBeforePost = ds.FieldByName("VR").AsFloat(); };
    cds.Edit();
    cds.Post();
    EXPECT_DOUBLE_EQ(seenInBeforePost, 42);
    EXPECT_DOUBLE_EQ(cds.FieldByName("VR").AsFloat(), 42);
    // A failing commit stops the post.
    link.onUpdate = [] { throw std::runtime_error("bad text"); };
    cds.Edit();
    EXPECT_THROW(cds.Post(), std::runtime_error);
    // The set stays in dsEdit, so the typed text can still be corrected or the edit cancelled.
    EXPECT_EQ(cds.State(), dsEdit);
}

// Nothing is written to the row between Edit() and Next(). The links must be asked for their input
// before the set decides whether the row is modified, or the 7 would be lost.
TEST_F(DataSourceTest, UnmodifiedRowTouchedByTheEditorIsPostedWhenMovingOn) {
    dts.SetDataSet(&cds);
    Load();
    link.onUpdate = [this] {
        if (cds.State() == dsEdit) cds.FieldByName("VR").SetText("7");
    };
    cds.Edit();
    cds.Next();  // the editor's text makes the row modified, so it is posted
    cds.First();
    EXPECT_DOUBLE_EQ(cds.FieldByName("VR").AsFloat(), 7);
}

// The request goes through every source of the set, in the order they were attached: a's link is
// asked before b's.
TEST_F(DataSourceTest, FocusControlAsksTheControlsInTurn) {
    RecordingLink first("first"), second("second");
    TDataSource a(nullptr, "a"), b(nullptr, "b");
    a.SetDataSet(&cds);
    b.SetDataSet(&cds);
    a.AddLink(first);
    b.AddLink(second);
    Load();
    first.Take();
    second.Take();

    cds.FieldByName("CD").FocusControl();  // nobody takes it: everybody is asked
    EXPECT_EQ(first.Take(), (Calls{"Focus:CD"}));
    EXPECT_EQ(second.Take(), (Calls{"Focus:CD"}));
    first.takesFocus = true;
    cds.FieldByName("VR").FocusControl();
    EXPECT_EQ(first.Take(), (Calls{"Focus:VR"}));
    EXPECT_TRUE(second.Take().empty());
}

// Both sources are attached while the set is closed, so each counts two changes: dsBrowse from
// Load() and dsEdit from Edit().
TEST_F(DataSourceTest, SeveralSourcesShowOneSet) {
    RecordingLink second;
    TDataSource other(nullptr, "other");
    other.AddLink(second);
    int otherStates = 0;
    other.OnStateChange = [&](TObject*) { ++otherStates; };
    dts.SetDataSet(&cds);
    other.SetDataSet(&cds);
    Load();
    cds.Edit();
    EXPECT_EQ(otherStates, 2);
    EXPECT_EQ(states.size(), 2u);
    EXPECT_EQ(cds.DataSources().size(), 2u);
}

// The source must cope with its list of links shrinking while it walks through it.
TEST_F(DataSourceTest, ALinkMayLeaveWhileBeingTold) {
    auto leaving = std::make_unique<RecordingLink>("leaving");
    struct Leaver : IDataLink {
        TDataSource* source;
        std::unique_ptr<RecordingLink>* victim;
        void DataSetScrolled() override {
            // The victim is taken off the source before it is destroyed, so the source keeps no
            // pointer to a dead link.
            source->RemoveLink(**victim);
            victim->reset();
            source->RemoveLink(*this);
        }
    } leaver;
    leaver.source = &dts;
    leaver.victim = &leaving;
    // The leaver is added before its victim, so the victim's turn is still to come when the leaver
    // destroys it.
    dts.AddLink(leaver);
    dts.AddLink(*leaving);
    dts.SetDataSet(&cds);
    Load();
    cds.Next();  // the leaver removes itself and destroys the next link: no call reaches it
    EXPECT_EQ(leaving, nullptr);
    cds.Next();
}

TEST_F(DataSourceTest, DestroyingTheSetDetachesItsSources) {
    auto set = std::make_unique<TClientDataSet>(nullptr, "tmp");
    set->AddField("A", TFieldType::ftString, 1);
    set->CreateDataSet();
    dts.SetDataSet(set.get());
    // Both records are emptied, so what follows comes from the destruction alone.
    states.clear();
    link.Take();
    set.reset();
    EXPECT_EQ(dts.DataSet(), nullptr);
    EXPECT_EQ(dts.State(), dsInactive);
    EXPECT_EQ(link.Take(), (Calls{"Active"}));
    EXPECT_TRUE(states.empty());  // the state event does not run while things are destroyed
}

TEST_F(DataSourceTest, DestroyingTheSourceTellsItsLinksAndTheSet) {
    // Declared outside the block, so the link is still there to be told when tmp is destroyed.
    RecordingLink l;
    {
        TDataSource tmp(nullptr, "tmp");
        tmp.AddLink(l);
        tmp.SetDataSet(&cds);
        l.Take();
    }
    EXPECT_EQ(l.Take(), (Calls{"SourceGone"}));
    EXPECT_TRUE(cds.DataSources().empty());
    Load();  // no dangling source to notify
}

// While controls are disabled, the edit, the write, the post and the move are held back and reach
// the link as a single "Changed".
TEST_F(DataSourceTest, DisabledControlsHearOnceWhenEnabled) {
    dts.SetDataSet(&cds);
    Load();
    link.Take();
    states.clear();
    cds.DisableControls();
    cds.Edit();
    cds.FieldByName("VR").SetAsFloat(3);
    cds.Post();
    cds.Next();
    EXPECT_EQ(link.Take(), (Calls{"UpdateData"}));  // input is still committed
    EXPECT_TRUE(states.empty());
    cds.EnableControls();
    EXPECT_EQ(link.Take(), (Calls{"Changed"}));
    EXPECT_TRUE(states.empty());  // back in the state it had
}

// With auto-edit off, Edit() on the source does nothing and raises no error.
TEST_F(DataSourceTest, AutoEditPutsABrowsedSetIntoEdit) {
    dts.SetDataSet(&cds);
    Load();
    dts.SetAutoEdit(false);
    dts.Edit();
    EXPECT_EQ(cds.State(), dsBrowse);
    dts.SetAutoEdit(true);
    dts.Edit();
    EXPECT_EQ(cds.State(), dsEdit);
}

}  // namespace
}  // namespace hlv
