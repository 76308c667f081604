// XML edits, loads and saves when memory runs out: each either does all it
// should or is refused with "Error: out of memory", leaving the document, the
// records and the file as they were. Each run is a child process whose
// address space is limited to a little more than it uses; the limit is swept
// from no room at all to more than the operation needs.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <new>
#include <random>
#include <string>
#include <vector>

#include "plavex.h"
#include "support/child_process.h"
#include "support/malloc_operator_new.h"
#include "support/nist_builder.h"

// Under AddressSanitizer an allocation that fails must come back empty, as
// it does without the sanitizer, instead of ending the program.
extern "C" __attribute__((visibility("default"), used)) const char* __asan_default_options() {
  return "allocator_may_return_null=1:quarantine_size_mb=0:malloc_context_size=0";
}

namespace plavex {
namespace {

using test::Bytes;

constexpr size_t kImageBytes = 256 << 10;
constexpr char kOutOfMemory[] = "Error: out of memory";

Bytes transaction_bytes() {
  const uint8_t* bytes = ReadNISTByteArray();
  return bytes ? Bytes(reinterpret_cast<const char*>(bytes), ReadSizeOfNISTByteArray()) : "<null>";
}

std::string random_bytes(size_t size, unsigned seed) {
  std::mt19937 random(seed);
  std::string bytes(size, '\0');
  for (char& byte : bytes) byte = static_cast<char>(random());
  return bytes;
}

int32_t insert_image(int32_t idc, const std::string& data) {
  SetPlavexTryToDecodeBinaryField(0);
  return InsertRecordBinaryFieldFromMemory(14, idc, reinterpret_cast<const uint8_t*>(data.data()),
                                           static_cast<int32_t>(data.size()), "NONE", -1, 64, 64);
}

// A package of a large fingerprint image and a descriptive record, as text.
Bytes make_package(unsigned seed) {
  SetAnsiNistItlVersion(2011, 1);
  if (CreateNewNISTFile() != 1 || insert_image(-1, random_bytes(kImageBytes, seed)) != 0 ||
      InsertRecordTxtField(2, -1, 4, nullptr, "2026-12-14") != 1 || InsertRecordTxtField(1, -1, 9, nullptr, "CTL-1") != 1)
    return "<not built>";
  return transaction_bytes();
}

bool load(const Bytes& package) {
  return ReadNISTFromMemory(reinterpret_cast<const uint8_t*>(package.data()), static_cast<int32_t>(package.size())) == 1;
}

// What a client sees of the transaction: its bytes and its image record.
std::string observed() {
  const uint8_t* image = ReadRecordBinaryField(14, 0);
  const int32_t size = ReadSizeOfRecordBinaryField(14, 0);
  return transaction_bytes() + "|records " + std::to_string(ReadNumberOfRecords(2)) + "," +
         std::to_string(ReadNumberOfRecords(14)) + "|image " +
         (image ? Bytes(reinterpret_cast<const char*>(image), static_cast<size_t>(size)) : "<none>");
}

bool set_address_space(rlim_t bytes) {
  const rlimit limit{bytes, RLIM_INFINITY};
  return setrlimit(RLIMIT_AS, &limit) == 0;
}

struct Operation {
  std::string name;
  std::function<int32_t()> run;  // on the loaded package
  int32_t result;                // when it succeeds
};

// One run: the package loaded, the address space limited to `headroom`
// bytes beyond what is in use, the operation, then the limit lifted to look.
// "done" or "refused" when the outcome is one of the two allowed, else what
// went wrong.
std::string run_limited(const Operation& operation, const Bytes& package, const std::string& saved_path,
                        const std::string& succeeded, long headroom_kib) {
  return test::run_in_child([&]() -> std::string {
    SetPlavexErrorReportMode(0);
    if (!load(package)) return "not loaded";
    const std::string before = observed();
    // The sanitizer maps a block of its own on a thread's first exception;
    // a program throws long before memory runs out, so this one does too.
    try {
      throw std::bad_alloc();
    } catch (const std::bad_alloc&) {
    }
    const long used_kib = test::status_kib("VmSize");
    if (used_kib < 0 || !set_address_space(static_cast<rlim_t>(used_kib + headroom_kib) * 1024)) return "no limit";
    const int32_t result = operation.run();
    const std::string message = ReadPlavexLastErrorMessage();
    if (!set_address_space(RLIM_INFINITY)) return "limit not lifted";
    const std::string after = observed() + "|file " + test::read_file(saved_path);
    if (result == operation.result && after == succeeded) return "done";
    if (result == 0 && message == kOutOfMemory && after == before + "|file old") return "refused";
    return "result " + std::to_string(result) + ", message \"" + message + "\", " +
           (after == succeeded ? "as done" : after.rfind(before, 0) == 0 ? "as before" : "changed otherwise");
  });
}

TEST(XmlMemory, EveryOperationIsDoneWholeOrRefusedWithNothingChanged) {
  SetPlavexErrorReportMode(0);
  const Bytes package = make_package(1);
  const Bytes other_package = make_package(2);
  ASSERT_GT(package.size(), kImageBytes);
  const std::filesystem::path dir = test::make_temp_dir();
  const std::string saved_path = dir / "saved.xml";
  const std::string new_image = random_bytes(kImageBytes, 3);

  const std::vector<Operation> operations = {
      {"Type-1 field", [] { return InsertRecordTxtField(1, -1, 9, nullptr, "CTL-2"); }, 1},
      {"Type-14 field", [] { return InsertRecordTxtField(14, 0, 20, nullptr, "a comment"); }, 0},
      {"new Type-2 record", [] { return InsertRecordTxtField(2, -1, 4, nullptr, "2026-12-15"); }, 2},
      {"deletion", [] { return DeleteRecord(2, 1); }, 1},
      {"new image", [&] { return insert_image(-1, new_image); }, 2},
      {"image replaced", [&] { return insert_image(0, new_image); }, 0},
      {"load", [&] { return ReadNISTFromMemory(reinterpret_cast<const uint8_t*>(other_package.data()),
                                               static_cast<int32_t>(other_package.size())); }, 1},
      {"save", [&] { return WriteNISTToFile(saved_path.c_str()); }, 1},
  };
  int refusals = 0;
  for (const Operation& operation : operations) {
    SCOPED_TRACE(operation.name);
    test::write_file(saved_path, "old");
    // What the operation leaves when memory is plenty, and how much it needs.
    const std::string succeeded = test::run_in_child([&]() -> std::string {
      if (!load(package)) return "not loaded";
      const int32_t result = operation.run();
      return result == operation.result ? observed() + "|file " + test::read_file(saved_path)
                                        : "result " + std::to_string(result) + ": " + ReadPlavexLastErrorMessage();
    });
    ASSERT_EQ(succeeded.rfind("result", 0), std::string::npos) << succeeded;
    const long needed_kib = test::peak_memory_growth_kib([&] {
      load(package);
      operation.run();
    });
    ASSERT_GT(needed_kib, 0);
    constexpr int kSteps = 16;
    for (int step = 0; step <= kSteps; ++step) {
      const long headroom_kib = needed_kib * 3 * step / (2 * kSteps);
      const std::string outcome = run_limited(operation, package, saved_path, succeeded, headroom_kib);
      EXPECT_TRUE(outcome == "done" || outcome == "refused") << headroom_kib << " KiB of room: " << outcome;
      refusals += outcome == "refused";
    }
  }
  // With no room at all, the operations on the large image cannot succeed.
  EXPECT_GT(refusals, 0);
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace plavex
