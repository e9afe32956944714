#include <gtest/gtest.h>

#include <stdexcept>

#include "platform/data/ClientDataSet.h"
#include "platform/data/DataSource.h"
#include "platform/hostlib/GridRoutines.h"
#include "platform/ui/DBGrid.h"
#include "platform/ui/ExtCtrls.h"
#include "platform/ui/Form.h"
#include "platform/ui/StdCtrls.h"

using namespace hlv;

namespace {

// A shown form with a grid over amounts (shown as "#,##0.00") and an edit
// to move the focus to.
class GridRoutinesTest : public ::testing::Test {
protected:
    GridRoutinesTest() {
        cds.AddField("CDTIPOOPER", TFieldType::ftString, 2);
        cds.AddField("VRSALDOCOMPOE", TFieldType::ftFloat).SetDisplayFormat("#,##0.00");
        dts.SetDataSet(&cds);
        grid.SetParent(&form);
        edit.SetParent(&form);
        grid.SetDataSource(&dts);
        grid.Columns().Add().SetFieldName("CDTIPOOPER");
        grid.Columns().Add().SetFieldName("VRSALDOCOMPOE");
        DataPacket p;
        p.columns = {{"CDTIPOOPER", TFieldType::ftString, 2}, {"VRSALDOCOMPOE", TFieldType::ftFloat, 0}};
        p.rows = {{Value("01"), Value(1234.5)}};
        cds.SetData(p);
        form.SetActiveControl(&grid);
        form.Show();
    }

    TForm form{nullptr, "frmTeste"};
    TClientDataSet cds{&form, "cdsTeste"};
    TDataSource dts{&form, "dtsTeste"};
    TDBGrid grid{&form, "dbgTeste"};
    TEdit edit{&form, "edtTeste"};
};

}  // namespace

TEST_F(GridRoutinesTest, GridTextGivesTheCellWithWhatIsBeingTyped) {
    EXPECT_EQ(GridText(grid, "CDTIPOOPER", false), "01");
    EXPECT_NE(GridText(grid, "VRSALDOCOMPOE", true), GridText(grid, "VRSALDOCOMPOE", false));  // grouped vs plain
    grid.SetSelectedIndex(0);
    form.TypeText("0");
    ASSERT_TRUE(grid.EditorMode());
    grid.InplaceEditor()->SetText("07");
    EXPECT_EQ(GridText(grid, "CDTIPOOPER", false), "07");  // typed, not yet in the field
    EXPECT_EQ(cds.FieldByName("CDTIPOOPER").AsString(), "01");
    EXPECT_EQ(GridText(grid, "cdtipooper", false), "07");
    EXPECT_EQ(GridText(grid, "NAOEXISTE", false), "");
    cds.Close();
    EXPECT_EQ(GridText(grid, "CDTIPOOPER", false), "");
}

TEST_F(GridRoutinesTest, IndiceColFindsTheColumnOfAField) {
    EXPECT_EQ(IndiceCol(grid, "CDTIPOOPER"), 0);
    EXPECT_EQ(IndiceCol(grid, "VRSALDOCOMPOE"), 1);
    EXPECT_EQ(IndiceCol(grid, "vrsaldocompoe"), 1);
    EXPECT_EQ(IndiceCol(grid, "NMTIPOOPER"), -1);
}

TEST_F(GridRoutinesTest, RefreshGridCommitsTheTypedCellThroughSetText) {
    std::vector<std::string> setTexts;
    cds.FieldByName("CDTIPOOPER").OnSetText = [&](TField& f, const std::string& text) {
        setTexts.push_back(text);
        f.SetAsString(text);
    };
    grid.SetSelectedIndex(0);
    form.TypeText("0");
    grid.InplaceEditor()->SetText("09");
    RefreshGrid(form);
    EXPECT_EQ(setTexts, std::vector<std::string>{"09"});
    EXPECT_EQ(cds.FieldByName("CDTIPOOPER").AsString(), "09");
    EXPECT_EQ(cds.State(), dsEdit);  // committed, not posted
    EXPECT_TRUE(grid.EditorMode());
}

TEST_F(GridRoutinesTest, RefreshGridPassesARefusalOnAndKeepsTheText) {
    cds.FieldByName("CDTIPOOPER").OnSetText = [](TField&, const std::string&) {
        throw std::runtime_error("Tipo de operação não cadastrado.");
    };
    grid.SetSelectedIndex(0);
    form.TypeText("0");
    grid.InplaceEditor()->SetText("99");
    EXPECT_THROW(RefreshGrid(form), std::runtime_error);
    ASSERT_TRUE(grid.EditorMode());
    EXPECT_EQ(grid.InplaceEditor()->Text(), "99");
    EXPECT_EQ(cds.FieldByName("CDTIPOOPER").AsString(), "01");
}

TEST_F(GridRoutinesTest, RefreshGridWithoutAnEditedCellDoesNothing) {
    int setTexts = 0;
    cds.FieldByName("CDTIPOOPER").OnSetText = [&](TField&, const std::string&) { ++setTexts; };
    RefreshGrid(form);  // focus in the grid, no editor
    edit.SetFocus();
    RefreshGrid(form);  // focus elsewhere
    EXPECT_EQ(setTexts, 0);
    EXPECT_EQ(cds.State(), dsBrowse);
}

TEST(SetChildEnabled, SwitchesTheControlsInsideNotTheContainer) {
    TForm form(nullptr, "frmTeste");
    TPanel header(&form, "panEmpresa");
    TPanel inner(&form, "panInterno");
    TEdit code(&form, "medEmpresa");
    TEdit deep(&form, "edtFundo");
    header.SetParent(&form);
    code.SetParent(&header);
    inner.SetParent(&header);
    deep.SetParent(&inner);

    SetChildEnabled(header, false);
    EXPECT_TRUE(header.Enabled());
    EXPECT_FALSE(code.Enabled());
    EXPECT_FALSE(inner.Enabled());
    EXPECT_TRUE(deep.Enabled());  // its own flag stays; it follows its parent
    EXPECT_FALSE(deep.EnabledInParents());

    SetChildEnabled(header, true);
    EXPECT_TRUE(code.Enabled());
    EXPECT_TRUE(deep.EnabledInParents());
}
