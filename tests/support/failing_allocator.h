// Include in exactly one source file of a test program that runs code out of
// memory. It replaces malloc and its kin for the whole program (the library,
// pugixml and the C libraries included) with ones that fail on demand, and
// routes operator new through them (malloc_operator_new.h). A failed
// allocation returns null with errno set to ENOMEM, as the C library's does;
// a failed posix_memalign returns ENOMEM and leaves errno as it was (it
// reports by its result alone, and jemalloc and tcmalloc leave errno alone).
//
//   test::fail_allocations_after(n, test::Failing::every_later)  n granted, then all fail
//   test::fail_allocations_after(n, test::Failing::next_only)    n granted, one fails, then all granted
//   test::stop_failing_allocations()                             all granted
//   test::allocations_asked()                                    asked for since the last of these
//   test::count_allocations_elsewhere()                          from now on, count those of other threads
//   test::allocations_asked_elsewhere()                          asked for on other threads since then
#pragma once

#include <pthread.h>

#include <cerrno>
#include <cstddef>
#include <ostream>
#include <string>

#include "support/malloc_operator_new.h"
#include "support/sanitizers.h"

// Under AddressSanitizer an allocation that fails must come back empty, as
// it does without the sanitizer, instead of ending the program. Recording no
// caller of an allocation keeps a sweep fast, but LeakSanitizer then takes
// every block for reachable: a program that checks its runs for leaks
// defines PLAVEX_CHECKS_LEAKS before including this header.
extern "C" __attribute__((visibility("default"), used)) const char* __asan_default_options() {
#ifdef PLAVEX_CHECKS_LEAKS
  return "allocator_may_return_null=1:malloc_context_size=8";
#else
  return "allocator_may_return_null=1:malloc_context_size=0";
#endif
}

namespace plavex::test {

enum class Failing { every_later, next_only };

// How the mode reads in a parameterised test's name, and in its messages.
inline std::string test_name_of(Failing failing) {
  return failing == Failing::every_later ? "EveryLater" : "NextOnly";
}
inline void PrintTo(Failing failing, std::ostream* out) {
  *out << (failing == Failing::every_later ? "every later" : "next only");
}

namespace allocator_detail {
// Allocations still granted before one fails; negative: no limit.
inline long long left = -1;
inline Failing failing = Failing::every_later;
inline long long asked = 0;
// The thread whose allocations the count of other threads' leaves out;
// none counted until it is set. Read with atomic built-ins, which the
// sanitizer leaves alone: allocations come before it has started.
inline bool counting_elsewhere = false;
inline pthread_t counting_thread{};
inline long long asked_elsewhere = 0;

// Whether the next allocation is granted.
inline bool grant() {
  if (__atomic_load_n(&counting_elsewhere, __ATOMIC_ACQUIRE) &&
      !pthread_equal(pthread_self(), __atomic_load_n(&counting_thread, __ATOMIC_RELAXED)))
    __atomic_fetch_add(&asked_elsewhere, 1, __ATOMIC_RELAXED);
  ++asked;
  if (left < 0) return true;
  if (left > 0) {
    --left;
    return true;
  }
  if (failing == Failing::next_only) left = -1;
  return false;
}

// The same, for an allocation that says ENOMEM in errno when it fails.
inline bool grant_or_set_errno() {
  if (grant()) return true;
  errno = ENOMEM;
  return false;
}
}  // namespace allocator_detail

inline void fail_allocations_after(long long granted, Failing failing) {
  allocator_detail::asked = 0;
  allocator_detail::failing = failing;
  allocator_detail::left = granted;
}

inline void stop_failing_allocations() {
  allocator_detail::asked = 0;
  allocator_detail::left = -1;
}

inline long long allocations_asked() { return allocator_detail::asked; }

inline void count_allocations_elsewhere() {
  __atomic_store_n(&allocator_detail::asked_elsewhere, 0, __ATOMIC_RELAXED);
  __atomic_store_n(&allocator_detail::counting_thread, pthread_self(), __ATOMIC_RELAXED);
  __atomic_store_n(&allocator_detail::counting_elsewhere, true, __ATOMIC_RELEASE);
}

inline long long allocations_asked_elsewhere() {
  return __atomic_load_n(&allocator_detail::asked_elsewhere, __ATOMIC_RELAXED);
}

}  // namespace plavex::test

// The allocator underneath: the sanitizer's when it runs, else the C library's.
#if PLAVEX_ADDRESS_SANITIZER
#define PLAVEX_REAL(name) __interceptor_##name
#else
#define PLAVEX_REAL(name) __libc_##name
#endif
extern "C" {
void* PLAVEX_REAL(malloc)(size_t size);
void* PLAVEX_REAL(calloc)(size_t count, size_t size);
void* PLAVEX_REAL(realloc)(void* block, size_t size);
void* PLAVEX_REAL(memalign)(size_t alignment, size_t size);

void* malloc(size_t size) {
  return plavex::test::allocator_detail::grant_or_set_errno() ? PLAVEX_REAL(malloc)(size) : nullptr;
}
void* calloc(size_t count, size_t size) {
  return plavex::test::allocator_detail::grant_or_set_errno() ? PLAVEX_REAL(calloc)(count, size) : nullptr;
}
void* realloc(void* block, size_t size) {
  return plavex::test::allocator_detail::grant_or_set_errno() ? PLAVEX_REAL(realloc)(block, size) : nullptr;
}
void* memalign(size_t alignment, size_t size) {
  return plavex::test::allocator_detail::grant_or_set_errno() ? PLAVEX_REAL(memalign)(alignment, size) : nullptr;
}
void* aligned_alloc(size_t alignment, size_t size) {
  return plavex::test::allocator_detail::grant_or_set_errno() ? PLAVEX_REAL(memalign)(alignment, size) : nullptr;
}
int posix_memalign(void** block, size_t alignment, size_t size) {
  if (!plavex::test::allocator_detail::grant()) return ENOMEM;
  const int saved_errno = errno;
  void* made = PLAVEX_REAL(memalign)(alignment, size);
  if (made == nullptr) {
    errno = saved_errno;
    return ENOMEM;
  }
  *block = made;
  return 0;
}
}  // extern "C"
#undef PLAVEX_REAL
