/* The interface out of memory in a C program that opens the library with
 * dlopen, as a C host does: the library's C++ runtime and image libraries
 * come with it, and so does their thread-local storage, which the dynamic
 * loader makes for each thread on first use.
 *
 *   dlopen_allocation_child <library> <transaction file> <every-later|next-only> <main|new>
 *
 * Each call (a load, a read, inserts, a deletion and the image request of
 * every image record of the transaction) runs in a forked child with N
 * allocations granted, then every one failing (every-later) or the N-th
 * alone (next-only): in the main thread, or in a new thread whose first call
 * was made with memory plenty. The child must live; the call must finish as it does with memory
 * plenty, or return its failure value with an allocation message and leave
 * the transaction as it was; then, with memory back, the same call gives
 * what it gives with plenty. Prints a line for each run that went wrong and
 * a count of each kind; exits with 0 when none did. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <pthread.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/wait.h>
#include <unistd.h>

#include "plavex.h"

/* ---- Allocations that fail on demand --------------------------------------- */

/* Allocations still granted before one fails; negative: no limit. */
static long long allocations_left = -1;
static int fail_next_only;
static long long allocations_asked;

static int grant(void) {
  ++allocations_asked;
  if (allocations_left < 0) return 1;
  if (allocations_left > 0) {
    --allocations_left;
    return 1;
  }
  if (fail_next_only) allocations_left = -1;
  return 0;
}

static void fail_allocations_after(long long granted) {
  allocations_asked = 0;
  allocations_left = granted;
}

static void stop_failing_allocations(void) { allocations_left = -1; }

#if defined(__SANITIZE_ADDRESS__)
#define ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ADDRESS_SANITIZER 1
#endif
#endif

/* The allocator underneath: the sanitizer's when it runs, else the C library's. */
#ifdef ADDRESS_SANITIZER
#define REAL(name) __interceptor_##name
__attribute__((visibility("default"), used)) const char *__asan_default_options(void) {
  return "malloc_context_size=0";
}
#else
#define REAL(name) __libc_##name
#endif
void *REAL(malloc)(size_t size);
void *REAL(calloc)(size_t count, size_t size);
void *REAL(realloc)(void *block, size_t size);
void *REAL(memalign)(size_t alignment, size_t size);

/* Replacements the library and the dynamic loader (for the thread-local
 * storage it makes) bind to, in place of the C library's. */
#define REPLACEMENT __attribute__((visibility("default")))

REPLACEMENT void *malloc(size_t size) {
  if (grant()) return REAL(malloc)(size);
  errno = ENOMEM;
  return NULL;
}
REPLACEMENT void *calloc(size_t count, size_t size) {
  if (grant()) return REAL(calloc)(count, size);
  errno = ENOMEM;
  return NULL;
}
REPLACEMENT void *realloc(void *block, size_t size) {
  if (grant()) return REAL(realloc)(block, size);
  errno = ENOMEM;
  return NULL;
}
REPLACEMENT void *memalign(size_t alignment, size_t size) {
  if (grant()) return REAL(memalign)(alignment, size);
  errno = ENOMEM;
  return NULL;
}
REPLACEMENT void *aligned_alloc(size_t alignment, size_t size) { return memalign(alignment, size); }
/* Reports by its result alone and leaves errno as it was. */
REPLACEMENT int posix_memalign(void **block, size_t alignment, size_t size) {
  if (!grant()) return ENOMEM;
  const int saved = errno;
  void *made = REAL(memalign)(alignment, size);
  errno = saved;
  if (made == NULL) return ENOMEM;
  *block = made;
  return 0;
}

#ifdef ADDRESS_SANITIZER
/* The sanitizer's operator new takes its memory past malloc and ends the
 * process when it has none; these, under the C++ runtime's names, take it
 * from malloc and throw std::bad_alloc through the runtime that came with
 * the library (this file is compiled with -fexceptions to be unwound). */
static void (*throw_bad_alloc)(void);

