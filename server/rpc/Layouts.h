#pragma once
// The column layouts of the answers: each is the layout of the screen's
// receiving data set, by name, type and size.

#include <optional>
#include <vector>

#include "platform/data/Packet.h"
#include "server/logic/RevenueReport.h"
#include "server/model/Records.h"

namespace hlv::server {

DataPacket CompaniesPacket(const std::vector<Company>& rows);         // cdsEmpresa
DataPacket TablesPacket(const std::vector<SnTable>& rows);            // cdsTabelaSN
DataPacket ClassifiedPacket(const std::vector<ClassifiedType>& rows); // cdsCompoeRec / cdsDeduzRec
DataPacket OperTypesPacket(const std::vector<OperType>& rows);        // cdsTipoOper
DataPacket MonthsPacket(const std::vector<MonthRow>& rows);           // cdsReceitaBruta
DataPacket MonthCheckPacket(const std::vector<MonthRow>& rows);       // cdsVdReceita
DataPacket PreviousNegativePacket(std::optional<Cents> negative);     // cdsReceitaAnterior
DataPacket NotesPacket(const std::vector<NoteRef>& rows);             // cdsNotasLanc
// The revenue report (GetRelatorioRBT12): one row per month, see docs/report.md.
DataPacket RevenueReportPacket(const std::vector<ReportMonth>& rows, const std::string& annex);
std::vector<PacketColumn> RevenueReportColumns();

// The columns alone, for documentation and tests.
std::vector<PacketColumn> MonthsColumns();
std::vector<PacketColumn> MonthCheckColumns();
std::vector<PacketColumn> ClassifiedColumns();

}  // namespace hlv::server
