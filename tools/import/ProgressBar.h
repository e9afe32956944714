#pragma once
// The progress line of hlv-import on a terminal: a bar, the count, the rate
// and the time left, redrawn in place on standard error.

#include <string>

#include "tools/import/ImportRunner.h"

namespace hlv::import {

// "[########............]  4000/10000  1234 arq/s  restam 0:05" for a width of 20.
std::string ProgressLine(const Progress& p, int barWidth = 30);

}  // namespace hlv::import