static void *new_block(size_t size) {
  void *block = malloc(size ? size : 1);
  if (block == NULL) {
    if (throw_bad_alloc) throw_bad_alloc();
    abort();
  }
  return block;
}
REPLACEMENT void *_Znwm(size_t size) { return new_block(size); }
REPLACEMENT void *_Znam(size_t size) { return new_block(size); }
REPLACEMENT void *_ZnwmRKSt9nothrow_t(size_t size, const void *tag) {
  (void)tag;
  return malloc(size ? size : 1);
}
REPLACEMENT void *_ZnamRKSt9nothrow_t(size_t size, const void *tag) { return _ZnwmRKSt9nothrow_t(size, tag); }
REPLACEMENT void _ZdlPv(void *block) { free(block); }
REPLACEMENT void _ZdaPv(void *block) { free(block); }
REPLACEMENT void _ZdlPvm(void *block, size_t size) {
  (void)size;
  free(block);
}
REPLACEMENT void _ZdaPvm(void *block, size_t size) { _ZdlPvm(block, size); }

/* The sanitizer's __cxa_throw looks for the C++ runtime's when the program
 * starts, and a C program has none then: this one goes to the runtime that
 * came with the library. */
static void (*runtime_cxa_throw)(void *, void *, void (*)(void *));
void __asan_handle_no_return(void);

REPLACEMENT void __cxa_throw(void *exception, void *type, void (*destroy)(void *)) {
  __asan_handle_no_return();
  runtime_cxa_throw(exception, type, destroy);
  abort();
}

/* The C++ runtime the library brought: its std::bad_alloc thrower and its
 * __cxa_throw. */
static int find_cxx_runtime(void *library) {
  Dl_info info;
  *(void **)&throw_bad_alloc = dlsym(library, "_ZSt17__throw_bad_allocv");
  if (throw_bad_alloc == NULL || dladdr(*(void **)&throw_bad_alloc, &info) == 0) return 0;
  void *runtime = dlopen(info.dli_fname, RTLD_NOW | RTLD_NOLOAD);
  if (runtime == NULL) return 0;
  *(void **)&runtime_cxa_throw = dlsym(runtime, "__cxa_throw");
  return runtime_cxa_throw != NULL;
}
#endif

/* ---- The library's exports, found with dlsym --------------------------------- */

#define EXPORTS(X)                                                                                                 \
  X(ReadNISTFromMemory) X(ReadNISTByteArray) X(ReadSizeOfNISTByteArray) X(ReadNumberOfRecords) X(ReadIDCofRecord)  \
  X(ReadRecordTxtField) X(ReadRecordExportedTxtFields) X(ReadRecordBinaryField) X(ReadSizeOfRecordBinaryField)     \
  X(CreateImageFromRecordBinaryField) X(InsertRecordTxtField) X(InsertRecordBinaryFieldFromMemory) X(DeleteRecord) \
  X(CheckIfRecordTypeExists) X(SetPlavexErrorReportMode) X(SetPlavexTryToDecodeBinaryField)                        \
  X(ReadPlavexLastErrorMessage)

#define DECLARE_EXPORT(name) static __typeof__(name) *call_##name;
EXPORTS(DECLARE_EXPORT)

