#pragma once
// The import's target on the application server: each batch is one call of
// HLV30512.rdmImportaNFe.ImportaNFe, the files in base64 inside a change
// packet (docs/import.md).

#include <memory>
#include <string>

#include "platform/net/NetConnection.h"
#include "platform/net/ServerSettings.h"
#include "tools/import/ImportRunner.h"

namespace hlv::import {

inline constexpr const char* kImportModule = "HLV30512.rdmImportaNFe";

class RemoteTarget : public IImportTarget {
public:
    // The connection must name the import module (see ConnectionFor).
    explicit RemoteTarget(std::unique_ptr<TNetConnection> connection) : connection_(std::move(connection)) {}
    std::vector<FileResult> Import(const std::vector<OutgoingFile>& files) override;

private:
    std::unique_ptr<TNetConnection> connection_;
};

// A connection to the server for the import module (address, TLS and login
// of the settings), with a call timeout that suits a batch of files.
std::unique_ptr<TNetConnection> ConnectionFor(const TServerSettings& server);

// Targets on connections to the server, one for each connection of a run.
TargetFactory RemoteTargets(const TServerSettings& server);

}  // namespace hlv::import
