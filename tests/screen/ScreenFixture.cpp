#include "tests/screen/ScreenFixture.h"

#include <stdexcept>

#include "platform/data/Abort.h"
#include "platform/hostlib/StrUtils.h"
#include "platform/ui/Application.h"
#include "platform/ui/Control.h"
#include "platform/ui/DBGrid.h"
#include "platform/ui/Form.h"
#include "platform/ui/StdCtrls.h"
#include "screen/Module.h"

using namespace hlv;

namespace {

PacketColumn Text(const char* name, int size) { return {name, TFieldType::ftString, size}; }
PacketColumn Float(const char* name) { return {name, TFieldType::ftFloat, 0}; }
PacketColumn Date(const char* name) { return {name, TFieldType::ftDateTime, 0}; }

}  // namespace

DataPacket EmpresaPacket(const std::vector<EmpresaRow>& rows) {
    DataPacket p;
    p.columns = {Text("CDEMPRESA", 2), Text("NMEMPRESA", 40)};
    for (const auto& r : rows) p.rows.push_back({Value(r.code), Value(r.name)});
    return p;
}

DataPacket TabelaSNPacket(const std::vector<TabelaSNRow>& rows) {
    DataPacket p;
    p.columns = {Text("CDSIMPLESNACIONAL", 5), Text("NMSIMPLESNACIONAL", 100)};
    for (const auto& r : rows) p.rows.push_back({Value(r.code), Value(r.name)});
    return p;
}

DataPacket PesqTipoOperPacket(const std::vector<PesqTipoOperRow>& rows) {
    DataPacket p;
    p.columns = {Text("CDTIPOOPER", 2), Text("NMTIPOOPER", 30), Text("IDENTRSAIDOP", 1)};
    for (const auto& r : rows) p.rows.push_back({Value(r.code), Value(r.name), Value(r.entrSaida)});
    return p;
}

DataPacket TipoOperPacket(const std::vector<TipoOperRow>& rows) {
    DataPacket p;
    p.columns = {Text("CDTIPOOPER", 2), Text("NMTIPOOPER", 30), Text("IDENTRSAIDOP", 1), Text("IDTIPOOPERREC", 1),
                 Text("CDSIMPLESNACIONAL", 5)};
    for (const auto& r : rows)
        p.rows.push_back({Value(r.code), Value(r.name), Value(r.entrSaida), Value(r.kind), Value(r.table)});
    return p;
}

DataPacket MonthsPacket(const std::vector<MonthRow>& rows) {
    DataPacket p;
    p.columns = {Date("DTREFRECEITABR"), Text("IDSTATUSMES", 1),  Float("VRRECEITABR"),
                 Text("CDEMPRESA", 2),   Float("VRSALDOCOMPOE"),  Float("VRSALDODEDUZ"),
                 Float("VRSALDONEGMES"), Text("IDINFMANUAL", 1),  Text("CDSIMPLESNACIONAL", 5)};
    for (const auto& r : rows)
        p.rows.push_back({Value(r.month), Value(r.status), Value(r.receita), Value(r.company), Value(r.compoe),
                          Value(r.deduz), Value(r.saldoNeg), Value(r.manual), Value(r.table)});
    return p;
}

DataPacket VdReceitaPacket(const std::vector<MonthRow>& rows) {
    DataPacket p;
    p.columns = {Text("CDEMPRESA", 2),    Date("DTREFRECEITABR"), Text("IDSTATUSMES", 1),
                 Float("VRRECEITABR"),    Float("VRSALDONEGMES"), Float("VRSALDODEDUZ"),
                 Float("VRSALDOCOMPOE"),  Text("CDSIMPLESNACIONAL", 5)};
    for (const auto& r : rows)
        p.rows.push_back({Value(r.company), Value(r.month), Value(r.status), Value(r.receita), Value(r.saldoNeg),
                          Value(r.deduz), Value(r.compoe), Value(r.table)});
    return p;
}

DataPacket ReceitaAnteriorPacket(std::optional<double> saldoNeg) {
    DataPacket p;
    p.columns = {Float("VRSALDONEGMES")};
    if (saldoNeg) p.rows.push_back({Value(*saldoNeg)});
    return p;
}

DataPacket NotasLancPacket(const std::vector<NotaRow>& rows) {
    DataPacket p;
    p.columns = {Text("CDFILIAL", 4), Text("NRLANCTONF", 10)};
    for (const auto& r : rows) p.rows.push_back({Value(r.filial), Value(r.lancto)});
    return p;
}

TDateTime Month(int year, int month) { return TDateTime::Encode(year, month, 1); }

