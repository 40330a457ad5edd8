#pragma once

#include <memory>
#include <string>

#include "link/port_route.h"

namespace vextral {

// --port=auto: the parallel port whose reported base equals the 16-bit
// pattern of the address, through ppdev; direct I/O (root) only where ppdev
// is not there at all, and only at the non-zero base of a PC-style port.
// Everything else goes to the simulated chip: no byte ever reaches an I/O
// address that the kernel does not report as a parallel port's base, and a
// ppdev that refuses is never bypassed. It chooses again for a new address.
std::unique_ptr<PortRoute> automaticRoute(const std::string& parameters);

}  // namespace vextral
