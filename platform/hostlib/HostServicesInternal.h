#pragma once
// Inside the host library only: a number that changes whenever another host
// is installed, so state kept for one host (the busy animation on screen) is
// not carried over to the next.

namespace hlv::detail {

unsigned HostGeneration();

}  // namespace hlv::detail