static int find_exports(void *library) {
#define FIND_EXPORT(name)                                      \
  *(void **)&call_##name = dlsym(library, #name);              \
  if (call_##name == NULL) {                                   \
    fprintf(stderr, "%s is not exported\n", #name);            \
    return 0;                                                  \
  }
  EXPORTS(FIND_EXPORT)
  return 1;
}

/* ---- What a client sees ---------------------------------------------------- */

/* FNV-1a over the bytes. */
static uint64_t hash_bytes(uint64_t hash, const void *bytes, size_t size) {
  const unsigned char *at = bytes;
  for (size_t i = 0; i < size; ++i) hash = (hash ^ at[i]) * 1099511628211ULL;
  return hash;
}
static uint64_t hash_int(uint64_t hash, int64_t value) { return hash_bytes(hash, &value, sizeof value); }
static uint64_t hash_text(uint64_t hash, const char *text) {
  return text ? hash_bytes(hash, text, strlen(text) + 1) : hash_int(hash, -1);
}
static const uint64_t kHashStart = 14695981039346656037ULL;

/* A call's result (1 or 0 for a text) and what it handed out. */
struct answer {
  int32_t result;
  uint64_t hash;
};

static struct answer image_of(int32_t record_type, int32_t idc) {
  struct answer answer = {0, kHashStart};
  int32_t width = 0, height = 0;
  uint8_t *pixels = NULL;
  answer.result = call_CreateImageFromRecordBinaryField(record_type, idc, &width, &height, &pixels);
  if (answer.result == 1 && pixels != NULL)
    answer.hash = hash_bytes(hash_int(hash_int(answer.hash, width), height), pixels, (size_t)3 * width * height);
  return answer;
}

/* Types 2 to 17 but the reserved 11 and 12. */
static int record_type_held(int record_type) {
  return record_type >= 2 && record_type <= 17 && record_type != 11 && record_type != 12;
}

/* The transaction's bytes, the IDC and binary data of each record of Types
 * 2 to 17, and the fields the edits change as the records hold them. */
static uint64_t observed(void) {
  uint64_t hash = hash_bytes(kHashStart, call_ReadNISTByteArray(), (size_t)call_ReadSizeOfNISTByteArray());
  hash = hash_text(hash, call_ReadRecordTxtField(1, -1, 9, NULL));
  for (int type = 2; type <= 17; ++type) {
    if (!record_type_held(type)) continue;
    const int32_t count = call_ReadNumberOfRecords(type);
    hash = hash_int(hash, count);
    for (int32_t index = 1; index <= count; ++index) {
      const int32_t idc = call_ReadIDCofRecord(type, index);
      hash = hash_int(hash, idc);
      if (type == 2) hash = hash_text(hash, call_ReadRecordTxtField(type, idc, 5, NULL));
      const uint8_t *data = call_ReadRecordBinaryField(type, idc);
      hash = data ? hash_bytes(hash, data, (size_t)call_ReadSizeOfRecordBinaryField(type, idc)) : hash_int(hash, -1);
    }
  }
  return hash;
}

/* ---- The calls ------------------------------------------------------------- */

static uint8_t *transaction;
static int32_t transaction_size;
static const uint8_t kBlackPixels[16 * 16];

enum call_kind { kImage, kLoad, kFieldList, kTextInsert, kNewRecord, kImageInsert, kDeletion };

struct call {
  enum call_kind kind;
  int32_t record_type, idc;  // of the image, or of the record deleted
};

static struct answer run_call(const struct call *call) {
  struct answer answer = {0, kHashStart};
  switch (call->kind) {
    case kImage:
      return image_of(call->record_type, call->idc);
    case kLoad:
      answer.result = call_ReadNISTFromMemory(transaction, transaction_size);
      break;
    case kFieldList: {
      const char *text = call_ReadRecordExportedTxtFields(1, -1);
      answer.result = text != NULL;
      answer.hash = hash_text(answer.hash, text);
      break;
    }
    case kTextInsert:
      answer.result = call_InsertRecordTxtField(1, -1, 9, NULL, "TCN-3");
      break;
    case kNewRecord:
      answer.result = call_InsertRecordTxtField(2, -1, 5, NULL, "another record");
      break;
    case kImageInsert:
      call_SetPlavexTryToDecodeBinaryField(0);
      answer.result = call_InsertRecordBinaryFieldFromMemory(14, -1, kBlackPixels, sizeof kBlackPixels, "NONE", -1, 16, 16);
      break;
    case kDeletion:
      answer.result = call_DeleteRecord(call->record_type, call->idc);
      break;
  }
  return answer;
}

static void describe(const struct call *call, char *text, size_t size) {
  static const char *const kNames[] = {"image", "load", "field list", "text insert", "new record", "image insert",
                                       "deletion"};
  if (call->kind == kImage || call->kind == kDeletion)
    snprintf(text, size, "%s of Type-%d IDC %d", kNames[call->kind], call->record_type, call->idc);
  else
    snprintf(text, size, "%s", kNames[call->kind]);
}

/* ---- One run, in a child ----------------------------------------------------- */

/* What a run saw; with memory plenty (granted < 0) the later parts too. */
struct report {
  long long asked;             // allocations the call asked for
  struct answer answer;        // the call
  char message[96];            // the last error text after it
  uint64_t before, after;      // the transaction loaded, and after the call
  struct answer again;         // the same call with memory back
  uint64_t after_again;        // the transaction then
  uint64_t after_once;         // plenty: everything after the call alone
};

struct run {
  const struct call *call;
  long long granted;  // negative: none fail
  int new_thread;
  struct report report;
};

static void *run_body(void *data) {
  struct run *run = data;
  struct report *report = &run->report;
  if (run->new_thread) call_CheckIfRecordTypeExists(1);  // the thread's first call, with memory plenty
  if (run->granted < 0) report->before = observed();
  fail_allocations_after(run->granted);
  report->answer = run_call(run->call);
  report->asked = allocations_asked;
  stop_failing_allocations();
  snprintf(report->message, sizeof report->message, "%s", call_ReadPlavexLastErrorMessage());
  report->after = observed();
  report->again = run_call(run->call);
  report->after_again = observed();
  if (run->granted < 0) {
    call_ReadNISTFromMemory(transaction, transaction_size);
    run_call(run->call);
    report->after_once = observed();
  }
  return NULL;
}

/* The run in a forked child; 0 when the child did not live to report, with
 * how it ended in `ended`. */
static int run_in_child(struct run *run, char *ended, size_t size) {
  int pipe_fds[2];
  if (pipe(pipe_fds) != 0) {
    snprintf(ended, size, "no pipe");
    return 0;
  }
  fflush(NULL);
  const pid_t child = fork();
  if (child == 0) {
    close(pipe_fds[0]);
    pthread_t thread;
    if (!run->new_thread)
      run_body(run);
    else if (pthread_create(&thread, NULL, run_body, run) != 0 || pthread_join(thread, NULL) != 0)
      _exit(3);
    const ssize_t written = write(pipe_fds[1], &run->report, sizeof run->report);
    _exit(written == (ssize_t)sizeof run->report ? 0 : 4);
  }
  close(pipe_fds[1]);
  ssize_t got = 0;
  for (ssize_t n; got < (ssize_t)sizeof run->report &&
                  (n = read(pipe_fds[0], (char *)&run->report + got, sizeof run->report - (size_t)got)) > 0;)
    got += n;
  close(pipe_fds[0]);
  int status = 0;
  if (child < 0 || waitpid(child, &status, 0) != child) {
    snprintf(ended, size, "no child");
    return 0;
  }
  if (WIFSIGNALED(status)) {
    snprintf(ended, size, "killed by signal %d", WTERMSIG(status));
    return 0;
  }
  if (WEXITSTATUS(status) != 0 || got != (ssize_t)sizeof run->report) {
    snprintf(ended, size, "exit status %d", WEXITSTATUS(status));
    return 0;
  }
  return 1;
}

/* ---- The sweep --------------------------------------------------------------- */

enum outcome { kEnded, kPoisoned, kSuccessWrongly, kChangedRefused, kRefusedWrongly, kOutcomes };
static const char *const kOutcomeNames[kOutcomes] = {"ended the process", "poisoned", "reported success wrongly",
                                                     "changed a refused transaction", "refused wrongly"};
static int outcome_counts[kOutcomes];
static int runs;

/* The messages a call that could not have its memory may answer with. */
static int is_allocation_message(const char *message) {
  return strcmp(message, "Error: out of memory") == 0 || strcmp(message, "Error: malloc for buffer failed") == 0 ||
         strcmp(message, "Error: malloc for buffer_new failed") == 0;
}

static void count(enum outcome outcome, const char *call_name, long long granted, const char *detail) {
  ++outcome_counts[outcome];
  printf("%s, %lld allocations granted: %s (%s)\n", call_name, granted, kOutcomeNames[outcome], detail);
}

/* Every count of granted allocations up to kEveryCountUpTo, and about as
 * many more spread over the rest of what the call asks for. */
enum { kEveryCountUpTo = 4 };

/* Sweeps one call; 0 when it could not be swept. */
static int sweep(const struct call *call, int new_thread) {
  char name[64], ended[64], detail[256];
  describe(call, name, sizeof name);
  struct run plenty = {call, -1, new_thread, {0}};
  if (!run_in_child(&plenty, ended, sizeof ended) || plenty.report.answer.result == 0 ||
      plenty.report.asked <= 0) {
    printf("%s with memory plenty: %s, result %d, %lld allocations\n", name, ended, plenty.report.answer.result,
           plenty.report.asked);
    return 0;
  }
  const struct report *expected = &plenty.report;
  const long long stride = (expected->asked > kEveryCountUpTo ? (expected->asked - kEveryCountUpTo) / kEveryCountUpTo : 0) + 1;
  int refused = 0;
  for (long long granted = 0; granted <= expected->asked; granted += granted < kEveryCountUpTo ? 1 : stride) {
    struct run run = {call, granted, new_thread, {0}};
    ++runs;
    if (!run_in_child(&run, ended, sizeof ended)) {
      count(kEnded, name, granted, ended);
      continue;
    }
    const struct report *seen = &run.report;
    const int succeeded = seen->answer.result != 0;
    snprintf(detail, sizeof detail, "result %d, message \"%s\"", seen->answer.result, seen->message);
    if (seen->answer.result == expected->answer.result && seen->answer.hash == expected->answer.hash &&
        seen->after == expected->after) {
    } else if (succeeded) {
      count(kSuccessWrongly, name, granted, detail);
      continue;
    } else if (seen->after != expected->before) {
      count(kChangedRefused, name, granted, detail);
      continue;
    } else if (!is_allocation_message(seen->message)) {
      count(kRefusedWrongly, name, granted, detail);
      continue;
    } else {
      ++refused;
    }
    /* Memory is back: the same call gives what it gives after a call that
     * succeeded, or what the first call gives after one that failed. */
    const struct answer *again = succeeded ? &expected->again : &expected->answer;
    const uint64_t after_again = succeeded ? expected->after_again : expected->after_once;
    if (seen->again.result != again->result || seen->again.hash != again->hash || seen->after_again != after_again) {
      snprintf(detail, sizeof detail, "memory back: result %d for %d%s", seen->again.result, again->result,
               seen->after_again == after_again ? "" : ", the transaction differs");
      count(kPoisoned, name, granted, detail);
    }
  }
  if (refused == 0) printf("%s: no run was refused\n", name);
  return refused > 0;
}

/* The calls swept: a load, a read, inserts, a request for the image of every
 * image record, and the first image record deleted. */
enum { kMostCalls = 32 };
static struct call calls[kMostCalls] = {
    {kLoad, 0, 0}, {kFieldList, 0, 0}, {kTextInsert, 0, 0}, {kNewRecord, 0, 0}, {kImageInsert, 0, 0},
};
static int call_count = 5;

/* Uses the library once with memory plenty, in a thread of its own, so that
 * what a first use makes (tables, the codecs' set-up) is made once for every
 * child, while the main thread has not run it; finds the calls, and leaves
 * the transaction loaded for the runs. A run's new thread takes over this
 * ended thread's descriptor, as the C library reuses it: to the library it
 * may look like the thread it has seen, yet its storage is new. */
static void *first_use(void *data) {
  (void)data;
  call_SetPlavexErrorReportMode(0);
  if (call_ReadNISTFromMemory(transaction, transaction_size) != 1) return NULL;
  const int first_image = call_count;
  for (int type = 3; type <= 17; ++type)
    for (int32_t index = 1; record_type_held(type) && index <= call_ReadNumberOfRecords(type); ++index)
      if (call_count < kMostCalls - 1) {
        calls[call_count] = (struct call){kImage, type, call_ReadIDCofRecord(type, index)};
        image_of(type, calls[call_count++].idc);
      }
  if (call_count > first_image) calls[call_count++] = (struct call){kDeletion, calls[first_image].record_type,
                                                                     calls[first_image].idc};
  call_ReadNISTFromMemory(transaction, transaction_size);
  return NULL;
}

static int read_transaction(const char *path) {
  FILE *file = fopen(path, "rb");
  if (!file) return 0;
  transaction = malloc(1 << 20);
  transaction_size = transaction ? (int32_t)fread(transaction, 1, 1 << 20, file) : 0;
  fclose(file);
  return transaction_size > 0;
}

int main(int argc, char **argv) {
  if (argc != 5) {
    fprintf(stderr, "usage: %s <library> <transaction file> <every-later|next-only> <main|new>\n", argv[0]);
    return 2;
  }
  fail_next_only = strcmp(argv[3], "next-only") == 0;
  const int new_thread = strcmp(argv[4], "new") == 0;
  if (!read_transaction(argv[2])) {
    fprintf(stderr, "cannot read %s\n", argv[2]);
    return 2;
  }
  void *library = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
  if (!library) {
    fprintf(stderr, "%s\n", dlerror());
    return 2;
  }
  if (!find_exports(library)) return 2;
#ifdef ADDRESS_SANITIZER
  if (!find_cxx_runtime(library)) {
    fprintf(stderr, "no C++ runtime came with the library\n");
    return 2;
  }
#endif

  pthread_t thread;
  if (pthread_create(&thread, NULL, first_use, NULL) != 0 || pthread_join(thread, NULL) != 0 || call_count == 5) {
    fprintf(stderr, "no image record in %s\n", argv[2]);
    return 2;
  }

  int swept = 1;
  for (int i = 0; i < call_count; ++i) swept &= sweep(&calls[i], new_thread);
  int wrong = 0;
  printf("%d runs over %d calls:", runs, call_count);
  for (int i = 0; i < kOutcomes; ++i) {
    printf("%s %d %s", i ? "," : "", outcome_counts[i], kOutcomeNames[i]);
    wrong += outcome_counts[i];
  }
  printf("\n");
  return swept && wrong == 0 ? 0 : 1;
}
