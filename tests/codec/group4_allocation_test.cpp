// Group 4 decoding and encoding when memory runs out. For every N up to the
// allocations a call asks for, the call runs in a child process with the
// N+1-th allocation failing, either with every later one (memory is gone)
// or alone (a passing shortage). The child must live to tell: the call gave
// no_memory and left its output untouched, or it gave exactly the result of
// a run that never failed.
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "codec/group4.h"
#include "support/child_process.h"
#include "support/failing_allocator.h"
#include "support/fax_images.h"

namespace plavex {
namespace {

using bytes = std::vector<std::uint8_t>;

enum class call { decode, encode };

struct sweep_case {
  const char* name;
  call what;
  bytes input;  // the data to decode, or the rows to encode
  int width = 0, height = 0;
};

// The output a run starts with, so that a run that touched it shows.
const bytes kUntouched = {0xA5, 0x5A, 0xC3};

group4::status run_call(const sweep_case& c, bytes& out) {
  return c.what == call::decode ? group4::decode(c.input, c.width, c.height, out)
                                : group4::encode(c.input, c.width, c.height, out);
}

const char* status_name(group4::status s) {
  return s == group4::status::ok ? "ok" : s == group4::status::failed ? "failed" : "no_memory";
}

// One run with the allocations after the first `granted` failing; what the
// call did, compared with `expected`, and how many allocations it asked for.
std::string run_failing(const sweep_case& c, const bytes& expected, long long granted, test::Failing failing,
                        long long& asked) {
  const std::string text = test::run_in_child([&] {
    bytes out = kUntouched;
    test::fail_allocations_after(granted, failing);
    const group4::status status = run_call(c, out);
    const long long n = test::allocations_asked();
    test::stop_failing_allocations();
    std::string seen = status_name(status);
    if (status == group4::status::ok)
      seen += out == expected ? " identical" : " different";
    else
      seen += out == kUntouched ? " untouched" : " touched";
    return std::to_string(n) + " " + seen;
  });
  const std::size_t space = text.find(' ');
  if (space == std::string::npos || text.find("killed") != std::string::npos) return text;
  asked = std::stoll(text.substr(0, space));
  return text.substr(space + 1);
}

std::vector<sweep_case> sweep_cases() {
  std::vector<sweep_case> cases;
  const auto type6 = test::fax_images("nbis/type_6_wvu.an2").at(0);
  const auto type8 = test::fax_images("ansi/type-8-sig-fax.an2").at(0);
  cases.push_back({"Type6TiffFile", call::decode, type6.data, type6.width, type6.height});
  cases.push_back({"Type8TiffFile", call::decode, type8.data, type8.width, type8.height});
  // The rows of the Type-6 image, and their bare stream.
  bytes rows, stream;
  if (group4::decode(type6.data, type6.width, type6.height, rows) == group4::status::ok &&
      group4::encode(rows, type6.width, type6.height, stream) == group4::status::ok) {
    cases.push_back({"BareStream", call::decode, stream, type6.width, type6.height});
    cases.push_back({"Encode", call::encode, rows, type6.width, type6.height});
  }
  return cases;
}

struct sweep_param {
  std::size_t index;
  test::Failing failing;
};

class AllocationSweep : public ::testing::TestWithParam<sweep_param> {};

TEST_P(AllocationSweep, EveryRunGivesNoMemoryOrTheWholeResult) {
  const auto cases = sweep_cases();
  ASSERT_EQ(cases.size(), 4u);
  const sweep_case& c = cases.at(GetParam().index);
  // The call once in this process, so that what a first use sets up is not
  // counted against every run.
  bytes expected;
  ASSERT_EQ(run_call(c, expected), group4::status::ok);
  long long needed = 0;
  ASSERT_EQ(run_failing(c, expected, -1, GetParam().failing, needed), "ok identical");
  ASSERT_GT(needed, 0);

  std::map<std::string, int> outcomes;
  for (long long granted = 0; granted <= needed; ++granted) {
    long long asked = 0;
    const std::string seen = run_failing(c, expected, granted, GetParam().failing, asked);
    ++outcomes[seen];
    EXPECT_TRUE(seen == "no_memory untouched" || seen == "ok identical") << "allocation " << granted + 1 << ": " << seen;
  }
  std::string summary;
  for (const auto& [seen, count] : outcomes) summary += seen + " x" + std::to_string(count) + "; ";
  RecordProperty("outcomes", summary);
  EXPECT_GE(outcomes["no_memory untouched"], 1) << summary;
  EXPECT_GE(outcomes["ok identical"], 1) << summary;
}

// A decode takes no memory but its output, and none for data it refuses
// before decoding: a size over the limit, or a TIFF file of another size.
TEST(Group4Allocations, ADecodeAllocatesItsOutputAlone) {
  const auto type6 = test::fax_images("nbis/type_6_wvu.an2").at(0);
  const auto type8 = test::fax_images("ansi/type-8-sig-fax.an2").at(0);
  bytes rows, stream;
  ASSERT_EQ(group4::decode(type6.data, type6.width, type6.height, rows), group4::status::ok);
  ASSERT_EQ(group4::encode(rows, type6.width, type6.height, stream), group4::status::ok);
  struct decode_case {
    const char* name;
    const bytes& data;
    int width, height;
    group4::status status;
    long long allocations;
  } cases[] = {
      {"a Group 3 TIFF file", type6.data, type6.width, type6.height, group4::status::ok, 1},
      {"a Group 4 TIFF file", type8.data, type8.width, type8.height, group4::status::ok, 1},
      {"a bare stream", stream, type6.width, type6.height, group4::status::ok, 1},
      {"a size far over the limit", stream, 1 << 20, 1 << 20, group4::status::failed, 0},
      {"the largest size a record header gives", stream, 65535, 65535, group4::status::failed, 0},
      {"one row more than the limit", stream, 16384, 8193, group4::status::failed, 0},
      {"no width", stream, 0, 10, group4::status::failed, 0},
      {"a TIFF file of another width", type8.data, type8.width + 1, type8.height, group4::status::failed, 0},
      {"a TIFF file of another height", type6.data, type6.width, type6.height - 1, group4::status::failed, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    bytes packed;
    test::stop_failing_allocations();
    EXPECT_EQ(group4::decode(c.data, c.width, c.height, packed), c.status);
    EXPECT_EQ(test::allocations_asked(), c.allocations);
  }
}

std::string param_name(const ::testing::TestParamInfo<sweep_param>& info) {
  const char* names[] = {"Type6TiffFile", "Type8TiffFile", "BareStream", "Encode"};
  return std::string(names[info.param.index]) +
         "_" + test::test_name_of(info.param.failing);
}

INSTANTIATE_TEST_SUITE_P(Group4, AllocationSweep,
                         ::testing::Values(sweep_param{0, test::Failing::every_later},
                                           sweep_param{0, test::Failing::next_only},
                                           sweep_param{1, test::Failing::every_later},
                                           sweep_param{1, test::Failing::next_only},
                                           sweep_param{2, test::Failing::every_later},
                                           sweep_param{2, test::Failing::next_only},
                                           sweep_param{3, test::Failing::every_later},
                                           sweep_param{3, test::Failing::next_only}),
                         param_name);

}  // namespace
}  // namespace plavex
