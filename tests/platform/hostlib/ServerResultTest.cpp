#include <gtest/gtest.h>

#include "platform/data/Abort.h"
#include "platform/hostlib/Errors.h"
#include "platform/hostlib/testing/ScriptedHostServices.h"
#include "platform/hostlib/ServerResult.h"
#include "platform/ui/Application.h"

using namespace hlv;

namespace {

DataPacket OneCompany() {
    DataPacket p;
    p.columns = {{"CDEMPRESA", TFieldType::ftString, 2}, {"NMEMPRESA", TFieldType::ftString, 40}};
    p.rows = {{Value("01"), Value("Empresa Um")}};
    return p;
}

TServerAnswer Refused(std::string message) {
    TServerAnswer a;
    a.ok = false;
    a.message = std::move(message);
    return a;
}

class CheckResultServTest : public ::testing::Test {
protected:
    CheckResultServTest() {
        Application().SetShowExceptionHook([this](const std::string& m, std::exception_ptr) { loopShown.push_back(m); });
    }
    ~CheckResultServTest() override { Application().SetShowExceptionHook({}); }

    ScriptedHostServices host;
    THostServicesScope scope{host};
    std::vector<std::string> loopShown;
};

}  // namespace

TEST_F(CheckResultServTest, AcceptedAnswerGivesItsPacket) {
    TServerAnswer a;
    a.data = OneCompany();
    EXPECT_EQ(CheckResultServ(a, true, 0), OneCompany());
    EXPECT_TRUE(host.Lines().empty());
}

TEST_F(CheckResultServTest, AcceptedAnswerWithoutDataGivesAnEmptyPacket) {
    DataPacket p = CheckResultServ(TServerAnswer{}, true, 0);
    EXPECT_TRUE(p.columns.empty());
    EXPECT_TRUE(p.rows.empty());
}

TEST_F(CheckResultServTest, RefusalRaisesWithTheServerMessageShownOnceByTheLoop) {
    bool completed = Application().Dispatch([] {
        (void)CheckResultServ(Refused("Mês bloqueado não pode ser alterado."), true, 0);
        ADD_FAILURE() << "a refusal must end the handler";
    });
    EXPECT_FALSE(completed);
    EXPECT_EQ(loopShown, std::vector<std::string>{"Mês bloqueado não pode ser alterado."});
    EXPECT_TRUE(host.Errors().empty());  // not shown a second time by the routine
}

TEST_F(CheckResultServTest, RefusalCarriesTheMessageInTheException) {
    try {
        (void)CheckResultServ(Refused("Conflito"), true, 0);
        FAIL() << "no exception";
    } catch (const EServerRefusal& e) {
        EXPECT_STREQ(e.what(), "Conflito");
    }
}

TEST_F(CheckResultServTest, RefusalWithoutRaiseShowsHereAndAbortsSilently) {
    bool completed = Application().Dispatch([] { (void)CheckResultServ(Refused("Conflito"), false, 0); });
    EXPECT_FALSE(completed);
    EXPECT_EQ(host.Errors(), std::vector<std::string>{"Conflito"});
    EXPECT_TRUE(loopShown.empty());
}

TEST_F(CheckResultServTest, RefusalWithoutMessageStillSaysSomething) {
    EXPECT_THROW(
        {
            try {
                (void)CheckResultServ(Refused(""), true, 0);
            } catch (const EServerRefusal& e) {
                EXPECT_STREQ(e.what(), "O servidor de aplicação recusou a operação.");
                throw;
            }
        },
        EServerRefusal);
}

TEST_F(CheckResultServTest, MensErroInsideTheLoopIsShownOnce) {
    bool completed = Application().Dispatch([] { MensErro("Empresa não cadastrada.", true); });
    EXPECT_FALSE(completed);
    EXPECT_EQ(host.Errors().size(), 1u);
    EXPECT_TRUE(loopShown.empty());
}

// The short form is the raising form: the packet of an accepted answer, the
// server's message in EServerRefusal for a refused one, nothing shown here.
TEST_F(CheckResultServTest, ShortFormGivesThePacketOrRaisesTheRefusal) {
    TServerAnswer accepted;
    accepted.data = OneCompany();
    EXPECT_EQ(CheckResultServ(accepted), OneCompany());
    EXPECT_TRUE(CheckResultServ(TServerAnswer{}).rows.empty());
    try {
        (void)CheckResultServ(Refused("Conflito"));
        FAIL() << "no exception";
    } catch (const EServerRefusal& e) {
        EXPECT_STREQ(e.what(), "Conflito");
    }
    EXPECT_TRUE(host.Errors().empty());
}

// An answer passed on at once gives its packet up by moving it: the same
// packet as a copy, the same refusal.
TEST_F(CheckResultServTest, AnAnswerPassedOnGivesTheSamePacket) {
    TServerAnswer accepted;
    accepted.data = OneCompany();
    TServerAnswer moved = accepted;
    EXPECT_EQ(CheckResultServ(std::move(moved)), CheckResultServ(accepted));
    TServerAnswer refused = Refused("Conflito");
    try {
        (void)CheckResultServ(std::move(refused), true, 0);
        FAIL() << "no exception";
    } catch (const EServerRefusal& e) {
        EXPECT_STREQ(e.what(), "Conflito");
    }
}
