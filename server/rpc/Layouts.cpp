#include "server/rpc/Layouts.h"

namespace hlv::server {

namespace {

PacketColumn Text(const char* name, int size) { return {name, TFieldType::ftString, size}; }
PacketColumn Amount(const char* name) { return {name, TFieldType::ftFloat, 0}; }
PacketColumn Date(const char* name) { return {name, TFieldType::ftDateTime, 0}; }
PacketColumn Integer(const char* name) { return {name, TFieldType::ftInteger, 0}; }

Value TextOrNull(const std::string& s) { return s.empty() ? Value() : Value(s); }
Value Money(Cents c) { return Value(FromCents(c)); }

}  // namespace

DataPacket CompaniesPacket(const std::vector<Company>& rows) {
    DataPacket p;
    p.columns = {Text("CDEMPRESA", 2), Text("NMEMPRESA", 40)};
    for (const auto& c : rows) p.rows.push_back({Value(c.code), Value(c.name)});
    return p;
}

DataPacket TablesPacket(const std::vector<SnTable>& rows) {
    DataPacket p;
    p.columns = {Text("CDSIMPLESNACIONAL", 5), Text("NMSIMPLESNACIONAL", 100)};
    for (const auto& t : rows) p.rows.push_back({Value(t.code), Value(t.name)});
    return p;
}

std::vector<PacketColumn> ClassifiedColumns() {
    return {Text("CDTIPOOPER", 2), Text("NMTIPOOPER", 30), Text("IDENTRSAIDOP", 1), Text("IDTIPOOPERREC", 1),
            Text("CDSIMPLESNACIONAL", 5)};
}

DataPacket ClassifiedPacket(const std::vector<ClassifiedType>& rows) {
    DataPacket p;
    p.columns = ClassifiedColumns();
    for (const auto& c : rows)
        p.rows.push_back({Value(c.type.code), Value(c.type.name), Value(c.type.entryExit), Value(c.kind),
                          Value(c.table)});
    return p;
}

DataPacket OperTypesPacket(const std::vector<OperType>& rows) {
    DataPacket p;
    p.columns = {Text("CDTIPOOPER", 2), Text("NMTIPOOPER", 30), Text("IDENTRSAIDOP", 1)};
    for (const auto& t : rows) p.rows.push_back({Value(t.code), Value(t.name), Value(t.entryExit)});
    return p;
}

std::vector<PacketColumn> MonthsColumns() {
    return {Date("DTREFRECEITABR"),   Text("IDSTATUSMES", 1),   Amount("VRRECEITABR"),
            Text("CDEMPRESA", 2),     Amount("VRSALDOCOMPOE"),  Amount("VRSALDODEDUZ"),
            Amount("VRSALDONEGMES"),  Text("IDINFMANUAL", 1),   Text("CDSIMPLESNACIONAL", 5)};
}

DataPacket MonthsPacket(const std::vector<MonthRow>& rows) {
    DataPacket p;
    p.columns = MonthsColumns();
    for (const auto& m : rows)
        p.rows.push_back({Value(m.month.FirstDay()), Value(m.status), Money(m.revenue), Value(m.company),
                          Money(m.compose), Money(m.deduct), Money(m.negative), TextOrNull(m.manual),
                          Value(m.table)});
    return p;
}

std::vector<PacketColumn> MonthCheckColumns() {
    return {Text("CDEMPRESA", 2),    Date("DTREFRECEITABR"), Text("IDSTATUSMES", 1),
            Amount("VRRECEITABR"),   Amount("VRSALDONEGMES"), Amount("VRSALDODEDUZ"),
            Amount("VRSALDOCOMPOE"), Text("CDSIMPLESNACIONAL", 5)};
}

DataPacket MonthCheckPacket(const std::vector<MonthRow>& rows) {
    DataPacket p;
    p.columns = MonthCheckColumns();
    for (const auto& m : rows)
        p.rows.push_back({Value(m.company), Value(m.month.FirstDay()), Value(m.status), Money(m.revenue),
                          Money(m.negative), Money(m.deduct), Money(m.compose), Value(m.table)});
    return p;
}

DataPacket PreviousNegativePacket(std::optional<Cents> negative) {
    DataPacket p;
    p.columns = {Amount("VRSALDONEGMES")};
    if (negative) p.rows.push_back({Money(*negative)});
    return p;
}

DataPacket NotesPacket(const std::vector<NoteRef>& rows) {
    DataPacket p;
    p.columns = {Text("CDFILIAL", 4), Text("NRLANCTONF", 10)};
    for (const auto& n : rows) p.rows.push_back({Value(n.branch), Value(n.number)});
    return p;
}

std::vector<PacketColumn> RevenueReportColumns() {
    return {Date("DTREFRECEITABR"),     Amount("VRRECEITABR"),       Text("IDREGRARBT12", 1),
            Integer("QTMESESRBT12"),    Amount("VRRBT12"),           Text("DSMESESFALTANTES", 100),
            Text("CDANEXOSN", 3),       Integer("NRFAIXA"),          Amount("PCALIQNOMINAL"),
            Amount("VRPARCELADEDUZIR"), Amount("PCALIQEFETIVA"),     Amount("VRIMPOSTO"),
            Text("IDACIMATETO", 1),     Date("DTVIGENCIATAB"),       Text("DSREFLEGAL", 200)};
}

DataPacket RevenueReportPacket(const std::vector<ReportMonth>& rows, const std::string& annex) {
    DataPacket p;
    p.columns = RevenueReportColumns();
    auto money = [](const std::optional<Cents>& c) { return c ? Money(*c) : Value(); };
    for (const auto& m : rows) {
        std::string missing;
        for (const auto& ym : m.missing) missing += (missing.empty() ? "" : ",") + ym.Key().substr(0, 7);
        const RateOutcome* r = m.rate ? &*m.rate : nullptr;
        p.rows.push_back({Value(m.month.FirstDay()),
                          money(m.revenue),
                          Value(std::string(1, static_cast<char>(m.rule))),
                          Value(static_cast<std::int32_t>(m.monthsCounted)),
                          money(m.rbt12),
                          TextOrNull(missing),
                          Value(annex),
                          r ? Value(static_cast<std::int32_t>(r->bracket)) : Value(),
                          r ? Value(static_cast<double>(r->nominal) / 100.0) : Value(),
                          r ? Money(r->deduction) : Value(),
                          r ? Value(static_cast<double>(r->effective) / 10000.0) : Value(),
                          money(m.tax),
                          Value(std::string(r && r->aboveCeiling ? "S" : "N")),
                          Value(m.version->validFrom.FirstDay()),
                          Value(m.version->reference)});
    }
    return p;
}

}  // namespace hlv::server
