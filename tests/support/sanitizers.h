// Whether the tests run under the address sanitizer (GCC and clang say it
// differently), for measures its shadow and allocator would change.
#pragma once

#if defined(__SANITIZE_ADDRESS__)
#define PLAVEX_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define PLAVEX_ADDRESS_SANITIZER 1
#endif
#endif
#ifndef PLAVEX_ADDRESS_SANITIZER
#define PLAVEX_ADDRESS_SANITIZER 0
#endif

namespace plavex::test {
inline constexpr bool kAddressSanitizer = PLAVEX_ADDRESS_SANITIZER == 1;
}  // namespace plavex::test
