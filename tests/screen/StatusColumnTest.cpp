// The months' status cell, read back pixel by pixel.
#include <gtest/gtest.h>

#include "platform/ui/ExtCtrls.h"
#include "platform/ui/Graphics.h"
#include "tests/screen/MonthsHelpers.h"

using namespace hlv;

namespace {

// Paints the months grid into a bitmap and compares the status cells with the two pictures kept on
// the form. The tests open months with chosen status letters, then either paint the whole grid or
// call the draw handler directly on a rectangle of their own. ExpectCell works out the colour each
// pixel must have from the picture, its offset and the background. Surfaces are filled with a
// marker colour first, so a pixel nobody painted can be recognised.
constexpr int kStatusCol = 5;
constexpr TColor kMarker = clFuchsia;

class StatusColumn : public MonthsFixture {
protected:
    // Paints the whole grid and returns the picture.
    TBitmap Paint() {
        TBitmap bmp(Grid().Width(), Grid().Height(), kMarker);
        Grid().Paint(bmp.Canvas());
        return bmp;
    }

    // Checks that the cell shows `picture` (null: nothing) at left + 8,
    // top, over background `back`, cut at the cell's bottom.
    void ExpectCell(const TBitmap& bmp, const TRect& cell, const TBitmap* picture, TColor back) {
        int wrong = 0;
        for (int y = cell.Top; y < cell.Bottom; ++y)
            for (int x = cell.Left; x < cell.Right; ++x) {
                TColor expected = back;
                const int px = x - (cell.Left + 8), py = y - cell.Top;
                // For a cell with Left 4 the picture starts at x 12, where px is 0. The loops end
                // at the cell's edges, so a picture taller than the cell is compared only as far
                // as it fits.
                if (picture && px >= 0 && px < picture->Width() && py < picture->Height()) {
                    const TColor p = picture->Pixel(px, py);
                    // Olive counts as transparent and must show the cell's background. Teal gets
                    // no such treatment, so the calculated mark is expected with its teal square.
                    expected = p == clOlive ? back : p;
                }
                // The counter rises for each wrong pixel, since it is evaluated only after a
                // mismatch, but just the first five are described, to keep a failure readable.
                if (bmp.Pixel(x, y) != expected && wrong++ < 5)
                    ADD_FAILURE() << "pixel (" << x - cell.Left << ", " << y - cell.Top << ") of the cell is "
                                  << bmp.Pixel(x, y) << ", expected " << expected;
            }
        EXPECT_EQ(wrong, 0);
    }

