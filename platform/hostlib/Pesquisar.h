#pragma once
// The modal lookup list over a data set.

#include <string>
#include "platform/hostlib/Export.h"

namespace hlv {

class TDataSource;

// Lets the user pick a row of the set behind source, under title, through
// the host services. Returns true when a row was picked; it is then the
// set's current row.
//   showEmpty       - false: an empty or closed list shows no dialog and
//                     answers false; true: the dialog shows even then.
//   restoreOnCancel - true: when nothing is picked, the row that was current
//                     before is made current again (a host may have moved
//                     through the list); false: left where the host left it.
// The screens call it as Pesquisar(source, title, false, true).
HLV_HOSTLIB_API bool Pesquisar(TDataSource& source, const std::string& title, bool showEmpty, bool restoreOnCancel);

}  // namespace hlv
