// The transcript lines of what the host library shows through hlv-script's
// host services, and the answer and pick queues behind them.
#include <optional>
#include <sstream>

#include <gtest/gtest.h>

#include "automation/ScriptHostServices.h"
#include "automation/ScriptLanguage.h"
#include "automation/Transcript.h"
#include "platform/data/ClientDataSet.h"
#include "platform/data/DataSource.h"

using namespace hlv;
using namespace hlv::script;

namespace {

class HostServicesTest : public ::testing::Test {
protected:
    std::ostringstream out;
    TTranscript transcript{out};
    TScriptHostServices host{transcript};

    // A list of n rows with CODE "01", "02", ...
    void FillList(int n) {
        list.AddField("CODE", TFieldType::ftString, 2);
        list.CreateDataSet();
        for (int i = 1; i <= n; ++i) {
            list.Append();
            list.FieldByName("CODE").SetAsString((i < 10 ? "0" : "") + std::to_string(i));
            list.Post();
        }
        list.First();
        source.SetDataSet(&list);
    }
    std::string Current() { return list.FieldByName("CODE").AsString(); }

    TClientDataSet list;
    TDataSource source;
};

TEST(JsonTextTest, TextsAreJsonStrings) {
    EXPECT_EQ(JsonText("Empresa não cadastrada."), "\"Empresa não cadastrada.\"");
    EXPECT_EQ(JsonText("linha 1\r\nlinha 2"), "\"linha 1\\r\\nlinha 2\"");
    EXPECT_EQ(JsonText("a \"b\" \\ c"), "\"a \\\"b\\\" \\\\ c\"");
    EXPECT_EQ(JsonText(""), "\"\"");
    EXPECT_EQ(JsonText(std::string("bad \xff byte")), "\"bad \xEF\xBF\xBD byte\"");  // replaced, never refused
}

TEST_F(HostServicesTest, ErrorsShowTheirTextOnce) {
    host.ShowError("Tipo de operação não cadastrado.");
    EXPECT_EQ(out.str(), "error \"Tipo de operação não cadastrado.\"\n");
}

TEST_F(HostServicesTest, QuestionsTakeTheQueuedAnswersInOrderThenNo) {
    host.QueueAnswer(mrYes);
    host.QueueAnswer(mrNo);
    EXPECT_EQ(host.Ask("Primeira?", TAskButtons::YesNo, mrYes), mrYes);
    EXPECT_EQ(host.Ask("Segunda?", TAskButtons::YesNo, mrYes), mrNo);
    EXPECT_EQ(host.Ask("Atenção!\r\nConfirma?", TAskButtons::YesNo, mrYes), mrNo);
    EXPECT_EQ(out.str(),
              "ask \"Primeira?\" -> yes\n"
              "ask \"Segunda?\" -> no\n"
              "ask \"Atenção!\\r\\nConfirma?\" -> no (none queued)\n");
    EXPECT_EQ(host.PendingAnswers(), 0u);
}

// The buttons and the default show on the line only when the question is not
// the plain Yes/No with Yes as its default; with nothing queued the answer is
// the one that changes nothing.
struct AskCase {
    const char* name;
    TAskButtons buttons;
    int defaultAnswer;
    std::optional<int> queued;
    int answer;
    const char* line;
};

class AskTable : public HostServicesTest, public ::testing::WithParamInterface<AskCase> {};

TEST_P(AskTable, AnswersAndTranscriptLine) {
    const AskCase& c = GetParam();
    if (c.queued) host.QueueAnswer(*c.queued);
    EXPECT_EQ(host.Ask("Salvar?", c.buttons, c.defaultAnswer), c.answer);
    EXPECT_EQ(out.str(), std::string(c.line) + "\n");
}

INSTANTIATE_TEST_SUITE_P(
    Questions, AskTable,
    ::testing::Values(
        AskCase{"ThreeWayYes", TAskButtons::YesNoCancel, mrYes, mrYes, mrYes,
                "ask \"Salvar?\" [yes/no/cancel, default yes] -> yes"},
        AskCase{"ThreeWayNo", TAskButtons::YesNoCancel, mrYes, mrNo, mrNo,
                "ask \"Salvar?\" [yes/no/cancel, default yes] -> no"},
        AskCase{"ThreeWayCancel", TAskButtons::YesNoCancel, mrYes, mrCancel, mrCancel,
                "ask \"Salvar?\" [yes/no/cancel, default yes] -> cancel"},
        AskCase{"ThreeWayNoneQueuedCancels", TAskButtons::YesNoCancel, mrYes, std::nullopt, mrCancel,
                "ask \"Salvar?\" [yes/no/cancel, default yes] -> cancel (none queued)"},
        AskCase{"DefaultNoIsShown", TAskButtons::YesNo, mrNo, mrYes, mrYes,
                "ask \"Salvar?\" [yes/no, default no] -> yes"},
        AskCase{"CancelToAYesNoQuestionIsNo", TAskButtons::YesNo, mrYes, mrCancel, mrNo, "ask \"Salvar?\" -> no"}),
    [](const auto& row) { return std::string(row.param.name); });

TEST_F(HostServicesTest, PickMakesTheChosenRowCurrent) {
    FillList(3);
    host.QueuePick(2);
    EXPECT_TRUE(host.PickRow(source, "Empresa"));
    EXPECT_EQ(Current(), "02");
    EXPECT_EQ(out.str(), "pick \"Empresa\" (3 rows) -> 2\n");
}

TEST_F(HostServicesTest, PickNoneAndNothingQueuedPickNothing) {
    FillList(3);
    list.Last();
    host.QueuePick(std::nullopt);
    EXPECT_FALSE(host.PickRow(source, "Empresa"));
    EXPECT_FALSE(host.PickRow(source, "Empresa"));
    EXPECT_EQ(Current(), "03");  // the dialog left the list where it was
    EXPECT_EQ(out.str(),
              "pick \"Empresa\" (3 rows) -> none\n"
              "pick \"Empresa\" (3 rows) -> none (none queued)\n");
}

TEST_F(HostServicesTest, PickBeyondTheListIsAScriptErrorAfterItsLine) {
    FillList(2);
    host.SetCurrentLine(9);
    host.QueuePick(3);
    try {
        host.PickRow(source, "Mês");
        FAIL() << "a pick beyond the list was accepted";
    } catch (const EScriptError& e) {
        EXPECT_EQ(e.Line(), 9);
        EXPECT_NE(std::string(e.what()).find("tem 2 linhas"), std::string::npos) << e.what();
    }
    EXPECT_EQ(out.str(), "pick \"Mês\" (2 rows) -> 3\n");
}

TEST_F(HostServicesTest, PickOverAClosedListCountsNoRows) {
    list.AddField("CODE", TFieldType::ftString, 2);
    source.SetDataSet(&list);
    EXPECT_FALSE(host.PickRow(source, "Tabela Simples Nacional"));
    EXPECT_EQ(out.str(), "pick \"Tabela Simples Nacional\" (0 rows) -> none (none queued)\n");
}

TEST_F(HostServicesTest, BusyLinesOnlyWhenTraced) {
    host.ShowBusy(nullptr, 6, std::nullopt);
    host.HideBusy();
    EXPECT_EQ(out.str(), "");
    host.SetTraceBusy(true);
    host.ShowBusy(nullptr, 6, std::nullopt);
    host.ShowBusy(nullptr, 1, std::string("Processando o cálculo da receita bruta no servidor.."));
    host.HideBusy();
    EXPECT_EQ(out.str(),
              "busy 6\n"
              "busy 1 \"Processando o cálculo da receita bruta no servidor..\"\n"
              "unbusy\n");
}

TEST_F(HostServicesTest, CacheRefreshNamesEveryTable) {
    host.RefreshLocalCache({"TIPOOPERAC"});
    host.RefreshLocalCache({"A", "B"});
    EXPECT_EQ(out.str(), "cache \"TIPOOPERAC\"\ncache \"A\", \"B\"\n");
}

TEST_F(HostServicesTest, ConfigurationIsWhatTheSessionSet) {
    host.SetConfiguration({"127.0.0.1", 40123});
    EXPECT_EQ(host.Configuration().serverHost, "127.0.0.1");
    EXPECT_EQ(host.Configuration().serverPort, 40123);
}

}  // namespace
