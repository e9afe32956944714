#include <gtest/gtest.h>

#include <stdexcept>

#include "platform/hostlib/Messages.h"
#include "platform/hostlib/testing/ScriptedHostServices.h"

using namespace hlv;

namespace {

const char* const kCatalogue =
    "Excl|Confirma exclusão?\r\n"
    "mes|Mês\r\n"
    "1|1 - Janeiro\r\n"
    "E|Entrada\r\n"
    "Recalc_Mes|Atenção! Ao confirmar esta operação o sistema irá desbloquear os meses posteriores ao mês\\ncorrente e "
    "irá recalcular a receita. Confirma a operação?\r\n"
    "\r\n"
    "Pipe|a|b\r\n"
    "Barra|C:\\\\dados\n";

class MessagesTest : public ::testing::Test {
protected:
    void SetUp() override { msg.LoadFromText(kCatalogue); }
    ScriptedHostServices host;
    THostServicesScope scope{host};
    TMessages msg{nullptr, "msgPadrao"};
};

}  // namespace

TEST_F(MessagesTest, LooksUpTextsByExactKey) {
    EXPECT_EQ(msg.Msg("mes"), "Mês");
    EXPECT_EQ(msg.Msg("1"), "1 - Janeiro");
    EXPECT_EQ(msg.Msg("E"), "Entrada");
    EXPECT_EQ(msg.Msg("Pipe"), "a|b");
    EXPECT_EQ(msg.Msg("Barra"), "C:\\dados");
    EXPECT_TRUE(msg.HasMsg("mes"));
    EXPECT_FALSE(msg.HasMsg("Mes"));  // keys match with their capitals
}

TEST_F(MessagesTest, TwoLineTextBreaksAfterMes) {
    EXPECT_EQ(msg.Msg("Recalc_Mes"),
              "Atenção! Ao confirmar esta operação o sistema irá desbloquear os meses posteriores ao mês\r\n"
              "corrente e irá recalcular a receita. Confirma a operação?");
}

TEST_F(MessagesTest, MissingKeyGivesTheKeyItself) {
    EXPECT_EQ(msg.Msg("X"), "X");
    EXPECT_EQ(msg.Msg("Mes"), "Mes");
    EXPECT_EQ(msg.Msg(""), "");
    EXPECT_FALSE(msg.HasMsg("X"));
}

TEST_F(MessagesTest, ShowMsgAsksThroughTheHostAndReturnsSixOrSeven) {
    host.QueueYes();
    host.QueueNo();
    EXPECT_EQ(msg.ShowMsg("Excl", mtConfirmation, {mbYes, mbNo}, 0), 6);
    EXPECT_EQ(msg.ShowMsg("Recalc_Mes", mtConfirmation, {mbYes, mbNo}, 0), 7);
    EXPECT_EQ(msg.ShowMsg("Excl", mtConfirmation, {mbNo, mbYes}, 0), mrNo);  // nothing queued: No
    ASSERT_EQ(host.Questions().size(), 3u);
    EXPECT_EQ(host.Questions()[0].text, "Confirma exclusão?");
    EXPECT_EQ(host.Questions()[1].text, msg.Msg("Recalc_Mes"));
    EXPECT_FALSE(host.Questions()[2].queued);
    EXPECT_TRUE(host.Errors().empty());
}

TEST_F(MessagesTest, ShowMsgOfMissingKeyAsksTheKey) {
    host.QueueYes();
    EXPECT_EQ(msg.ShowMsg("Nao_Existe", mtConfirmation, {mbYes, mbNo}, 0), mrYes);
    EXPECT_EQ(host.Questions().at(0).text, "Nao_Existe");
}

TEST_F(MessagesTest, ShowMsgWithOkShowsTheText) {
    EXPECT_EQ(msg.ShowMsg("mes", mtInformation, {mbOK}, 0), mrOk);
    ASSERT_EQ(host.Errors().size(), 1u);
    EXPECT_EQ(host.Errors()[0], "Mês");
}

TEST_F(MessagesTest, ShowMsgRefusesButtonsNoHostCanShow) {
    EXPECT_THROW(msg.ShowMsg("Excl", mtConfirmation, {mbOK, mbCancel}, 0), std::invalid_argument);
    EXPECT_THROW(msg.ShowMsg("Excl", mtConfirmation, {mbYes, mbCancel}, 0), std::invalid_argument);
    EXPECT_THROW(msg.ShowMsg("Excl", mtConfirmation, {}, 0), std::invalid_argument);
    // A default that is not one of the buttons.
    EXPECT_THROW(msg.ShowMsg("Excl", mtConfirmation, {mbYes, mbNo}, 0, mbCancel), std::invalid_argument);
    EXPECT_TRUE(host.Lines().empty());
}