    const TBitmap& Padlock() const { return frm->imgBloqueado->Picture(); }
    const TBitmap& Calculated() const { return frm->imgCalculado->Picture(); }
};

int Count(const TBitmap& b, TColor c) {
    int n = 0;
    for (TColor p : b.Pixels()) n += p == c;
    return n;
}

TEST_F(StatusColumn, ThePicturesAreSixteenSquareWithTheirBackgrounds) {
    ASSERT_EQ(Padlock().Width(), 16);
    ASSERT_EQ(Padlock().Height(), 16);
    ASSERT_EQ(Calculated().Width(), 16);
    ASSERT_EQ(Calculated().Height(), 16);
    EXPECT_GT(Count(Padlock(), clOlive), 0) << "the padlock's background is olive";
    // 16 x 16 gives 256 pixels; a count of 256 would mean a plain olive square that vanishes into
    // the background.
    EXPECT_LT(Count(Padlock(), clOlive), 256) << "and the padlock has a drawing";
    EXPECT_GT(Count(Calculated(), clTeal), 0) << "the calculated mark's background is teal";
    // An olive pixel here would be treated as transparent and leave a hole in the mark.
    EXPECT_EQ(Count(Calculated(), clOlive), 0);
}

TEST_F(StatusColumn, EachStatusShowsItsPictureOnTheCellBackground) {
    // Only the capitals B and C have a picture. The other five rows cover another letter, both
    // lower-case forms, the empty status and an unknown one, and must stay blank.
    OpenMonths({Mes(Month(2024, 1)).Status("B"),
                Mes(Month(2024, 2)).Status("C"),
                Mes(Month(2024, 3)).Status("P"),
                Mes(Month(2024, 4)).Status("b"),
                Mes(Month(2024, 5)).Status("c"),
                Mes(Month(2024, 6)).Status(""),
                Mes(Month(2024, 7)).Status("X")});
    const TBitmap bmp = Paint();
    const TColor back = Grid().Columns()[kStatusCol].Color();

    ExpectCell(bmp, Grid().CellRect(0, kStatusCol), &Padlock(), back);
    ExpectCell(bmp, Grid().CellRect(1, kStatusCol), &Calculated(), back);
    for (int row = 2; row < 7; ++row) {
        SCOPED_TRACE("row " + std::to_string(row));
        ExpectCell(bmp, Grid().CellRect(row, kStatusCol), nullptr, back);
    }
}

TEST_F(StatusColumn, TheSelectedCellShowsThePadlockOnTheSelectionColour) {
    OpenMonths({Mes(Month(2024, 1)).Status("B"), Mes(Month(2024, 2)).Status("C")});
    // Selects the status cell of the current row, the first one. The second row keeps the column's
    // colour, which shows that the highlight does not spread.
    ASSERT_TRUE(SelectColumn(kStatusCol));
    const TBitmap bmp = Paint();
    ExpectCell(bmp, Grid().CellRect(0, kStatusCol), &Padlock(), clHighlight);
    ExpectCell(bmp, Grid().CellRect(1, kStatusCol), &Calculated(), Grid().Columns()[kStatusCol].Color());
}

TEST_F(StatusColumn, ACellLowerThanThePictureCutsIt) {
    OpenMonths({Mes(Month(2024, 1)).Status("B")});
    TCanvas& canvas = Grid().Canvas();
    canvas.Brush.Color = kMarker;
    canvas.FillRect(Grid().ClientRect());
    // The handler is expected to fill the cell with the brush it finds, so a colour used nowhere
    // else here proves where the background came from.
    canvas.Brush.Color = clLime;

    // The picture covers x 12 to 27 and y 3 to 12, so 10 of its 16 rows are visible and 6 must be
    // cut off.
    const TRect cell = Rect(4, 3, 44, 13);  // 10 pixels high
    frm->dbgReceitaBrutaDrawColumnCell(&Grid(), cell, kStatusCol, Grid().Columns()[kStatusCol], TGridDrawState());

    const TBitmap& drawn = canvas.Bitmap();
    ExpectCell(drawn, cell, &Padlock(), clLime);
    // Bottom is exclusive: y 13 is the first line outside the cell, and the uncut picture would
    // have reached y 18.
    for (int x = 0; x < 50; ++x) EXPECT_EQ(drawn.Pixel(x, cell.Bottom), kMarker) << "below the cell at x " << x;
    EXPECT_EQ(drawn.Pixel(cell.Right, cell.Top), kMarker);
}

TEST_F(StatusColumn, OtherColumnsAreLeftAsTheGridDrewThem) {
    OpenMonths({Mes(Month(2024, 1)).Status("B")});
    TCanvas& canvas = Grid().Canvas();
    canvas.Brush.Color = kMarker;
    canvas.FillRect(Grid().ClientRect());
    canvas.Brush.Color = clLime;
    // Runs through columns 0 to 4. The lime brush is set beforehand, so even a bare background
    // fill by the handler would change the marker count.
    for (int col = 0; col < kStatusCol; ++col)
        frm->dbgReceitaBrutaDrawColumnCell(&Grid(), Rect(0, 0, 60, 17), col, Grid().Columns()[col], TGridDrawState());
    EXPECT_EQ(Count(canvas.Bitmap(), kMarker), static_cast<int>(canvas.Bitmap().Pixels().size()));
}

TEST_F(StatusColumn, TheGridStillDrawsTheOtherCellsTexts) {
    OpenMonths({Mes(Month(2024, 3)).Status("B").Compoe(1234.5)});
    // No marker is needed, because this test reads the texts recorded by the canvas and not its
    // pixels.
    TBitmap bmp(Grid().Width(), Grid().Height());
    Grid().Paint(bmp.Canvas());
    bool month = false, amount = false;
    for (const auto& t : bmp.Canvas().Texts()) {
        month = month || t.Text == "3 - Março";
        amount = amount || t.Text == "1,234.50";
    }
    EXPECT_TRUE(month);
    EXPECT_TRUE(amount);
}

}  // namespace
