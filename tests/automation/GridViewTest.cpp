// How `show` prints a grid: owner-drawn cells recognised by what the drawing
// left (a picture of the form, the text, or nothing), and the state line.
#include <gtest/gtest.h>

#include "automation/GridView.h"
#include "platform/data/ClientDataSet.h"
#include "platform/data/DataSource.h"
#include "platform/ui/DBGrid.h"
#include "platform/ui/ExtCtrls.h"
#include "platform/ui/Form.h"
#include "platform/ui/Graphics.h"

using namespace hlv;
using namespace hlv::script;

namespace {

// A 16 x 16 picture: a background colour with a square of another in it.
TBitmap Picture(TColor background, TColor mark) {
    TBitmap b(16, 16, background);
    for (int y = 4; y < 12; ++y)
        for (int x = 5; x < 11; ++x) b.SetPixel(x, y, mark);
    return b;
}

class GridViewTest : public ::testing::Test {
protected:
    void SetUp() override {
        padlock.SetPicture(Picture(clOlive, clGray));           // olive: takes the cell's colour
        calculated.SetPicture(Picture(clTeal, clWhite));        // keeps its own background
        other.SetPicture(Picture(clOlive, clRed));
        plain.SetPicture(TBitmap(16, 16, clWindow));           // a picture of one colour matches nothing

        data.AddField("CODE", TFieldType::ftString, 2);
        data.AddField("STATUS", TFieldType::ftString, 1);
        source.SetDataSet(&data);
        grid.SetDataSource(&source);
        grid.Columns().Add().SetFieldName("CODE");
        grid.Columns().Add().SetFieldName("STATUS");
        grid.Columns()[1].SetTitleCaption("Status");
    }

    void Fill(const std::vector<std::pair<std::string, std::string>>& rows) {
        data.CreateDataSet();
        for (const auto& [code, status] : rows) {
            data.Append();
            data.FieldByName("CODE").SetAsString(code);
            data.FieldByName("STATUS").SetAsString(status);
            data.Post();
        }
        data.First();
    }

    // The status cell as the months grid draws it: the letter covered, then
    // the picture of the status, 8 pixels in, olive taking the brush colour.
    void DrawStatusPictures() {
        grid.OnDrawColumnCell = [this](TObject*, const TRect& r, int, TColumn& column, TGridDrawState) {
            if (column.FieldName() != "STATUS") return;
            TCanvas& canvas = grid.Canvas();
            canvas.FillRect(r);
            const std::string s = column.Field()->AsString();
            const TImage* image = s == "B" ? &padlock : s == "C" ? &calculated : s == "X" ? &other : nullptr;
            if (!image) return;
            const TBitmap& p = image->Picture();
            canvas.BrushCopy(Bounds(r.Left + 8, r.Top, p.Width(), r.Bottom - r.Top), p, Rect(0, 0, 16, 16), clOlive);
        };
    }

    TForm form{nullptr, "frmTest"};
    TImage& padlock = form.Own<TImage>(&form, "imgBloqueado");
    TImage& calculated = form.Own<TImage>(&form, "imgCalculado");
    TImage& other = form.Own<TImage>(&form, "imgOutro");
    TImage& plain = form.Own<TImage>(&form, "imgLiso");
    TDBGrid& grid = form.Own<TDBGrid>(&form, "grid");
    TClientDataSet data;
    TDataSource source;
};

TEST_F(GridViewTest, CellsWithoutOwnerDrawingShowTheirText) {
    Fill({{"01", "B"}});
    EXPECT_EQ(CellView(form, grid, 0, 0), "\"01\"");
    EXPECT_EQ(CellView(form, grid, 0, 1), "\"B\"");
}

TEST_F(GridViewTest, OwnerDrawnCellsShowWhatTheDrawingLeft) {
    DrawStatusPictures();
    Fill({{"01", "B"}, {"02", "C"}, {"03", "P"}, {"04", ""}, {"05", "X"}});
    EXPECT_EQ(CellView(form, grid, 0, 1), "[padlock]");
    EXPECT_EQ(CellView(form, grid, 1, 1), "[calculated]");
    EXPECT_EQ(CellView(form, grid, 2, 1), "\"\"");  // the letter covered, nothing drawn
    EXPECT_EQ(CellView(form, grid, 3, 1), "\"\"");
    EXPECT_EQ(CellView(form, grid, 4, 1), "[imgOutro]");  // a picture without a word of its own
    // The handler leaves the other column alone: its text stays.
    EXPECT_EQ(CellView(form, grid, 0, 0), "\"01\"");
    // The view put the grid's own handler back.
    ASSERT_TRUE(static_cast<bool>(grid.OnDrawColumnCell));
    TBitmap b(grid.CellRect(0, 1).Right, grid.CellRect(0, 1).Bottom);
    grid.DrawCell(0, 1, b.Canvas());
    EXPECT_EQ(CellView(form, grid, 0, 1), "[padlock]");
}

TEST_F(GridViewTest, ThePictureIsFoundOnTheSelectionColourToo) {
    DrawStatusPictures();
    grid.SetOptions(grid.Options().Include(dgAlwaysShowSelection));
    Fill({{"01", "B"}, {"02", "C"}});
    grid.SetSelectedIndex(1);  // the current row's status cell is drawn highlighted
    EXPECT_EQ(CellView(form, grid, 0, 1), "[padlock]");
    EXPECT_EQ(CellView(form, grid, 1, 1), "[calculated]");
}

TEST_F(GridViewTest, APictureCutByALowCellIsStillRecognised) {
    DrawStatusPictures();
    grid.SetDefaultRowHeight(10);
    Fill({{"01", "B"}});
    EXPECT_EQ(CellView(form, grid, 0, 1), "[padlock]");
}

TEST_F(GridViewTest, TheGridLines) {
    DrawStatusPictures();
    auto closed = GridView(form, grid);
    EXPECT_EQ(closed, (std::vector<std::string>{"grid \"CODE\" | \"Status\"",
                                                "  row none, column CODE, dsInactive, hidden"}));

    Fill({});
    auto empty = GridView(form, grid);
    EXPECT_EQ(empty, (std::vector<std::string>{"grid \"CODE\" | \"Status\"", "  (no rows)",
                                               "  row none, column CODE, dsBrowse, hidden"}));

    Fill({{"01", "B"}, {"02", "P"}});
    data.Next();
    grid.Columns()[1].SetVisible(false);  // hidden columns are not shown
    auto rows = GridView(form, grid);
    EXPECT_EQ(rows, (std::vector<std::string>{"grid \"CODE\"", "  1 \"01\"", "  2 \"02\"",
                                              "  row 2, column CODE, dsBrowse, hidden"}));
}

TEST_F(GridViewTest, TheStateLineShowsTheOpenEditor) {
    Fill({{"01", "B"}});
    data.Edit();
    ASSERT_TRUE(grid.ShowEditor());
    grid.InplaceEditor()->SetText("0\"9");
    auto lines = GridView(form, grid);
    EXPECT_EQ(lines.at(1), "  1 \"0\\\"9\" | \"B\"");  // the cell shows what is typed
    EXPECT_EQ(lines.at(2), "  row 1, column CODE, dsEdit, editor \"0\\\"9\", hidden");
}

}  // namespace
