#pragma once
// The program's icon, drawn here: a ledger sheet with a rising bar chart.

#include <QIcon>

namespace hlv::desktop {

QIcon ApplicationIcon();

}  // namespace hlv::desktop