// The buttons and default reach the host; each answer comes back as it was.
struct QuestionCase {
    const char* name;
    TMsgDlgButtons buttons;
    TMsgDlgBtn defaultButton;
    int queued;
    TAskButtons asked;
    int defaultAnswer;
};

class MessagesQuestionTable : public MessagesTest, public ::testing::WithParamInterface<QuestionCase> {};

TEST_P(MessagesQuestionTable, ButtonsDefaultAndAnswer) {
    const QuestionCase& c = GetParam();
    host.QueueAnswer(c.queued);
    EXPECT_EQ(msg.ShowMsg("Excl", mtConfirmation, c.buttons, 0, c.defaultButton), c.queued);
    ASSERT_EQ(host.Questions().size(), 1u);
    EXPECT_EQ(host.Questions()[0].buttons, c.asked);
    EXPECT_EQ(host.Questions()[0].defaultAnswer, c.defaultAnswer);
}

INSTANTIATE_TEST_SUITE_P(
    Buttons, MessagesQuestionTable,
    ::testing::Values(QuestionCase{"YesNoDefaultYes", {mbYes, mbNo}, mbYes, mrYes, TAskButtons::YesNo, mrYes},
                      QuestionCase{"YesNoDefaultNo", {mbNo, mbYes}, mbNo, mrNo, TAskButtons::YesNo, mrNo},
                      QuestionCase{"ThreeWayCancel", {mbYes, mbNo, mbCancel}, mbYes, mrCancel,
                                   TAskButtons::YesNoCancel, mrYes},
                      QuestionCase{"ThreeWayDefaultCancel", {mbCancel, mbYes, mbNo}, mbCancel, mrNo,
                                   TAskButtons::YesNoCancel, mrCancel}),
    [](const auto& row) { return std::string(row.param.name); });

TEST(QuestionAbout, NamesWhatTheQuestionIsAbout) {
    EXPECT_EQ(QuestionAbout("Confirma exclusão?", "do mês 03/2024"), "Confirma exclusão do mês 03/2024?");
    EXPECT_EQ(QuestionAbout("Confirma exclusão ?", "do mês 03/2024"), "Confirma exclusão do mês 03/2024?");
    EXPECT_EQ(QuestionAbout("Confirma exclusão", "do mês 03/2024"), "Confirma exclusão do mês 03/2024?");
    EXPECT_EQ(QuestionAbout("Confirma exclusão?", ""), "Confirma exclusão?");
}

TEST(Messages, BadEntriesAreRefusedAndTheCatalogueKept) {
    TMessages msg;
    msg.SetItems({"A|um"});
    EXPECT_THROW(msg.SetItems({"B|dois", "sem barra"}), std::invalid_argument);
    EXPECT_THROW(msg.SetItems({"|sem chave"}), std::invalid_argument);
    EXPECT_THROW(msg.SetItems({"A|um", "A|outra"}), std::invalid_argument);
    EXPECT_THROW(msg.LoadFromText("A|um\nB|\\t"), std::invalid_argument);
    EXPECT_THROW(msg.LoadFromText("A|um\nsem barra\n"), std::invalid_argument);
    EXPECT_EQ(msg.Msg("A"), "um");
    EXPECT_EQ(msg.Msg("B"), "B");
    EXPECT_EQ(msg.Items(), std::vector<std::string>{"A|um"});
}

TEST(Messages, ItemsAreTakenLiterally) {
    TMessages msg;
    msg.SetItems({"Dois|linha 1\r\nlinha 2", "Vazio|"});
    EXPECT_EQ(msg.Msg("Dois"), "linha 1\r\nlinha 2");
    EXPECT_EQ(msg.Msg("Vazio"), "");
    EXPECT_TRUE(msg.HasMsg("Vazio"));
}

TEST(Messages, ShowMsgWithoutHostIsAClearError) {
    TMessages msg;
    msg.SetItems({"Excl|Confirma exclusão?"});
    EXPECT_THROW(msg.ShowMsg("Excl", mtConfirmation, {mbYes, mbNo}, 0), std::logic_error);
}
