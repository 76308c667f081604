// Bitmap handles on a real X display (Xvfb): the pixmap's size and pixels
// equal the planar RGB export, and the library frees them when the records
// are rebuilt. Without a display there is no handle.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/nist_builder.h"
#include "support/xvfb_display.h"

namespace plavex {
namespace {

namespace fs = std::filesystem;
using test::Bytes;

const fs::path kLibrary = fs::path(PLAVEX_BINARY_DIR) / "libplavex.so";
const fs::path kChild = fs::path(PLAVEX_BINARY_DIR) / "tests" / "pixmap_child";

// A transaction of four records: a 5 x 3 colour image, a colour record that
// does not decode (empty image), a 4 x 2 gray image, and a record of data
// alone, no size or compression (empty image, nothing else kept).
std::string write_transaction() {
  Bytes planes;
  for (int channel = 0; channel < 3; ++channel)
    for (int k = 0; k < 15; ++k) planes.push_back(static_cast<char>(k * 17 + channel * 60));
  const auto colour = [](int idc, const char* compression, const Bytes& data, int w, int h) {
    return test::Record{10, idc, test::tagged_record(10, {{2, std::to_string(idc)}, {3, "FACE"}, {6, std::to_string(w)},
                                                          {7, std::to_string(h)}, {11, compression}, {999, data}})};
  };
  const uint8_t fgp[6] = {1, 255, 255, 255, 255, 255};
  const test::Record gray{4, 3, test::fixed_header_record(3, 1, fgp, 1, 4, 2, 0, Bytes("\x00\x20\x40\x60\x80\xA0\xC0\xFF", 8))};
  char pattern[] = "/tmp/plavex_pixmap_XXXXXX";
  const std::string path = std::string(mkdtemp(pattern)) + "/images.an2";
  test::write_file(path, test::transaction({colour(1, "NONE", planes, 5, 3), colour(2, "BOGUS", "xyz", 2, 2), gray,
                                                  {10, 5, test::tagged_record(10, {{2, "5"}, {999, "xyz"}})}}));
  return path;
}

// The toolkit keeps a few allocations for the life of the process, some of
// them in libraries the shared suppressions do not name.
std::string write_leak_suppressions(const std::string& folder) {
  const std::string path = folder + "/lsan.supp";
  test::write_file(path, test::read_file(std::string(PLAVEX_SOURCE_DIR) + "/tests/lsan.supp") +
                             "leak:libdbus-1\nleak:libxcb\nleak:libgio-2.0\n");
  return path;
}

// Runs the child with DISPLAY set to `display` (unset when empty); its output.
std::string run_child(const std::string& display, const std::string& transaction) {
  const std::string suppressions = write_leak_suppressions(fs::path(transaction).parent_path().string());
  int out[2];
  if (pipe(out) != 0) return "pipe failed";
  const pid_t child = fork();
  if (child == 0) {
    dup2(out[1], STDOUT_FILENO);
    if (display.empty())
      unsetenv("DISPLAY");
    else
      setenv("DISPLAY", display.c_str(), 1);
    unsetenv("WAYLAND_DISPLAY");
    setenv("LSAN_OPTIONS", ("suppressions=" + suppressions + ":print_suppressions=0").c_str(), 1);
    execl(kChild.c_str(), kChild.c_str(), kLibrary.c_str(), transaction.c_str(), "10:1", "10:2", "4:3", "10:5", nullptr);
    _exit(127);
  }
  close(out[1]);
  std::string report;
  char chunk[512];
  for (ssize_t n; (n = read(out[0], chunk, sizeof chunk)) > 0;) report.append(chunk, n);
  close(out[0]);
  int status = 0;
  waitpid(child, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) report += "exit status " + std::to_string(status);
  return report;
}

TEST(Pixmap, HandlesHoldTheExportedPixels) {
  if (!test::program_on_path("Xvfb")) GTEST_SKIP() << "Xvfb is needed";
  ASSERT_TRUE(fs::exists(kChild));
  const test::XvfbDisplay server;
  ASSERT_FALSE(server.name().empty()) << server.failure();

  const std::string transaction = write_transaction();
  const std::string report = run_child(server.name(), transaction);
  EXPECT_EQ(report,
            "10:1 handle:stable=yes pixmap:5x3 export:1 5x3 match:yes\n"
            "10:2 handle:stable=yes pixmap:1x1 export:1 0x0 match:yes\n"
            "4:3 handle:stable=yes pixmap:4x2 export:1 4x2 match:yes\n"
            "10:5 handle:stable=yes pixmap:1x1 export:1 0x0 match:yes\n"
            "after reload: 4 of 4 freed\n");
  fs::remove_all(fs::path(transaction).parent_path());
}

TEST(Pixmap, WithoutADisplayThereIsNoHandle) {
  ASSERT_TRUE(fs::exists(kChild));
  const std::string transaction = write_transaction();
  const std::string error = "handle:0 error:Error: no display: cannot create a bitmap handle.\n";
  EXPECT_EQ(run_child("", transaction), "10:1 " + error + "10:2 " + error + "4:3 " + error + "10:5 " + error);
  fs::remove_all(fs::path(transaction).parent_path());
}

}  // namespace
}  // namespace plavex