// ----------------------------------------------------------------- fixture

ScreenFixture::ScreenFixture() : server_({"HLV30512.rdmReceitaBruta"}) {}

ScreenFixture::~ScreenFixture() = default;

void ScreenFixture::SetUp() {
    host_.SetConfiguration(THostConfig{kHost, kPort});
    hostScope_ = std::make_unique<THostServicesScope>(host_);
    channelScope_ = std::make_unique<TDefaultChannelScope>(server_.Factory());
    Application().SetShowExceptionHook(
        [this](const std::string& message, std::exception_ptr) { host_.ShowError(message); });
    if (createOnSetUp) {
        CreateScreen();
        ASSERT_NE(frm, nullptr) << "the screen was not created";
        ClearCalls();
        ClearHost();
    }
}

void ScreenFixture::TearDown() {
    DestroyScreen();
    Application().SetShowExceptionHook(nullptr);
    channelScope_.reset();
    hostScope_.reset();
}

void ScreenFixture::CreateScreen() { hlv30512::IniProc(frm, boIdCriado); }

void ScreenFixture::DestroyScreen() { hlv30512::DestroyScreen(frm); }

bool ScreenFixture::Run(const std::function<void()>& action) { return Application().Dispatch(action); }

bool ScreenFixture::Focus(TWinControl* control) {
    if (!control) throw std::invalid_argument("Focus: no control");
    return Run([control] { control->SetFocus(); });
}

bool ScreenFixture::Type(TWinControl* control, const std::string& text) {
    if (!control) throw std::invalid_argument("Type: no control");
    if (!Focus(control)) return false;
    return Run([control, text] {
        if (auto* edit = dynamic_cast<TCustomEdit*>(control)) edit->SelectAll();
        control->TypeText(text);
    });
}

bool ScreenFixture::Press(WORD key, TShiftState shift) {
    return Run([this, key, shift] { frm->PressKey(key, shift); });
}

bool ScreenFixture::Click(TControl* control) {
    if (!control) throw std::invalid_argument("Click: no control");
    return Run([control] { control->UserClick(); });
}

TWinControl* ScreenFixture::Focused() const { return frm ? frm->ActiveControl() : nullptr; }

std::string ScreenFixture::FocusedName() const {
    TWinControl* c = Focused();
    return c ? c->Name() : std::string("(none)");
}

Strings ScreenFixture::BusyLines() const {
    Strings out;
    for (const auto& l : host_.Lines())
        if (l.rfind("busy:", 0) == 0) out.push_back(l);
    return out;
}

void ScreenFixture::EnterHeader(const std::string& company, const std::string& table,
                                const std::vector<TipoOperRow>& compoe, const std::vector<TipoOperRow>& deduz) {
    // The codes are typed as a user types them into the two-digit edits; the
    // checks widen them (company to 2, table to 5 characters) and the server
    // answers with the widened codes. Leaving the company edit checks it;
    // leaving the table edit and then the header checks the table, the
    // company and the table again and loads both lists.
    const std::string companyCode = Ajusta(company, 2);
    const std::string tableCode = Ajusta(table, 5);
    server_.QueueData("GetEmpresa", EmpresaPacket({{companyCode, "EMPRESA " + companyCode}}));
    server_.QueueData("GetEmpresa", EmpresaPacket({{companyCode, "EMPRESA " + companyCode}}));
    server_.QueueData("GetTabelaSN", TabelaSNPacket({{tableCode, "TABELA " + tableCode}}));
    server_.QueueData("GetTabelaSN", TabelaSNPacket({{tableCode, "TABELA " + tableCode}}));
    server_.QueueData("GetTipoOper", TipoOperPacket(compoe));
    server_.QueueData("GetTipoOper", TipoOperPacket(deduz));
    EXPECT_TRUE(Type(frm->medEmpresa, company)) << "EnterHeader: typing the company";
    EXPECT_TRUE(Type(frm->medTabelaSN, table)) << "EnterHeader: typing the table";
    EXPECT_TRUE(Focus(frm->dbgPadrao)) << "EnterHeader: leaving the header";
    // A code longer than its edit is cut while typed and would be checked as
    // another code: give the codes as typed ("1"), not widened ("00001").
    EXPECT_EQ(frm->medEmpresa->Text(), companyCode) << "EnterHeader: company typed as '" << company << "'";
    EXPECT_EQ(frm->medTabelaSN->Text(), tableCode) << "EnterHeader: table typed as '" << table << "'";
    EXPECT_EQ(server_.PendingAnswers(), 0u) << "EnterHeader: answers left unused";
    ClearCalls();
    ClearHost();
}
