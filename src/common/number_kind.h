#pragma once

namespace vextral {

// The kind a typed or stored number is converted to, and the precision a
// shown value was stored in.
enum class NumberKind { Double, Single, Int16 };

}  // namespace vextral
