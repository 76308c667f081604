// A load whose transaction buffer cannot be allocated: the loaders report it
// as the failed allocation it is and keep the previous transaction. The
// allocation is made to fail by a limit on the address space, in a child.
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "plavex.h"
#include "support/child_process.h"
#include "support/nist_builder.h"

// Under AddressSanitizer an allocation that fails must come back empty, as
// it does without the sanitizer, instead of ending the program.
extern "C" __attribute__((visibility("default"), used)) const char* __asan_default_options() {
  return "allocator_may_return_null=1";
}

namespace plavex {
namespace {

using test::Bytes;

// Far more than the limit below leaves, and below the largest transaction.
constexpr int32_t kHugeSize = 1 << 30;

std::string last_error() { return ReadPlavexLastErrorMessage(); }

Bytes transaction_bytes() {
  const uint8_t* bytes = ReadNISTByteArray();
  return bytes ? Bytes(reinterpret_cast<const char*>(bytes), ReadSizeOfNISTByteArray()) : "<null>";
}

// Leaves the process 256 MiB of address space beyond what it uses now.
bool limit_address_space() {
  const long used = test::status_kib("VmSize");
  if (used < 0) return false;
  const rlimit limit{static_cast<rlim_t>(used) * 1024 + (rlim_t{256} << 20), RLIM_INFINITY};
  return setrlimit(RLIMIT_AS, &limit) == 0;
}

TEST(LoadAllocation, ABufferThatCannotBeAllocatedKeepsThePreviousTransaction) {
  SetPlavexErrorReportMode(0);
  const Bytes previous = test::transaction({{2, 0, test::tagged_record(2, {{2, "00"}, {3, "kept"}})}});
  ASSERT_EQ(ReadNISTFromMemory(reinterpret_cast<const uint8_t*>(previous.data()), static_cast<int32_t>(previous.size())), 1);

  // A file of 1 GiB that holds a Type-1 record and a hole.
  const std::filesystem::path dir = test::make_temp_dir();
  const std::string path = dir / "huge.nist";
  const Bytes start = "1.001:30\x1D" "1.002:0300\x1D" "1.003:1\x1F" "0\x1C";
  test::write_file(path, start);
  std::filesystem::resize_file(path, kHugeSize);

  const std::string outcome = test::run_in_child([&]() -> std::string {
    // The same from memory: pages that are mapped but never touched cost nothing.
    void* mapped = mmap(nullptr, kHugeSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (mapped == MAP_FAILED) return "no mapping";
    std::memcpy(mapped, start.data(), start.size());
    if (!limit_address_space()) return "no limit";
    std::string seen;
    for (const char* source : {"memory", "file"}) {
      const int32_t result = source == std::string("memory")
                                 ? ReadNISTFromMemory(static_cast<const uint8_t*>(mapped), kHugeSize)
                                 : ReadNISTFromFile(path.c_str());
      const std::string message = last_error();
      const Bytes bytes = transaction_bytes();
      const char* kept = ReadRecordTxtField(2, 0, 3, nullptr);
      seen += std::string(source) + ": " + std::to_string(result) + "|" + message + "|" +
              (bytes == previous ? "same bytes" : "other bytes") + "|" + (kept ? kept : "<null>") + "\n";
    }
    return seen;
  });
  EXPECT_EQ(outcome,
            "memory: 0|Error: malloc for buffer failed|same bytes|kept\n"
            "file: 0|Error: malloc for buffer failed|same bytes|kept\n");
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace plavex
