// The screen as designed: the bands, pages and panels in their places inside
// the host's client area, and the state of the controls before any data.
#include <gtest/gtest.h>

#include "platform/ui/ComCtrls.h"
#include "platform/ui/ExtCtrls.h"
#include "platform/ui/Menus.h"
#include "platform/ui/Spin.h"
#include "tests/screen/ScreenFixture.h"

using namespace hlv;

namespace {

// Adds nothing to the fixture but a suite name. createOnSetUp keeps its default of true, so frm
// already points to a created screen when a test body starts.
class ScreenLayout : public ScreenFixture {};

// The form is 555 x 638 as designed; a host's window frame leaves it a client
// area of 547 x 602, in which the bands and pages fall on the described places.
TEST_F(ScreenLayout, BandsPagesAndPanelsHaveTheirPlaces) {
    // The designed size has to be read before SetBounds below replaces it with the client area.
    EXPECT_EQ(frm->Width(), 555);
    EXPECT_EQ(frm->Height(), 638);
    // An ASSERT, since every position below depends on these bounds: if the resize throws, Run
    // returns false and the test stops here.
    ASSERT_TRUE(Run([this] { frm->SetBounds(563, 27, 547, 602); }));

    // The casts give the braced list one element type; pointers to different control classes would
    // not deduce.
    for (TControl* band : {static_cast<TControl*>(frm->panMenu), static_cast<TControl*>(frm->panEmpresa),
                           static_cast<TControl*>(frm->pgcPadrao), static_cast<TControl*>(frm->panNavigator)}) {
        EXPECT_EQ(band->Left(), 0) << band->Name();
        EXPECT_EQ(band->Width(), 547) << band->Name();
    }
    // The bands stack without gaps: panEmpresa covers 28 to 81 (28 + 53), pgcPadrao 81 to 574 (81
    // + 493), and panNavigator starts there, with 28 of the 602 left. Changing one height moves
    // the tops below it.
    EXPECT_EQ(frm->panMenu->Top(), 0);
    EXPECT_EQ(frm->panEmpresa->Top(), 28);
    EXPECT_EQ(frm->panEmpresa->Height(), 53);
    EXPECT_EQ(frm->pgcPadrao->Top(), 81);
    EXPECT_EQ(frm->pgcPadrao->Height(), 493);
    EXPECT_EQ(frm->panNavigator->Top(), 574);

    // Stops the test on a wrong count, so that Pages(0) and Pages(1) are not asked for pages that
    // do not exist.
    ASSERT_EQ(frm->pgcPadrao->PageCount(), 2);
    EXPECT_EQ(frm->pgcPadrao->Pages(0), frm->tshPadrao);
    EXPECT_EQ(frm->pgcPadrao->Pages(1), frm->tshReceita);
    EXPECT_TRUE(frm->tshPadrao->TabVisible());

    // Here top is measured inside the parent page, not the form, so both pages start again at 0.
    struct Band {
        TControl* control;
        TWinControl* parent;
        int top, height;
    };
    // Each top is the sum of the heights above it on its page: 25 + 216 = 241, 241 + 25 = 266.
    // Both pages fill to the same depth, 266 + 199 = 30 + 435 = 465.
    const Band bands[] = {
        {frm->panCompoe, frm->tshPadrao, 0, 25},     {frm->panDbgPadrao, frm->tshPadrao, 25, 216},
        {frm->panDeduz, frm->tshPadrao, 241, 25},    {frm->panDeduzRec, frm->tshPadrao, 266, 199},
        {frm->panAno, frm->tshReceita, 0, 30},       {frm->panMes, frm->tshReceita, 30, 435},
    };
    for (const Band& b : bands) {
        EXPECT_EQ(b.control->Parent(), b.parent) << b.control->Name();
        EXPECT_EQ(b.control->Top(), b.top) << b.control->Name();
        EXPECT_EQ(b.control->Height(), b.height) << b.control->Name();
    }
    // The grids in their scroll boxes.
    EXPECT_EQ(frm->dbgPadrao->Parent(), frm->scbFolhaDados);
    EXPECT_EQ(frm->scbFolhaDados->Parent(), frm->panDbgPadrao);
    EXPECT_EQ(frm->dbgDeduzRec->Parent(), frm->scbDeduzRec);
    EXPECT_EQ(frm->scbDeduzRec->Parent(), frm->panDeduzRec);
    EXPECT_EQ(frm->dbgReceitaBruta->Parent(), frm->scbMes);
    EXPECT_EQ(frm->scbMes->Parent(), frm->panMes);
    EXPECT_EQ(frm->lblAno->Parent(), frm->panAno);
    EXPECT_EQ(frm->spinAno->Parent(), frm->panAno);
    EXPECT_EQ(frm->lblAno->Left(), 6);
    EXPECT_EQ(frm->lblAno->Top(), 7);
    EXPECT_EQ(frm->lblCompoe->Parent(), frm->panCompoe);
    EXPECT_EQ(frm->lblDeduz->Parent(), frm->panDeduz);
    for (TControl* c : {static_cast<TControl*>(frm->lblEmpresa), static_cast<TControl*>(frm->medEmpresa),
                        static_cast<TControl*>(frm->sbtEmpresa), static_cast<TControl*>(frm->edtNMEmpresa),
                        static_cast<TControl*>(frm->imgBloqueado), static_cast<TControl*>(frm->imgCalculado),
                        static_cast<TControl*>(frm->lblTabelaSN), static_cast<TControl*>(frm->medTabelaSN),
                        static_cast<TControl*>(frm->btnTabelaSN), static_cast<TControl*>(frm->edtNmTabelaSN)})
        EXPECT_EQ(c->Parent(), frm->panEmpresa) << c->Name();
    for (TControl* c : {frm->sbtCalcReceita, frm->sbtBlockReceita}) EXPECT_EQ(c->Parent(), frm->panMenu) << c->Name();
}

TEST_F(ScreenLayout, StartStateAsDesigned) {
    // A second form, built by its constructor alone, because frm has already been through the
    // module entry and FormCreate. Being a local, it is destroyed when the test body ends, before
    // TearDown.
    TfrmReceitaBruta design(nullptr);
    EXPECT_FALSE(design.sbtCalcReceita->Enabled());
    EXPECT_FALSE(design.sbtBlockReceita->Enabled());
    EXPECT_TRUE(design.mnuTipoOper->Checked());
    EXPECT_FALSE(design.mnuRecBruta->Checked());
    EXPECT_EQ(design.spinAno->Value(), 1900);
    EXPECT_FALSE(design.mnuListagem->Enabled());
    EXPECT_FALSE(design.sbtImprimir->Enabled());
    EXPECT_EQ(design.pgcPadrao->ActivePage(), design.tshPadrao);
}

}  // namespace
