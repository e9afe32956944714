#include "tests/screen/MonthsHelpers.h"

#include "platform/ui/Menus.h"
#include "platform/ui/Spin.h"

using namespace hlv;

void MonthsFixture::OpenMonths(const std::vector<MonthRow>& rows, const std::string& year) {
    // The table edit takes two digits; the code is brought to its five.
    EnterHeader("01", "1");
    ASSERT_TRUE(Run([this] { frm->mnuRecBrutaClick(frm->mnuRecBruta); }));
    frm->spinAno->SetText(year);
    Server().QueueData("GetReceitaBruta", MonthsPacket(rows));
    ASSERT_TRUE(Focus(frm->dbgReceitaBruta)) << Host().Log();
    ASSERT_EQ(Months().State(), dsBrowse) << Host().Log();
    ASSERT_EQ(Server().PendingAnswers(), 0u) << "the months were not loaded once";
    ClearCalls();
    ClearHost();
}

bool MonthsFixture::TypeCell(const std::string& text) {
    return Run([this, text] { Grid().TypeText(text); });
}

bool MonthsFixture::SelectColumn(int col) {
    return Run([this, col] { Grid().ClickCell(Grid().Row(), col); });
}

bool MonthsFixture::NewMonth(const std::string& monthText, std::optional<double> saldoAnterior) {
    if (!Incluir()) return false;
    if (!TypeCell(monthText)) return false;
    Server().QueueData("GetSaldoNegativo", ReceitaAnteriorPacket(saldoAnterior));
    Server().QueueData("GetVdReceitaBruta", VdReceitaPacket({}));
    return SelectColumn(1);
}

void MonthsFixture::QueueMonthTests(std::optional<double> carried) {
    Server().QueueData("GetSaldoNegativo", ReceitaAnteriorPacket(carried));
    Server().QueueData("GetVdReceitaBruta", VdReceitaPacket({}));
    Server().QueueData("GetSaldoNegativo", ReceitaAnteriorPacket(carried));
}

void MonthsFixture::QueuePostGuard(const DataPacket& later, std::optional<double> carried) {
    QueueMonthTests(carried);
    Server().QueueData("GetReceitaByStat", later);
}

Strings MonthsFixture::CallsFrom(const std::string& method) {
    Strings out;
    for (const auto& c : Calls())
        if (c.rfind(method + "(", 0) == 0) out.push_back(c);
    return out;
}

Strings MonthsFixture::Questions() {
    Strings out;
    for (const auto& q : Host().Questions()) out.push_back(q.text);
    return out;
}

