// One-time initialisation of the library-wide state, and the configuration.
#pragma once

#include <string>

namespace plavex {

inline constexpr const char* kConfigFileName = "Plavex.ini";
// The Type-1 table needs rows for fields 1 to 18, and spans exist up to 1024.
inline constexpr int kMinType1Fields = 19;
inline constexpr int kMaxType1Fields = 1025;

void InitLibrary();
// Runs InitLibrary when it has not run yet, then marks the library initialised.
void ensure_initialized();

// The full path of the file the library was loaded from, or "".
std::string LocateLibraryPath();
// The file name (without directory) of the loaded object holding the library.
std::string GetModulePathByAddress();

}  // namespace plavex
