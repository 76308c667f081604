// The interface out of memory in a C program that opens the library with
// dlopen (dlopen_allocation_child.c): there the C++ runtime and the image
// libraries come with the library, and the dynamic loader makes their
// thread-local storage on first use in each thread. Every call of the sweep
// must finish or be refused for want of memory, in the main thread and in a
// new one, and the process must live.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <tuple>
#include <vector>

#include "codec/bilevel.h"
#include "editing/edit_fixtures.h"
#include "support/child_process.h"

namespace plavex {
namespace {

namespace fs = std::filesystem;
using test::Bytes;

constexpr int kWidth = 12, kHeight = 10;

Bytes group4_image(int width, int height) {
  std::vector<uint8_t> pixels(static_cast<size_t>(width) * height);
  for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = (i * 7 + i / width) % 3 == 0 ? 0 : 255;
  std::vector<uint8_t> stream;
  return encode_type8_g4(pixels, width, height, stream) == 1 ? Bytes(stream.begin(), stream.end()) : Bytes();
}

// A descriptive record and an image record of each codec, made by the
// library: raw gray (Type-4), Group 4 (Type-8), WSQ (Type-14), and JPEG,
// JPEG 2000 and PNG (Type-10).
Bytes make_transaction() {
  SetPlavexErrorReportMode(0);
  const Bytes raw(kWidth * kHeight, '\x60');
  struct Insert {
    int record_type;
    Bytes data;
    const char* compression_name;
    int32_t compression_code;
    int32_t width, height;  // 0: read from the data
  };
  const Insert inserts[] = {
      {4, raw, "", 0, kWidth, kHeight},
      {8, group4_image(kWidth, kHeight), "", 1, kWidth, kHeight},
      {14, test::wsq_image(kWidth, kHeight), "WSQ20", -1, 0, 0},
      {10, test::jpeg_image(kWidth, kHeight), "JPEGB", -1, 0, 0},
      {10, test::jp2_image(kWidth, kHeight), "JP2", -1, 0, 0},
      {10, test::png_image(kWidth, kHeight), "PNG", -1, 0, 0},
  };
  if (CreateNewNISTFile() != 1 || InsertRecordTxtField(2, -1, 5, nullptr, "a descriptive value") != 0)
    return "<not built: " + test::last_error() + ">";
  for (const Insert& insert : inserts)
    if (insert.data.empty() || test::insert_binary(insert.record_type, -1, insert.data, insert.compression_name,
                                                   insert.compression_code, insert.width, insert.height) <= 0)
      return "<not built: Type-" + std::to_string(insert.record_type) + ", " + test::last_error() + ">";
  return test::transaction_bytes();
}

using Param = std::tuple<std::string, std::string>;  // failing mode, thread

class DlopenAllocationFailure : public testing::TestWithParam<Param> {};

TEST_P(DlopenAllocationFailure, EveryCallFinishesOrIsRefusedAndTheProcessLives) {
  const auto& [failing, thread] = GetParam();
  const fs::path child = fs::path(PLAVEX_BINARY_DIR) / "tests" / "dlopen_allocation_child";
  ASSERT_TRUE(fs::exists(child));
  const Bytes transaction = test::run_in_child(make_transaction);
  ASSERT_EQ(transaction.find("<not built"), std::string::npos) << transaction;
  const fs::path dir = test::make_temp_dir();
  const std::string file = dir / "transaction.nist";
  test::write_file(file, transaction);

  const std::string command = child.string() + " " + (fs::path(PLAVEX_BINARY_DIR) / "libplavex.so").string() + " " +
                              file + " " + failing + " " + thread;
  std::string output;
  FILE* pipe = popen(command.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  char chunk[4096];
  while (size_t n = fread(chunk, 1, sizeof chunk, pipe)) output.append(chunk, n);
  const int status = pclose(pipe);
  fs::remove_all(dir);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << output;
  // Every call swept: a load, a read, three inserts, the requests of the six
  // image records and a deletion.
  EXPECT_NE(output.find(" runs over 12 calls: 0 ended the process,"), std::string::npos) << output;
}

INSTANTIATE_TEST_SUITE_P(BothFailingsBothThreads, DlopenAllocationFailure,
                         testing::Combine(testing::Values("every-later", "next-only"), testing::Values("main", "new")),
                         [](const testing::TestParamInfo<Param>& info) {
                           return std::string(std::get<0>(info.param) == "every-later" ? "EveryLater" : "NextOnly") +
                                  (std::get<1>(info.param) == "main" ? "MainThread" : "NewThread");
                         });

}  // namespace
}  // namespace plavex
