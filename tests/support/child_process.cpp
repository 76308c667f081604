#include "support/child_process.h"

#include <malloc.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "support/sanitizers.h"

#if PLAVEX_ADDRESS_SANITIZER
// The sanitizer runtime's count of the bytes the program holds; declared
// here because GCC installs no header for it.
extern "C" size_t __sanitizer_get_current_allocated_bytes();
extern "C" size_t __sanitizer_get_allocated_size(const volatile void* pointer);
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*malloc_hook)(const volatile void*, size_t),
                                                         void (*free_hook)(const volatile void*));
#endif

namespace plavex::test {

long heap_bytes_in_use() {
#if PLAVEX_ADDRESS_SANITIZER
  return static_cast<long>(__sanitizer_get_current_allocated_bytes());
#else
  return static_cast<long>(mallinfo2().uordblks);
#endif
}

namespace {

#if PLAVEX_ADDRESS_SANITIZER
// The bytes allocated since the hooks were installed, and their peak.
long hooked_bytes = 0;
long hooked_peak = 0;
void count_malloc(const volatile void*, size_t size) {
  hooked_bytes += static_cast<long>(size);
  if (hooked_bytes > hooked_peak) hooked_peak = hooked_bytes;
}
void count_free(const volatile void* pointer) {
  hooked_bytes -= static_cast<long>(__sanitizer_get_allocated_size(pointer));
}
#endif

long number_or_minus_one(const std::string& text) {
  char* end = nullptr;
  const long number = std::strtol(text.c_str(), &end, 10);
  return end != text.c_str() && *end == '\0' ? number : -1;
}

}  // namespace

std::string run_in_child(const std::function<std::string()>& body) {
  int pipe_fds[2];
  if (pipe(pipe_fds) != 0) return "no pipe";
  std::fflush(nullptr);
  const pid_t child = fork();
  if (child < 0) return "no child";
  if (child == 0) {
    close(pipe_fds[0]);
    std::string text;
    try {
      text = body();
    } catch (const std::exception& e) {
      text = std::string("exception: ") + e.what();
    }
    for (size_t done = 0; done < text.size();) {
      const ssize_t n = write(pipe_fds[1], text.data() + done, text.size() - done);
      if (n <= 0) break;
      done += static_cast<size_t>(n);
    }
    // No exit handlers: the child leaves the test program's state alone.
    _exit(0);
  }
  close(pipe_fds[1]);
  std::string text;
  char chunk[4096];
  for (ssize_t n; (n = read(pipe_fds[0], chunk, sizeof chunk)) > 0;) text.append(chunk, static_cast<size_t>(n));
  close(pipe_fds[0]);
  int status = 0;
  waitpid(child, &status, 0);
  if (WIFSIGNALED(status)) return "killed by signal " + std::to_string(WTERMSIG(status));
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return "exited with " + std::to_string(WEXITSTATUS(status));
  return text;
}

long status_kib(const std::string& name) {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind(name + ":", 0) == 0) return std::strtol(line.c_str() + name.size() + 1, nullptr, 10);
  return -1;
}

long peak_memory_growth_kib(const std::function<void()>& work) {
  const std::string text = run_in_child([&]() -> std::string {
    // "5" resets the peak resident size to the current one. The kernel's
    // counts are approximate by a few hundred pages, so the peak may read a
    // little above the size; far above, the reset did not take.
    std::ofstream("/proc/self/clear_refs") << "5";
    const long before = status_kib("VmHWM");
    if (before < 0 || before > status_kib("VmRSS") + 16 * 1024) return "-1";
    work();
    return std::to_string(status_kib("VmHWM") - before);
  });
  return number_or_minus_one(text);
}

long heap_bytes_kept(const std::function<void()>& work) {
  const std::string text = run_in_child([&] {
    const long before = heap_bytes_in_use();
    work();
    return std::to_string(heap_bytes_in_use() - before);
  });
  return number_or_minus_one(text);
}

long peak_heap_growth_bytes(const std::function<void()>& work) {
#if PLAVEX_ADDRESS_SANITIZER
  return number_or_minus_one(run_in_child([&] {
    __sanitizer_install_malloc_and_free_hooks(count_malloc, count_free);
    work();
    return std::to_string(hooked_peak);
  }));
#else
  const long kib = peak_memory_growth_kib(work);
  return kib < 0 ? -1 : kib * 1024;
#endif
}

}  // namespace plavex::test
