// Whether the tests run under the address sanitizer, for measures its
// shadow and allocator would change.
#pragma once

#include "platform/sanitizers.h"

namespace plavex::test {
inline constexpr bool kAddressSanitizer = PLAVEX_ADDRESS_SANITIZER == 1;
}  // namespace plavex::test
