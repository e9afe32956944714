#pragma once
// A host's command line: the reader every program uses
// (platform/program/CommandLine.h) and the TLS options of a client.

#include <string>

#include "platform/hosting/Export.h"
#include "platform/net/TlsSettings.h"
#include "platform/program/CommandLine.h"

namespace hlv {

// The TLS options of a host's command line, for a server named by --server:
//   --tls            TLS, the server's certificate checked against the system's authorities
//   --tls-ca FILE    TLS, checked against the authorities in FILE (PEM)
//   --tls-pin SHA256 TLS, the server's certificate must have this fingerprint
// True when the reader's argument was one of them (read into tls); throws
// EUsageError for a bad value.
HLV_HOSTING_API bool ReadTlsOption(TArgReader& reader, TTlsSettings& tls);
// Their lines for --help.
HLV_HOSTING_API std::string TlsUsageText();

}  // namespace hlv
