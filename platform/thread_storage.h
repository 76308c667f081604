// The thread-local storage of the objects loaded with the library.
#pragma once

namespace plavex {

// Makes the calling thread's thread-local storage of every loaded object
// exist now. For an object loaded with dlopen (the C++ runtime with its
// exception globals, libjpeg-turbo with its SIMD flags, ...) the dynamic
// loader makes it on first use in each thread, and ends the process when it
// has no memory for it. Every export calls this before it allocates anything
// (and loading the library does for the loading thread), so that the
// failures of later allocations never need the loader to find memory.
// Cheap when the thread has made it since the last object was loaded.
void ensure_thread_storage() noexcept;

}  // namespace plavex
