#pragma once
// Reads one NF-e XML file (layout 4.00): the authorised note (nfeProc with
// NFe/infNFe and protNFe) or the authorised cancellation event
// (procEventoNFe, event 110111). The XML is parsed by libxml2 with the
// network off, no DTD loaded, no entity substituted and the default size
// and depth limits; a file declaring a DTD is refused outright, since an
// NF-e never has one. Nothing here looks at the database.

#include <string_view>

#include "server/nfe/NfeDocument.h"

namespace hlv::server::nfe {

NfeReadResult ReadNfe(std::string_view bytes);

// Formats 14 digits as 12.345.678/0001-95 (anything else as it is).
std::string FormatCnpj(const std::string& digits);

}  // namespace hlv::server::nfe
