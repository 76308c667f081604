// The calls of the interface when memory is exhausted (a load, a field read,
// inserts, a deletion, an image and a save): every allocation, from
// the N-th of the call on, fails (malloc and its kin, operator new, and
// through them pugixml and the C libraries). For each N the call runs in a
// child process, and the child must live to say what it saw: the call did
// all it should, or it returned its failure value with an allocation
// message and left the transaction and the file on disk as they were.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <new>
#include <string>
#include <tuple>
#include <vector>

#include "plavex.h"
#include "support/child_process.h"
#include "support/exports.h"
#include "support/failing_allocator.h"
#include "support/nist_builder.h"

namespace plavex {
namespace {

using test::Bytes;

// What the last run of an operation asked for.
long long allocations_asked_by_run = 0;

// The messages a call that could not have its memory may answer with.
bool is_allocation_message(const std::string& message) {
  return message == "Error: out of memory" || message == "Error: malloc for buffer failed" ||
         message == "Error: malloc for buffer_new failed";
}

// Where two observations part: a little of each from the first difference.
std::string first_difference(const std::string& a, const std::string& b) {
  size_t at = 0;
  while (at < a.size() && at < b.size() && a[at] == b[at]) ++at;
  const size_t from = at < 40 ? 0 : at - 40;
  return "at " + std::to_string(at) + ": \"" + a.substr(from, 80) + "\" against \"" + b.substr(from, 80) + "\"";
}

// What a client sees of the transaction: its bytes, and every field, the
// binary data and the image of every record.
std::string observed() {
  std::string seen = test::transaction_bytes();
  for (int type : {2, 4, 14}) {
    const int32_t count = ReadNumberOfRecords(type);
    seen += "|Type-" + std::to_string(type) + " x" + std::to_string(count);
    for (int32_t index = 1; index <= count; ++index) {
      const int32_t idc = ReadIDCofRecord(type, index);
      const char* fields = ReadRecordExportedTxtFields(type, idc);
      seen += "|" + std::to_string(idc) + ":" + (fields ? fields : "<null>") + ":" + test::binary_field(type, idc);
      if (type == 2) continue;
      int32_t width = 0, height = 0;
      uint8_t* pixels = nullptr;
      const int32_t decoded = CreateImageFromRecordBinaryField(type, idc, &width, &height, &pixels);
      uint64_t sum = 0;
      for (int64_t i = 0; pixels && i < 3 * int64_t{width} * height; ++i) sum += pixels[i];
      seen += ":image " + std::to_string(decoded) + " " + std::to_string(width) + "x" + std::to_string(height) +
              " sum " + std::to_string(sum);
    }
  }
  return seen + "|" + test::field_text(1, -1, 9);
}

// Made before any run: the operations allocate nothing of their own.
const std::vector<uint8_t> kGrayPixels(64 * 64, 0x80);

// A gray image of side x side pixels, side 64 at most.
int32_t insert_image(int record_type, int side) {
  SetPlavexTryToDecodeBinaryField(0);
  return InsertRecordBinaryFieldFromMemory(record_type, -1, kGrayPixels.data(), side * side, "NONE", -1, side, side);
}

// A transaction of the encoding (1: XML) made by the library: a descriptive
// record (IDC 0), a Type-14 (1) and a Type-4 (2) image.
Bytes make_transaction(int32_t encoding, const std::string& tcn) {
  SetPlavexErrorReportMode(0);
  SetAnsiNistItlVersion(2011, encoding);
  if (CreateNewNISTFile() != 1 || InsertRecordTxtField(2, -1, 5, nullptr, "a descriptive value") != 0 ||
      InsertRecordTxtField(1, -1, 9, nullptr, tcn.c_str()) != 1 || insert_image(14, 64) != 1 ||
      insert_image(4, 16) != 2)
    return "<not built: " + test::last_error() + ">";
  return test::transaction_bytes();
}

// What an operation needs besides the loaded transaction.
struct Context {
  Bytes other_transaction;  // to load in place of the one held
  std::string saved_path;   // to save to
};

struct Operation {
  const char* name;
  int32_t (*run)(const Context& context);  // on the loaded transaction
  // Whether the runs start in a process that has not used the library yet,
  // so that what a first use makes (tables, catalogues) is made under the
  // failing allocations too. Otherwise they start where it was used once,
  // which is cheaper.
  bool first_use = false;
};

// What the operation does when memory is plenty: the allocations it asks
// for, its result, and what the client sees before and after it.
struct Plenty {
  long long asked = 0;
  int32_t result = 0;
  std::string before, after;
};

// The transaction loaded, and then the operation run with every allocation
// from the `granted`+1-th on failing (none when negative).
int32_t load_and_run(const Bytes& transaction, const Operation& operation, const Context& context,
                     long long granted) {
  SetPlavexErrorReportMode(0);
  test::write_file(context.saved_path, "old");
  if (test::load_bytes(transaction) != 1) return INT32_MIN;
  if (granted < 0)
    test::stop_failing_allocations();
  else
    test::fail_allocations_after(granted, test::Failing::every_later);
  const int32_t result = operation.run(context);
  const long long asked = test::allocations_asked();
  test::stop_failing_allocations();
  allocations_asked_by_run = asked;
  return result;
}

Plenty run_with_plenty(const Bytes& transaction, const Operation& operation, const Context& context) {
  const std::string text = test::run_in_child([&] {
    SetPlavexErrorReportMode(0);
    if (test::load_bytes(transaction) != 1) return std::string("not loaded");
    const std::string before = observed() + "|file old";
    const int32_t result = load_and_run(transaction, operation, context, -1);
    return std::to_string(allocations_asked_by_run) + " " + std::to_string(result) + " " + std::to_string(before.size()) +
           "\n" + before + observed() + "|file " + test::read_file(context.saved_path);
  });
  Plenty plenty;
  size_t before_size = 0;
  const size_t line_end = text.find('\n');
  if (line_end == std::string::npos ||
      std::sscanf(text.c_str(), "%lld %d %zu", &plenty.asked, &plenty.result, &before_size) != 3) {
    ADD_FAILURE() << text;
    return plenty;
  }
  plenty.before = text.substr(line_end + 1, before_size);
  plenty.after = text.substr(line_end + 1 + before_size);
  return plenty;
}

// "done" or "refused" when the operation, with `granted` allocations, ended
// as allowed; else what it did.
std::string run_with_allocations(const Bytes& transaction, const Operation& operation, const Context& context,
                                 const Plenty& plenty, long long granted) {
  return test::run_in_child([&]() -> std::string {
    const int32_t result = load_and_run(transaction, operation, context, granted);
    const std::string message = test::last_error();
    const std::string after = observed() + "|file " + test::read_file(context.saved_path);
    if (result == plenty.result && after == plenty.after) return "done";
    if (result == 0 && is_allocation_message(message) && after == plenty.before) return "refused";
    return "result " + std::to_string(result) + ", message \"" + message + "\", " +
           (after == plenty.before  ? "as before"
            : after == plenty.after ? "as done"
                                    : "changed " + first_difference(after, plenty.before));
  });
}

// Every count of granted allocations up to kEveryCountUpTo is run, and about
// as many more spread over the rest of what the operation asks for.
constexpr long long kEveryCountUpTo = 100;

const Operation kOperations[] = {
    {"Load", [](const Context& context) { return test::load_bytes(context.other_transaction); }, true},
    // A record of the XML encoding is read when first asked for.
    {"FieldRead", [](const Context&) { return ReadRecordTxtField(2, 0, 5, nullptr) ? 1 : 0; }, true},
    {"TextInsert", [](const Context&) { return InsertRecordTxtField(1, -1, 9, nullptr, "TCN-3"); }},
    {"NewRecord", [](const Context&) { return InsertRecordTxtField(2, -1, 5, nullptr, "another record"); }},
    {"NewImageRecord", [](const Context&) { return insert_image(14, 32); }},
    {"Deletion", [](const Context&) { return DeleteRecord(2, 0); }},
    {"Image",
     [](const Context&) {
       int32_t width = 0, height = 0;
       uint8_t* pixels = nullptr;
       return CreateImageFromRecordBinaryField(14, 1, &width, &height, &pixels);
     }},
    {"Save", [](const Context& context) { return WriteNISTToFile(context.saved_path.c_str()); }},
};

class AllocationFailure : public testing::TestWithParam<std::tuple<int32_t, Operation>> {};

TEST_P(AllocationFailure, TheCallFinishesOrIsRefusedWithNothingChanged) {
  const auto& [encoding, operation] = GetParam();
  // Made in children, so that every run starts with nothing of the library
  // made yet and meets its first-use paths too.
  const Bytes transaction = test::run_in_child([&] { return make_transaction(encoding, "TCN-1"); });
  Context context{test::run_in_child([&] { return make_transaction(encoding, "TCN-2"); }), ""};
  ASSERT_EQ(transaction.find("<not built"), std::string::npos) << transaction;
  ASSERT_EQ(context.other_transaction.find("<not built"), std::string::npos) << context.other_transaction;
  ASSERT_EQ(transaction.rfind("<?xml", 0) == 0, encoding == 1);
  const std::filesystem::path dir = test::make_temp_dir();
  context.saved_path = dir / "saved.nist";

  const Plenty plenty = run_with_plenty(transaction, operation, context);
  ASSERT_NE(plenty.result, 0);
  ASSERT_GT(plenty.asked, 0);
  // The runs are children of one child, which has used the library once
  // unless the operation tests its first use; it lists what went wrong.
  const std::string failures = test::run_in_child([&] {
    if (!operation.first_use) {
      test::load_bytes(transaction);
      observed();
    }
    const long long stride = std::max(1LL, (plenty.asked - kEveryCountUpTo) / kEveryCountUpTo);
    std::string failures;
    int refused = 0;
    for (long long granted = 0; granted <= plenty.asked; granted += granted < kEveryCountUpTo ? 1 : stride) {
      const std::string outcome = run_with_allocations(transaction, operation, context, plenty, granted);
      if (outcome != "done" && outcome != "refused")
        failures += std::to_string(granted) + " allocations granted: " + outcome + "\n";
      refused += outcome == "refused";
    }
    // With none granted the call cannot do its work.
    return refused > 0 ? failures : failures + "no run was refused\n";
  });
  EXPECT_EQ(failures, "");
  std::filesystem::remove_all(dir);
}

INSTANTIATE_TEST_SUITE_P(BothEncodings, AllocationFailure,
                         testing::Combine(testing::Values(0, 1), testing::ValuesIn(kOperations)),
                         [](const testing::TestParamInfo<AllocationFailure::ParamType>& info) {
                           return std::string(std::get<0>(info.param) == 1 ? "Xml" : "Traditional") +
                                  std::get<1>(info.param).name;
                         });

}  // namespace
}  // namespace plavex
