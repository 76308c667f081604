// Runs a piece of a test in a forked child process: for what must not touch
// the test program's own state (resource limits, a possible hang) or must be
// measured alone (peak memory).
#pragma once

#include <functional>
#include <string>

namespace plavex::test {

// Runs `body` in a child and returns the text it returned; when the child
// does not end normally, a text that says how it ended instead ("killed by
// signal 14"). The child never returns into the test program.
std::string run_in_child(const std::function<std::string()>& body);

// A "Name:   123 kB" line of /proc/self/status (VmRSS, VmHWM, VmSize) in
// KiB; -1 when absent.
long status_kib(const std::string& name);

// The peak memory (KiB) that `work` adds to a child process: the child's
// high-water mark is reset to its current size first, so only `work` counts.
// -1 when it cannot be measured.
long peak_memory_growth_kib(const std::function<void()>& work);

// The peak of the heap bytes that `work` holds at once in a child process:
// under the sanitizers, as counted by allocation hooks (their quarantine and
// shadow apart); else the growth of the peak resident memory. -1 when the
// child fails.
long peak_heap_growth_bytes(const std::function<void()>& work);

// The heap bytes the process holds now, as the allocator counts them (the
// sanitizers' own when present).
long heap_bytes_in_use();

// The heap bytes that `work` leaves allocated in a child process, as the
// allocator counts them (the sanitizers' own when present): what a loaded
// transaction holds, without what the allocator keeps around it. -1 when
// the child fails.
long heap_bytes_kept(const std::function<void()>& work);

}  // namespace plavex::test
