// The report's command line and the model the renderers share: codes padded
// as the screen pads them, the format from the file's extension, pt_BR
// numbers, the rule's wording, and a server answer missing a column refused.

#include <gtest/gtest.h>

#include "tools/report/ReportOptions.h"
#include "tools/report/RevenueReport.h"

namespace hlv::report {
namespace {

std::vector<std::string> Args(std::initializer_list<const char*> a) { return {a.begin(), a.end()}; }

TEST(ReportOptions, ReadsTheReportAndTheServer) {
    auto o = ParseReportOptions(Args({"--company", "1", "--table=1", "--year", "2024", "-o", "out.PDF"}));
    EXPECT_EQ(o.company, "01");
    EXPECT_EQ(o.table, "00001");
    EXPECT_EQ(o.year, 2024);
    EXPECT_EQ(o.format, TFormat::Pdf);  // from the extension
    EXPECT_EQ(o.server.host, "127.0.0.1");
    EXPECT_EQ(o.server.port, 5030);
    EXPECT_FALSE(o.Embedded());

    o = ParseReportOptions(Args({"--company", "02", "--table", "00003", "--year", "2025", "--format", "CSV", "-o", "-",
                                 "--server", "[::1]:4055"}));
    EXPECT_EQ(o.format, TFormat::Csv);
    EXPECT_EQ(o.output, "-");
    EXPECT_EQ(o.server.host, "::1");
    EXPECT_EQ(o.server.port, 4055);

    o = ParseReportOptions(Args({"--company", "1", "--table", "1", "--year", "2024", "-o", "r.json", "--db", "x.db",
                                 "--load", "f.json"}));
    EXPECT_TRUE(o.Embedded());
    EXPECT_EQ(o.format, TFormat::Json);
    EXPECT_FALSE(o.server.tls.enabled);
    EXPECT_TRUE(ParseReportOptions(Args({"--help"})).help);

    o = ParseReportOptions(Args({"--company", "1", "--table", "1", "--year", "2024", "-o", "r.csv", "--server",
                                 "fiscal.example:5030", "--tls-ca", "ca.pem"}));
    EXPECT_TRUE(o.server.tls.enabled);
    EXPECT_EQ(o.server.tls.caFile, "ca.pem");
    EXPECT_EQ(o.server.host, "fiscal.example");
    EXPECT_FALSE(o.server.user);

    o = ParseReportOptions(Args({"--company", "1", "--table", "1", "--year", "2024", "-o", "r.csv", "--server",
                                 "fiscal.example:5030", "--user", "maria", "--password-file", "senha.txt"}));
    EXPECT_EQ(o.server.user, "maria");
    EXPECT_EQ(o.server.passwordFile, "senha.txt");
}

TEST(ReportOptions, MistakesAreRefusedWithTheReason) {
    struct Case {
        std::vector<std::string> args;
        const char* says;
    };
    const std::vector<std::string> ok = {"--company", "1", "--table", "1", "--year", "2024", "-o", "r.csv"};
    auto with = [&ok](std::initializer_list<const char*> extra) {
        std::vector<std::string> a = ok;
        a.insert(a.end(), extra.begin(), extra.end());
        return a;
    };
    const Case cases[] = {
        {Args({"--table", "1", "--year", "2024", "-o", "r.csv"}), "informe a empresa"},
        {Args({"--company", "1", "--year", "2024", "-o", "r.csv"}), "informe a tabela"},
        {Args({"--company", "1", "--table", "1", "-o", "r.csv"}), "informe o ano"},
        {Args({"--company", "1", "--table", "1", "--year", "2024"}), "informe o arquivo de saída"},
        {Args({"--company", "1", "--table", "1", "--year", "2024", "-o", "r.txt"}), "informe o formato"},
        {Args({"--company", "123", "--table", "1", "--year", "2024", "-o", "r.csv"}), "--company: informe um código de até 2"},
        {Args({"--company", "1", "--table", "1A", "--year", "2024", "-o", "r.csv"}), "--table: informe um código de até 5"},
        {Args({"--company", "1", "--table", "1", "--year", "20x4", "-o", "r.csv"}), "--year: informe um ano de 1 a 9999"},
        {with({"--format", "xlsx"}), "--format: use csv, json ou pdf"},
        {with({"--load", "f.json"}), "--load precisa de --db"},
        {with({"--server", "127.0.0.1:5030", "--db", "x.db"}), "não combina com --db"},
        {with({"--server", "semporta"}), "--server: informe HOST:PORTA"},
        {with({"--verbose"}), "opção desconhecida: --verbose"},
        {with({"--db", "x.db", "--tls"}), "--tls, --tls-ca e --tls-pin valem para o servidor de --server"},
        {with({"--tls-pin", "zz"}), "--tls-pin: informe a impressão digital SHA-256"},
        {with({"--db", "x.db", "--user", "maria"}), "--user e --password-file valem para o servidor de --server"},
        {with({"--password-file", "senha.txt"}), "--password-file vale com --user"},
        {with({"--user", "maria", "--password", "segredo"}), "a senha não é aceita na linha de comando"},
        {with({"--user", ""}), "--user: informe o nome do usuário"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.says);
        try {
            ParseReportOptions(c.args);
            ADD_FAILURE() << "accepted";
        } catch (const EUsageError& e) {
            EXPECT_NE(std::string(e.what()).find(c.says), std::string::npos) << e.what();
        }
    }
}

TEST(ReportModel, NumbersAndRuleAsTheUserReadsThem) {
    EXPECT_EQ(Money(123456789), "1.234.567,89");
    EXPECT_EQ(Money(123456789, false), "1234567,89");
    EXPECT_EQ(Money(5), "0,05");
    EXPECT_EQ(NominalText(1070), "10,70");
    EXPECT_EQ(EffectiveText(84500), "8,4500");
    EXPECT_EQ(EffectiveText(41737), "4,1737");
    EXPECT_EQ(MissingText({"2023-01", "2023-12"}), "01/2023, 12/2023");
    TReportRow r;
    r.rule = TRbt12Rule::Average;
    r.monthsCounted = 1;
    EXPECT_EQ(RuleText(r), "Média de 1 mês × 12");
    r.monthsCounted = 4;
    EXPECT_EQ(RuleText(r), "Média de 4 meses × 12");
    r.rule = TRbt12Rule::FirstMonth;
    EXPECT_EQ(RuleText(r), "1º mês × 12");
    EXPECT_EQ(ColumnTitles().size(), RowCells(r, true).size());
}

TEST(ReportModel, AnAnswerWithoutAColumnIsRefused) {
    DataPacket p;
    p.columns = {{"DTREFRECEITABR", TFieldType::ftDateTime, 0}, {"VRRECEITABR", TFieldType::ftFloat, 0}};
    p.rows = {{Value(TDateTime::Encode(2024, 1, 1)), Value(10.0)}};
    try {
        RowsFromPacket(p);
        ADD_FAILURE() << "accepted";
    } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string(e.what()).find("IDREGRARBT12"), std::string::npos) << e.what();
    }
}

TEST(ReportModel, TotalsCountTheStoredMonthsOnly) {
    TRevenueReport rep;
    TReportRow a, b, c;
    a.revenue = 1000;
    a.tax = 40;
    b.revenue = std::nullopt;  // not stored
    c.revenue = 250;
    c.tax = 10;
    a.missing = {"2023-02"};
    c.missing = {"2023-01", "2023-02"};
    rep.rows = {a, b, c};
    EXPECT_EQ(rep.TotalRevenue(), 1250);
    EXPECT_EQ(rep.TotalTax(), 50);
    EXPECT_EQ(rep.MissingMonths(), (std::vector<std::string>{"2023-01", "2023-02"}));
}

}  // namespace
}  // namespace hlv::report
