// The library as a program of one's own uses it: this build installed into a
// scratch prefix, examples/read_edit_save.c built there with the command the
// README shows, and run.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "plavex.h"
#include "support/nist_builder.h"

namespace {

namespace fs = std::filesystem;
using plavex::test::read_file;

// Paths into the source tree, which the build passes in as PLAVEX_SOURCE_DIR. The tests only read
// these files.
const fs::path kSourceDir = PLAVEX_SOURCE_DIR;
const fs::path kExample = kSourceDir / "examples" / "read_edit_save.c";
const fs::path kSample = kSourceDir / "input" / "sample.nist";

// status stays -1 when the shell did not exit normally.
struct Outcome {
  int status = -1;
  std::string out;
  std::string err;
};

// Wraps a path in single quotes so that the shell takes spaces and other special characters in it
// literally.
std::string single_quoted(const fs::path& path) { return "'" + path.string() + "'"; }

// Runs a shell command in `dir`, without a display (so that no error dialog
// can wait for a click).
Outcome run_in(const fs::path& dir, const std::string& command) {
  const fs::path out = dir / "stdout.txt", err = dir / "stderr.txt";
  // The command runs in a subshell, so the output of every part joined with && lands in the two
  // files. Each call overwrites both files.
  const std::string line = "cd " + single_quoted(dir) + " && unset DISPLAY WAYLAND_DISPLAY && (" + command + ") >" +
                           single_quoted(out) + " 2>" + single_quoted(err);
  const int status = std::system(line.c_str());
  Outcome outcome;
  outcome.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  outcome.out = read_file(out.string());
  outcome.err = read_file(err.string());
  return outcome;
}

// The section of the README that shows the example, up to the next heading.
std::string readme_section() {
  const std::string readme = read_file((kSourceDir / "README.md").string());
  // With no later heading, find returns npos and substr takes the rest of the README. A missing
  // section gives an empty string, which makes both README tests fail.
  const size_t start = readme.find("## Using the library from your own program\n");
  if (start == std::string::npos) return "";
  return readme.substr(start, readme.find("\n## ", start + 1) - start);
}

// The section's commands that run the C compiler, without their indent.
std::vector<std::string> readme_build_commands() {
  std::vector<std::string> commands;
  std::istringstream lines(readme_section());
  for (std::string line; std::getline(lines, line);)
    if (line.rfind("    cc ", 0) == 0) commands.push_back(line.substr(4));
  return commands;
}

// A scratch folder holding the prefix this build is installed into.
class Installed : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = plavex::test::make_temp_dir("plavex_install");
    // The prefix is relative, so it resolves inside dir_, the directory run_in changes into.
    const Outcome install = run_in(dir_, single_quoted(PLAVEX_CMAKE_COMMAND) + " --install " +
                                             single_quoted(PLAVEX_BINARY_DIR) + " --prefix prefix");
    ASSERT_EQ(install.status, 0) << install.out << install.err;
  }
  void TearDown() override { fs::remove_all(dir_); }

  fs::path libdir() const { return dir_ / "prefix" / PLAVEX_INSTALL_LIBDIR; }

  fs::path dir_;
};

TEST_F(Installed, VersionedLibraryHeaderAndPkgConfigFile) {
  // symlink_status does not follow links, so the fully versioned name must be a real file. The two
  // shorter names must each link one step down the chain.
  EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(libdir() / "libplavex.so.0.1")));
  // The error_code overloads return an empty path instead of throwing when a name is missing, so
  // the EXPECT fails and the test goes on.
  std::error_code no_link;
  EXPECT_EQ(fs::read_symlink(libdir() / "libplavex.so.0", no_link), "libplavex.so.0.1");
  EXPECT_EQ(fs::read_symlink(libdir() / "libplavex.so", no_link), "libplavex.so.0");
  const Outcome dynamic = run_in(dir_, "readelf -d " + single_quoted(libdir() / "libplavex.so.0.1"));
  EXPECT_NE(dynamic.out.find("Library soname: [libplavex.so.0]"), std::string::npos) << dynamic.out << dynamic.err;
  EXPECT_EQ(read_file((dir_ / "prefix" / "include" / "plavex.h").string()),
            read_file((kSourceDir / "include" / "plavex.h").string()));

  const Outcome version =
      run_in(dir_, "PKG_CONFIG_PATH=" + single_quoted(libdir() / "pkgconfig") + " pkg-config --modversion plavex");
  EXPECT_EQ(version.out, "0.1\n") << version.err;
}

TEST(Readme, ShowsTheExampleAsItIs) {
  // The example must appear verbatim inside a c fence, its own final newline standing just before
  // the closing backticks.
  const std::string listing = "```c\n" + read_file(kExample.string()) + "```\n";
  EXPECT_NE(readme_section().find(listing), std::string::npos);
}

TEST_F(Installed, ExampleBuiltWithTheReadmeCommandLoadsReadsDecodesEditsAndSaves) {
  const std::vector<std::string> build = readme_build_commands();
  ASSERT_EQ(build.size(), 1u) << "the README shows one command that builds the example";
  fs::create_directory(dir_ / "examples");
  fs::copy_file(kExample, dir_ / "examples" / kExample.filename());
  const Outcome built =
      run_in(dir_, "export PKG_CONFIG_PATH=" + single_quoted(libdir() / "pkgconfig") + " && " + build[0]);
  ASSERT_EQ(built.status, 0) << build[0] << "\n" << built.out << built.err;
  const Outcome needed = run_in(dir_, "readelf -d read_edit_save");
  EXPECT_NE(needed.out.find("Shared library: [libplavex.so.0]"), std::string::npos) << needed.out;

  struct Case {
    fs::path input;
    int status;
    std::string out;
    std::string err;
  };
  const Case cases[] = {
      {kSample, 0,
       "TCN: PLX-2026-000417\n"
       "Type-4 record 2: 64 x 64 pixels, mean grey level 166\n"
       "saved ./edited.nist with TCN EDITED-0001\n",
       ""},
      {"missing.nist", 1, "", "missing.nist: Error: file not found. Unable to read file:\nmissing.nist\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input);
    // LD_LIBRARY_PATH points the loader at the installed library in the scratch prefix. Both cases
    // name ./edited.nist, and the check below reads what is left after both runs.
    const Outcome run = run_in(dir_, "LD_LIBRARY_PATH=" + single_quoted(libdir()) + " ./read_edit_save " +
                                         single_quoted(c.input) + " ./edited.nist");
    EXPECT_EQ(run.status, c.status);
    EXPECT_EQ(run.out, c.out);
    EXPECT_EQ(run.err, c.err);
  }

  // The saved file is the sample with the one field changed.
  SetPlavexErrorReportMode(0);
  ASSERT_EQ(ReadNISTFromFile(kSample.c_str()), 1);
  // The same edit made in-process, setting field 9 of the Type-1 record to the TCN the example
  // printed. The bytes the library then holds must equal the example's saved file exactly.
  ASSERT_EQ(InsertRecordTxtField(1, -1, 9, nullptr, "EDITED-0001"), 1);
  const std::string edited(reinterpret_cast<const char*>(ReadNISTByteArray()), ReadSizeOfNISTByteArray());
  EXPECT_EQ(read_file((dir_ / "edited.nist").string()), edited);
}

}  // namespace
