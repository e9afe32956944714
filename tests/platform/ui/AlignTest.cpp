// Aligned children share what a container leaves inside its own frame.
#include <gtest/gtest.h>

#include "platform/ui/ExtCtrls.h"
#include "platform/ui/Form.h"

using namespace hlv;

namespace {

struct UiAlign : ::testing::Test {
    TForm form{nullptr, "frm"};
    TPanel& panel = form.Own<TPanel>(&form, "panDeduzRec");
    TScrollBox& box = form.Own<TScrollBox>(&form, "scbDeduzRec");

    void SetUp() override {
        panel.SetParent(&form);
        panel.SetBounds(0, 0, 547, 199);
        box.SetParent(&panel);
        box.SetAlign(alClient);
    }
};

}  // namespace

TEST_F(UiAlign, APanelKeepsItsBevelsAndBorderFreeOfAlignedChildren) {
    // Default: a raised outer bevel of one pixel.
    EXPECT_EQ(box.BoundsRect(), Rect(1, 1, 546, 198));
    // Lowered inner bevel and a border of two, as the list panels are laid out.
    panel.SetBevelInner(bvLowered);
    panel.SetBorderWidth(2);
    EXPECT_EQ(box.BoundsRect(), Rect(4, 4, 543, 195));
    panel.SetBevelOuter(bvNone);
    panel.SetBevelInner(bvNone);
    panel.SetBorderWidth(0);
    EXPECT_EQ(box.BoundsRect(), Rect(0, 0, 547, 199));
}

TEST_F(UiAlign, AScrollBoxWithASingleBorderInsetsItsChildrenByTheFrame) {
    TPanel& inner = form.Own<TPanel>(&form, "panInner");
    inner.SetParent(&box);
    inner.SetAlign(alClient);
    panel.SetBevelOuter(bvNone);
    box.SetBorderStyle(bsSingle);
    EXPECT_EQ(inner.BoundsRect(), Rect(2, 2, 545, 197));
    box.SetBorderStyle(bsNone);
    EXPECT_EQ(inner.BoundsRect(), Rect(0, 0, 547, 199));
}
