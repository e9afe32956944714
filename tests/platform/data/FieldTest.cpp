/*
 * Reads, writes, validates and formats the fields of a client data set that holds one stored row
 * under pt_BR settings. A write needs the set to be in edit or insert state; the value is
 * converted to the field's type, shown to OnValidate and stored, and then OnChange runs. A refusal
 * at any step before storing leaves the old value in place. Typed text goes through SetText, which
 * OnSetText can take over, and shown text comes from DisplayText or Text, which OnGetText can
 * replace. The last tests read other rows through TDisplayRecord without moving the set.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/data/ClientDataSet.h"
#include "platform/data/DataError.h"
#include "tests/platform/data/FormatGuard.h"

namespace hlv {
namespace {

using test::FormatGuard;

// A months set as the screen declares it, opened on one stored row.
class FieldTest : public ::testing::Test {
protected:
    // The values of the row must follow the order of the AddField calls, because the packet takes
    // its columns from those definitions.
    FieldTest() {
        cds.AddField("DTREFRECEITABR", TFieldType::ftDateTime);
        cds.AddField("CDEMPRESA", TFieldType::ftString, 2);
        cds.AddField("VRSALDOCOMPOE", TFieldType::ftFloat);
        cds.AddField("VRSALDODEDUZ", TFieldType::ftFloat);
        cds.AddField("VRRECEITABR", TFieldType::ftFloat);
        cds.AddField("CDMES", TFieldType::ftInteger);
        DataPacket p;
        p.columns = cds.FieldDefs();
        p.rows = {{Value(TDateTime::Encode(2024, 3, 1)), Value("01"), Value(1000.0), Value(300.0), Value(700.0),
                   Value(std::int32_t{3})}};
        cds.SetData(p);
    }
    TField& F(const char* name) { return cds.FieldByName(name); }

    // Declared before cds, so the locale is set before the set is built and restored only after
    // the set is gone.
    FormatGuard locale{"pt_BR"};
    TClientDataSet cds{nullptr, "cdsReceitaBruta"};
};

TEST_F(FieldTest, DeclaredProperties) {
    TField& f = F("CDEMPRESA");
    EXPECT_EQ(f.FieldName(), "CDEMPRESA");
    EXPECT_EQ(f.DisplayLabel(), "CDEMPRESA");  // defaults to the name
    f.SetDisplayLabel("Empresa");
    EXPECT_EQ(f.DisplayLabel(), "Empresa");
    EXPECT_EQ(f.Size(), 2);
    EXPECT_EQ(f.DataType(), TFieldType::ftString);
    EXPECT_EQ(F("VRSALDOCOMPOE").Size(), 0);
    // Indexes count from zero in the order of declaration, so the second field has index 1.
    EXPECT_EQ(f.Index(), 1);
    EXPECT_TRUE(f.Visible());
    EXPECT_EQ(&cds.FieldByName("cdempresa"), &f);  // names are case-insensitive
    // FindField answers null for an unknown name, where FieldByName throws.
    EXPECT_EQ(cds.FindField("NOPE"), nullptr);
    EXPECT_EQ(&f.DataSet(), &cds);
}

TEST_F(FieldTest, FieldByNameNamesTheMissingField) {
    try {
        cds.FieldByName("VRSALDONEGMES");
        // Reached only if no exception came; without it the test would pass silently.
        FAIL();
    } catch (const EDatabaseError& e) {
        EXPECT_EQ(std::string(e.what()), "cdsReceitaBruta: Field 'VRSALDONEGMES' not found");
    }
}

TEST_F(FieldTest, ReadsInEveryType) {
    EXPECT_DOUBLE_EQ(F("VRSALDOCOMPOE").AsFloat(), 1000);
    EXPECT_EQ(F("VRSALDOCOMPOE").AsInteger(), 1000);
    // AsString gives the plain number without grouping, even under pt_BR, where a display format
    // would show "1.000".
    EXPECT_EQ(F("VRSALDOCOMPOE").AsString(), "1000");
    EXPECT_EQ(F("CDMES").AsString(), "3");
    EXPECT_DOUBLE_EQ(F("CDMES").AsFloat(), 3);
    EXPECT_EQ(F("DTREFRECEITABR").AsDateTime(), TDateTime::Encode(2024, 3, 1));
    EXPECT_EQ(F("DTREFRECEITABR").AsString(), "01/03/2024");
    // The text "01" is read as the number 1, while Value() below keeps the leading zero.
    EXPECT_EQ(F("CDEMPRESA").AsInteger(), 1);
    // A date does not convert to a number; it is refused rather than giving a day count.
    EXPECT_THROW(F("DTREFRECEITABR").AsFloat(), EConvertError);
    EXPECT_EQ(F("CDEMPRESA").Value(), Value("01"));
}

// Each setter accepts one C++ type and converts it to the field's own type, so Value() must
// compare equal to a Value of that field type.
TEST_F(FieldTest, WritesConvertToTheFieldType) {
    cds.Edit();
    // In pt_BR '.' groups thousands and ',' marks decimals, so "1.234,5" becomes 1234.5.
    F("VRSALDOCOMPOE").SetAsString("1.234,5");
    EXPECT_EQ(F("VRSALDOCOMPOE").Value(), Value(1234.5));
    F("CDMES").SetAsFloat(2.5);  // rounds half away from zero
    EXPECT_EQ(F("CDMES").Value(), Value(std::int32_t{3}));
    F("CDMES").SetAsFloat(-2.5);
    EXPECT_EQ(F("CDMES").AsInteger(), -3);
    F("VRSALDODEDUZ").SetAsInteger(7);
    EXPECT_EQ(F("VRSALDODEDUZ").Value(), Value(7.0));
    F("CDEMPRESA").SetAsInteger(12);
    EXPECT_EQ(F("CDEMPRESA").Value(), Value("12"));
    F("DTREFRECEITABR").SetAsString("01/04/2024");
    EXPECT_EQ(F("DTREFRECEITABR").AsDateTime(), TDateTime::Encode(2024, 4, 1));
    // Empty text makes a date field null. A string field keeps it as an empty text, as
    // NullAndClear shows.
    F("DTREFRECEITABR").SetAsString("");
    EXPECT_TRUE(F("DTREFRECEITABR").IsNull());
    // '.' must be followed by a group of three digits here, so "12.5" is refused rather than read
    // as 125.
    EXPECT_THROW(F("VRSALDOCOMPOE").SetAsString("12.5"), EConvertError);
    EXPECT_THROW(F("VRSALDOCOMPOE").SetAsDateTime(TDateTime()), EConvertError);
    // 3e9 is beyond the 32-bit maximum of 2147483647, and it must be refused rather than wrapped.
    EXPECT_THROW(F("CDMES").SetAsFloat(3e9), EConvertError);
    EXPECT_THROW(F("VRSALDOCOMPOE").SetAsFloat(NAN), EConvertError);
    EXPECT_EQ(F("VRSALDOCOMPOE").Value(), Value(1234.5));  // refused writes store nothing
}

TEST_F(FieldTest, ATypedTextThatIsNoNumberIsRefusedWithAMessageForTheUser) {
    cds.Edit();
    try {
        F("VRSALDOCOMPOE").SetText("12a");
        FAIL() << "expected a conversion error";
    } catch (const EConvertError& e) {
        // Compares the whole message, including the quoted input, so any change of wording fails
        // here.
        EXPECT_STREQ(e.what(), "'12a' não é um valor numérico válido.");
    }
}

// Null reads as 0 or as empty text, so only IsNull() tells it apart from a stored zero or empty
// text.
TEST_F(FieldTest, NullAndClear) {
    cds.Edit();
    TField& f = F("VRSALDOCOMPOE");
    f.Clear();
    EXPECT_TRUE(f.IsNull());
    EXPECT_DOUBLE_EQ(f.AsFloat(), 0);
    EXPECT_EQ(f.AsString(), "");
    EXPECT_EQ(f.DisplayText(), "");
    f.SetValue(Value(5.0));
    EXPECT_FALSE(f.IsNull());
    F("CDEMPRESA").SetAsString("");
    EXPECT_FALSE(F("CDEMPRESA").IsNull());  // an empty text is a text
    F("CDEMPRESA").SetText("");
    EXPECT_TRUE(F("CDEMPRESA").IsNull());  // typing nothing leaves no value
}

TEST_F(FieldTest, TextLongerThanTheSizeIsRefused) {
    cds.Edit();
    EXPECT_NO_THROW(F("CDEMPRESA").SetAsString("çã"));  // two characters, four bytes
    try {
        F("CDEMPRESA").SetAsString("123");
        FAIL();
    } catch (const EDatabaseError& e) {
        EXPECT_NE(std::string(e.what()).find("CDEMPRESA"), std::string::npos);
    }
    // The refused "123" left the earlier text untouched.
    EXPECT_EQ(F("CDEMPRESA").AsString(), "çã");
    EXPECT_THROW(F("CDEMPRESA").SetAsString("\xC3"), EDatabaseError);  // not UTF-8: it could never be sent
    EXPECT_EQ(F("CDEMPRESA").AsString(), "çã");
}

TEST_F(FieldTest, WritingOutsideEditIsAnError) {
    // The set is open but only browsing; reading is allowed in that state, writing is not.
    EXPECT_THROW(F("CDEMPRESA").SetAsString("02"), EDatabaseError);
    cds.Close();
    EXPECT_TRUE(F("CDEMPRESA").IsNull());  // a closed set reads as null
    EXPECT_THROW(F("CDEMPRESA").SetAsString("02"), EDatabaseError);
}

TEST_F(FieldTest, ReadOnlyFieldRefusesWrites) {
    // The flag is set before Edit(), and the write fails although the set is in edit state.
    F("VRRECEITABR").SetReadOnly(true);
    cds.Edit();
    EXPECT_THROW(F("VRRECEITABR").SetAsFloat(1), EDatabaseError);
}

TEST_F(FieldTest, DisplayFormatShowsTheLocaleSeparators) {
    TField& f = F("VRSALDOCOMPOE");
    // The ',' and '.' of the picture stand for grouping and decimals, not for themselves: 1234.5
    // shows as "1.234,50" in pt_BR and as "1,234.50" in C.
    f.SetDisplayFormat("#,##0.00");
    cds.Edit();
    f.SetAsFloat(1234.5);
    EXPECT_EQ(f.DisplayText(), "1.234,50");
    EXPECT_EQ(f.Text(), "1234,5");  // the edit text is not formatted
    {
        // The inner guard changes the locale for this block only. The field picks up the new
        // separators at once, so it looks the settings up on each call.
        FormatGuard c("C");
        EXPECT_EQ(f.DisplayText(), "1,234.50");
        EXPECT_EQ(f.Text(), "1234.5");
    }
    f.SetAsFloat(0);
    EXPECT_EQ(f.DisplayText(), "0,00");
    f.SetAsFloat(-98765.432);
    // Rounded to two decimals: the last digit of .432 is dropped.
    EXPECT_EQ(f.DisplayText(), "-98.765,43");
    F("DTREFRECEITABR").SetDisplayFormat("mm/yyyy");
    EXPECT_EQ(F("DTREFRECEITABR").DisplayText(), "03/2024");
    EXPECT_EQ(F("DTREFRECEITABR").Text(), "01/03/2024");
}

TEST_F(FieldTest, GetTextEventGivesDisplayAndEditText) {
    std::vector<bool> asked;
    TField& f = F("DTREFRECEITABR");
    // The flag tells the handler which text is wanted: true for DisplayText, false for Text.
    f.OnGetText = [&](TField& sender, std::string& text, bool displayText) {
        asked.push_back(displayText);
        text = sender.IsNull() ? "" : std::to_string(sender.AsDateTime().Month()) + " - mês";
    };
    EXPECT_EQ(f.DisplayText(), "3 - mês");
    EXPECT_EQ(f.Text(), "3 - mês");
    EXPECT_EQ(asked, (std::vector<bool>{true, false}));
    EXPECT_EQ(f.AsString(), "01/03/2024");  // the value itself is not affected
}

// With a handler set, SetText stores nothing itself; the value changes only if the handler writes
// it.
TEST_F(FieldTest, SetTextEventReplacesTheConversion) {
    TField& f = F("DTREFRECEITABR");
    std::vector<std::string> seen;
    f.OnSetText = [&](TField& sender, const std::string& text) {
        seen.push_back(text);
        // Writing through SetAsDateTime does not call the handler again, which is why seen holds
        // only the three typed texts.
        if (text == "4") sender.SetAsDateTime(TDateTime::Encode(2024, 4, 1));
    };
    cds.Edit();
    f.SetText("4");
    EXPECT_EQ(f.AsDateTime(), TDateTime::Encode(2024, 4, 1));
    f.SetText("13");  // the handler ignores it: the value stays
    EXPECT_EQ(f.AsDateTime(), TDateTime::Encode(2024, 4, 1));
    f.SetText("");  // the handler decides about an empty text too
    EXPECT_FALSE(f.IsNull());
    EXPECT_EQ(seen, (std::vector<std::string>{"4", "13", ""}));
}

TEST_F(FieldTest, SetTextWithoutHandlerConvertsByType) {
    cds.Edit();
    F("VRSALDOCOMPOE").SetText("2.500,75");
    EXPECT_DOUBLE_EQ(F("VRSALDOCOMPOE").AsFloat(), 2500.75);
    F("VRSALDOCOMPOE").SetText("");
    EXPECT_TRUE(F("VRSALDOCOMPOE").IsNull());
    F("CDMES").SetText("11");
    EXPECT_EQ(F("CDMES").AsInteger(), 11);
    EXPECT_THROW(F("CDMES").SetText("onze"), EConvertError);
    // The failed conversion of "onze" left 11 in place.
    EXPECT_EQ(F("CDMES").AsInteger(), 11);
}

// During OnValidate the sender reads as the new value although it is not stored yet, while the
// other fields read as stored.
TEST_F(FieldTest, ValidateReadsTheNewValueAndCanRefuse) {
    TField& compoe = F("VRSALDOCOMPOE");
    std::vector<double> seenInHandler;
    std::vector<double> storedInHandler;
    compoe.OnValidate = [&](TField& sender) {
        seenInHandler.push_back(sender.AsFloat());
        storedInHandler.push_back(sender.DataSet().FieldByName("VRSALDODEDUZ").AsFloat());
        // The check throws before the other field is written, so refusing -1 leaves VRRECEITABR at
        // 500 - 300 = 200.
        if (sender.AsFloat() < 0) throw std::runtime_error("negative");
        // Working out another field from the new value, as the screen does.
        sender.DataSet().FieldByName("VRRECEITABR").SetAsFloat(sender.AsFloat() - 300);
    };
    cds.Edit();
    compoe.SetAsFloat(500);
    EXPECT_DOUBLE_EQ(compoe.AsFloat(), 500);
    EXPECT_DOUBLE_EQ(F("VRRECEITABR").AsFloat(), 200);
    EXPECT_THROW(compoe.SetAsFloat(-1), std::runtime_error);
    EXPECT_DOUBLE_EQ(compoe.AsFloat(), 500);  // refused: the old value stays
    EXPECT_DOUBLE_EQ(F("VRRECEITABR").AsFloat(), 200);
    EXPECT_EQ(seenInHandler, (std::vector<double>{500, -1}));
    EXPECT_EQ(storedInHandler, (std::vector<double>{300, 300}));
}

// Clearing is validated like a write. The handler sees null and refuses it, so the 10 stays, and
// the counter reaches 2 because refused runs count too.
TEST_F(FieldTest, ValidateRunsForTextAndClearToo) {
    int runs = 0;
    F("VRSALDOCOMPOE").OnValidate = [&](TField& f) {
        ++runs;
        if (f.IsNull()) throw std::runtime_error("required");
    };
    cds.Edit();
    F("VRSALDOCOMPOE").SetText("10");
    EXPECT_THROW(F("VRSALDOCOMPOE").Clear(), std::runtime_error);
    EXPECT_DOUBLE_EQ(F("VRSALDOCOMPOE").AsFloat(), 10);
    EXPECT_EQ(runs, 2);
}

TEST_F(FieldTest, OldValueIsTheValueWhenTheEditBegan) {
    TField& f = F("VRSALDOCOMPOE");
    // Outside an edit the old value is simply the current one.
    EXPECT_EQ(f.OldValue(), Value(1000.0));
    cds.Edit();
    f.SetAsFloat(1500);
    EXPECT_EQ(f.OldValue(), Value(1000.0));
    EXPECT_EQ(f.NewValue(), Value(1500.0));
    cds.Post();
    // Posting moves the base line: 1500 is now the value that the next edit starts from.
    EXPECT_EQ(f.OldValue(), Value(1500.0));
    cds.Edit();
    f.SetAsFloat(2000);
    EXPECT_EQ(f.OldValue(), Value(1500.0));
    cds.Cancel();
    EXPECT_EQ(f.Value(), Value(1500.0));
    cds.Append();
    EXPECT_TRUE(f.OldValue().IsNull());  // a new row had no value before
    f.SetAsFloat(1);
    EXPECT_EQ(f.NewValue(), Value(1.0));
}

// The handler reads 42 from the field itself, so the value is already in place when the event
// runs.
TEST_F(FieldTest, OnChangeRunsAfterTheValueIsStored) {
    std::vector<double> seen;
    F("VRSALDODEDUZ").OnChange = [&](TField& f) { seen.push_back(f.AsFloat()); };
    cds.Edit();
    F("VRSALDODEDUZ").SetAsFloat(42);
    EXPECT_EQ(seen, (std::vector<double>{42}));
}

TEST_F(FieldTest, DisplayRecordReadsAnotherRowWithoutMoving) {
    cds.Append();
    F("CDEMPRESA").SetAsString("02");
    cds.Post();
    // Goes back to the first row before AfterScroll is hooked, so that this move is not counted.
    cds.First();
    int scrolls = 0;
    cds.AfterScroll = [&](TClientDataSet&) { ++scrolls; };
    {
        // Row numbers here count from zero, so 1 is the second row. Until the object is destroyed,
        // the fields read from that row.
        TDisplayRecord row(cds, 1);
        EXPECT_EQ(F("CDEMPRESA").AsString(), "02");
        // A second object may be nested inside the first. Row 5 does not exist, so the fields read
        // as null instead of failing.
        TDisplayRecord outside(cds, 5);
        EXPECT_TRUE(F("CDEMPRESA").IsNull());
    }
    EXPECT_EQ(F("CDEMPRESA").AsString(), "01");
    // RecNo counts from one, unlike the row number given to TDisplayRecord.
    EXPECT_EQ(cds.RecNo(), 1);
    EXPECT_EQ(scrolls, 0);
}

// Insert() puts the new row before the current one, so "09" is shown first. It adds to the display
// rows at once, but RecordCount() stays at 1 until the row is posted.
TEST_F(FieldTest, DisplayRowsIncludeTheRowBeingInserted) {
    cds.Insert();
    F("CDEMPRESA").SetAsString("09");
    std::vector<std::string> shown;
    for (int r = 0; r < cds.DisplayRowCount(); ++r) {
        // Lives for one pass of the loop, so each row is released before the next one is selected.
        TDisplayRecord row(cds, r);
        shown.push_back(F("CDEMPRESA").AsString());
    }
    EXPECT_EQ(shown, (std::vector<std::string>{"09", "01"}));
    EXPECT_EQ(cds.RecordCount(), 1);
}

}  // namespace
}  // namespace hlv
