#include "tools/import/RemoteTarget.h"

#include <stdexcept>

#include "platform/data/Base64.h"

namespace hlv::import {

namespace {

std::string TextAt(const PacketRow& row, int column) {
    if (column < 0 || static_cast<std::size_t>(column) >= row.size() || !row[static_cast<std::size_t>(column)].IsString())
        return {};
    return row[static_cast<std::size_t>(column)].AsString();
}

}  // namespace

std::vector<FileResult> RemoteTarget::Import(const std::vector<OutgoingFile>& files) {
    ChangePacket packet;
    packet.columns = {{"NMARQUIVO", TFieldType::ftString, 0}, {"DSCONTEUDO", TFieldType::ftString, 0}};
    for (const auto& f : files) packet.inserted.push_back({Value(f.name), Value(EncodeBase64(f.content))});

    TServerAnswer answer = connection_->CallMethod("ImportaNFe", {TParam(packet)});
    if (!answer.ok) throw std::runtime_error(answer.message);
    if (!answer.data) throw std::runtime_error("o servidor não respondeu o resultado dos arquivos");
    const DataPacket& p = *answer.data;
    const int name = p.ColumnIndex("NMARQUIVO"), status = p.ColumnIndex("IDRESULTADO"),
              reason = p.ColumnIndex("DSMOTIVO"), company = p.ColumnIndex("CDEMPRESA"), month = p.ColumnIndex("DTMES"),
              changed = p.ColumnIndex("IDMESALTERADO");
    std::vector<FileResult> out;
    for (const auto& row : p.rows) {
        FileResult r;
        r.name = TextAt(row, name);
        r.status = TextAt(row, status);
        r.message = TextAt(row, reason);
        r.company = TextAt(row, company);
        if (month >= 0 && static_cast<std::size_t>(month) < row.size() && !row[static_cast<std::size_t>(month)].IsNull())
            r.month = row[static_cast<std::size_t>(month)].AsDateTime().ToIso().substr(0, 10);
        r.monthChanged = TextAt(row, changed) == "S";
        out.push_back(std::move(r));
    }
    return out;
}

std::unique_ptr<TNetConnection> ConnectionFor(const TServerSettings& server) {
    auto c = std::make_unique<TNetConnection>();
    UseServer(*c, server);
    c->SetServerName(kImportModule);
    c->SetCallTimeout(std::chrono::minutes(5));
    return c;
}

TargetFactory RemoteTargets(const TServerSettings& server) {
    return [server]() -> std::unique_ptr<IImportTarget> { return std::make_unique<RemoteTarget>(ConnectionFor(server)); };
}

}  // namespace hlv::import
