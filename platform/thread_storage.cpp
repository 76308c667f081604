#include "platform/thread_storage.h"

#include <link.h>
#include <pthread.h>

#include <cstddef>
#include <cstdint>

// The dynamic loader's entry to an object's thread-local storage, which
// makes the calling thread's block when it has none. Other targets call it
// differently; there the storage is left to be made on first use.
#if defined(__x86_64__) || defined(__aarch64__)
#define PLAVEX_HAS_TLS_GET_ADDR 1
struct TlsIndex {
  unsigned long module;
  unsigned long offset;
};
extern "C" void* __tls_get_addr(TlsIndex* index);
#endif

namespace plavex {

namespace {

// Each thread's mark: one more than the count of objects loaded when its
// storage was made last. The value lives in the thread's descriptor (which
// needs no allocation for the first keys) and is cleared when the thread
// ends, so a new thread that reuses the descriptor starts unmarked.
pthread_key_t storage_mark;
bool have_storage_mark = false;

int read_adds(dl_phdr_info* info, size_t, void* adds) {
  *static_cast<unsigned long long*>(adds) = info->dlpi_adds;
  return 1;  // every entry holds the same count
}

void* mark_now() {
  unsigned long long adds = 0;
  dl_iterate_phdr(read_adds, &adds);
  return reinterpret_cast<void*>(static_cast<uintptr_t>(adds + 1));
}

// The module ids of the objects with thread-local storage, a batch at a
// time: the storage is made after the walk, which holds a lock of the
// loader that dlclose takes after the one making storage takes.
constexpr size_t kBatchSize = 32;

struct ModuleBatch {
  size_t skip = 0;  // objects with storage before the batch
  size_t seen = 0;
  size_t count = 0;
  size_t ids[kBatchSize] = {};
};

int collect_module(dl_phdr_info* info, size_t, void* data) {
  auto& batch = *static_cast<ModuleBatch*>(data);
  if (info->dlpi_tls_modid == 0 || batch.seen++ < batch.skip) return 0;
  batch.ids[batch.count++] = info->dlpi_tls_modid;
  return batch.count == kBatchSize;  // full: stop the walk
}

void make_every_module_storage() noexcept {
#ifdef PLAVEX_HAS_TLS_GET_ADDR
  for (size_t skip = 0;; skip += kBatchSize) {
    ModuleBatch batch;
    batch.skip = skip;
    dl_iterate_phdr(collect_module, &batch);
    for (size_t i = 0; i < batch.count; ++i) {
      TlsIndex index{batch.ids[i], 0};
      __tls_get_addr(&index);
    }
    if (batch.count < kBatchSize) return;
  }
#endif
}

}  // namespace

void ensure_thread_storage() noexcept {
  void* const mark = mark_now();
  if (have_storage_mark && pthread_getspecific(storage_mark) == mark) return;
  make_every_module_storage();
  // Without memory for the mark the storage is only made again next time.
  if (have_storage_mark) pthread_setspecific(storage_mark, mark);
}

namespace {
// For the thread that loads the library, as a rule the one that uses it.
__attribute__((constructor)) void ensure_thread_storage_on_load() {
  have_storage_mark = pthread_key_create(&storage_mark, nullptr) == 0;
  ensure_thread_storage();
}

__attribute__((destructor)) void forget_storage_mark() {
  if (have_storage_mark) pthread_key_delete(storage_mark);
  have_storage_mark = false;
}
}  // namespace

}  // namespace plavex
