// Whether the code runs under the address sanitizer (GCC and clang say it
// differently): PLAVEX_ADDRESS_SANITIZER is 1 or 0.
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
