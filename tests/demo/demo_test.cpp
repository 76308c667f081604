// plavexdemo run as a program, in a fresh working directory per run, against
// the real library or a stand-in (stub_library.c).
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/nist_builder.h"

namespace {

namespace fs = std::filesystem;
using plavex::test::read_file;
using plavex::test::write_file;

const fs::path kBinaryDir = PLAVEX_BINARY_DIR;
const fs::path kSourceDir = PLAVEX_SOURCE_DIR;

struct Outcome {
  int status = -1;  // exit status, or 128 + signal
  std::string out;
  std::string err;
};

// A working directory that is removed with the test.
class WorkDir {
 public:
  WorkDir() {
    std::string pattern = (fs::temp_directory_path() / "plavexdemo-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
    fs::create_directory(path_ / "run");
  }
  ~WorkDir() {
    std::error_code ignored;
    fs::remove_all(path_, ignored);
  }
  fs::path run_dir() const { return path_ / "run"; }
  fs::path scratch(const char* name) const { return path_ / name; }

  void use_library(const fs::path& library) const { fs::create_symlink(library, run_dir() / "libplavex.so"); }
  fs::path sample_path() const {
    fs::create_directories(run_dir() / "input");
    return run_dir() / "input" / "sample.nist";
  }

 private:
  fs::path path_;
};

// Runs a program in `dir` with no display (so no message dialog can wait for
// a click) and with PLAVEX_STUB_MODE set to `stub_mode` when given.
Outcome run_program(const WorkDir& work, const std::vector<std::string>& argv, const char* stub_mode = nullptr) {
  const fs::path out_path = work.scratch("stdout"), err_path = work.scratch("stderr");
  const pid_t pid = fork();
  if (pid == 0) {
    const int out = open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int err = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (out < 0 || err < 0 || dup2(out, 1) < 0 || dup2(err, 2) < 0 || chdir(work.run_dir().c_str()) != 0) _exit(127);
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
    if (stub_mode != nullptr) setenv("PLAVEX_STUB_MODE", stub_mode, 1);
    alarm(60);  // a run that blocks (on a read it must not make) ends as a failure
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    execv(args[0], args.data());
    _exit(127);
  }
  Outcome run;
  int wait_status = 0;
  if (pid < 0 || waitpid(pid, &wait_status, 0) != pid) return run;
  run.status = WIFEXITED(wait_status) ? WEXITSTATUS(wait_status) : 128 + WTERMSIG(wait_status);
  run.out = read_file(out_path.string());
  run.err = read_file(err_path.string());
  return run;
}

Outcome run_demo(const WorkDir& work, const char* stub_mode = nullptr) {
  return run_program(work, {(kBinaryDir / "plavexdemo").string()}, stub_mode);
}

const fs::path kLibrary = kBinaryDir / "libplavex.so";
const fs::path kBundledSample = kSourceDir / "input" / "sample.nist";

// ---- Binding and loading ---------------------------------------------------

TEST(DemoLoading, NoLibraryInTheWorkingDirectory) {
  // The program's own directory holds libplavex.so; only the working
  // directory counts.
  WorkDir work;
  const Outcome run = run_demo(work);
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.out, "./libplavex.so: cannot open shared object file: No such file or directory\n");
  EXPECT_EQ(run.err, "");
}

TEST(DemoLoading, MissingExportEndsTheRunBeforeTheInputIsLookedAt) {
  // With no input the run would print the missing-file message; with a FIFO
  // as input an open would block until the alarm.
  for (const bool with_input : {false, true}) {
    SCOPED_TRACE(with_input ? "input is a FIFO" : "no input");
    WorkDir work;
    work.use_library(PLAVEX_STUB_NO_DELETE);
    if (with_input) {
      ASSERT_EQ(mkfifo(work.sample_path().c_str(), 0600), 0);
    }
    const Outcome run = run_demo(work);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.err, "./libplavex.so: undefined symbol: DeleteRecord");
    EXPECT_EQ(run.out, "");
  }
}

TEST(DemoLoading, MissingSampleCallsNoLibraryFunction) {
  for (const fs::path& library : {fs::path(PLAVEX_STUB_COMPLETE), kLibrary}) {
    SCOPED_TRACE(library.string());
    WorkDir work;
    work.use_library(library);
    const Outcome run = run_demo(work);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, "Error: file ./input/sample.nist does not exist.\n");
    EXPECT_EQ(run.err, "");
  }
}

TEST(DemoLoading, EmptySamplePrintsNothing) {
  WorkDir work;
  work.use_library(kLibrary);
  write_file(work.sample_path().string(), "");
  const Outcome run = run_demo(work);
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err, "");
}

TEST(DemoLoading, ShortReadHandsOverOnlyTheBytesRead) {
  // A sysfs file measures 4096 bytes and reads as a few: the same as a file
  // that shrank between the measurement and the read.
  std::string source;
  for (const char* candidate : {"/sys/kernel/mm/transparent_hugepage/enabled", "/sys/kernel/address_bits",
                                "/sys/power/state", "/sys/kernel/cpu_byteorder"}) {
    struct stat info {};
    if (stat(candidate, &info) != 0) continue;
    const std::string text = read_file(candidate);
    if (!text.empty() && static_cast<off_t>(text.size()) < info.st_size) {
      source = candidate;
      break;
    }
  }
  if (source.empty()) GTEST_SKIP() << "no file here whose size exceeds its contents";
  WorkDir work;
  work.use_library(PLAVEX_STUB_COMPLETE);
  fs::create_symlink(source, work.sample_path());
  const std::string contents = read_file(source);
  const Outcome run = run_demo(work);
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out, "Error: reading file failed\nReadNISTFromMemory(" + std::to_string(contents.size()) +
                         "): " + contents + "\n");
}

// ---- The report --------------------------------------------------------------

TEST(DemoReport, BundledSample) {
  WorkDir work;
  work.use_library(kLibrary);
  fs::copy_file(kBundledSample, work.sample_path());
  const Outcome run = run_demo(work);
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.err, "");
  const std::string expected = read_file((kSourceDir / "tests" / "demo" / "sample_report.txt").string());
  ASSERT_FALSE(expected.empty());
  EXPECT_EQ(run.out, expected);
}

TEST(DemoReport, NullAnswersPrintEmptyValues) {
  WorkDir work;
  work.use_library(PLAVEX_STUB_COMPLETE);
  write_file(work.sample_path().string(), "1.001:");
  const Outcome run = run_demo(work, "null");
  EXPECT_EQ(run.status, 0);
  std::string type1_by_number = "Type-1 record field values were read in cycle using field number\n\n";
  for (int n = 1; n <= 15; ++n) type1_by_number += "Type-1 record  () = \n";
  // A missing FMT is not the standard format: the block ends after it.
  const std::string type9 =
      "Type-9 number of records = 1\n"
      "Type-9 (7) record Logical record length (LEN) = \n"
      "Type-9 (7) record Image designation character (IDC) = \n"
      "Type-9 (7) record Impression type (IMP) = \n"
      "Type-9 (7) record Minutiae format (FMT) = \n";
  EXPECT_EQ(run.out.substr(0, type1_by_number.size() + 1), type1_by_number + "\n");
  EXPECT_NE(run.out.find("\nType-1 record field values were read using field names\n\n"
                         "Type-1 record Logical record length (LEN) = \n"
                         "Type-1 record Version number (VER) = \n"),
            std::string::npos);
  ASSERT_GE(run.out.size(), type9.size());
  EXPECT_EQ(run.out.substr(run.out.size() - type9.size()), type9);
}

TEST(DemoReport, LongValuesAreCutAtTheBlockBuffer) {
  WorkDir work;
  work.use_library(PLAVEX_STUB_COMPLETE);
  write_file(work.sample_path().string(), "1.001:");
  const Outcome run = run_demo(work, "long");
  EXPECT_EQ(run.status, 0);
  // Two Type-1 blocks, each filled to 16,383 bytes and ended by puts.
  const std::string by_number_head =
      "Type-1 record field values were read in cycle using field number\n\nType-1 record D (N) = xxx";
  const std::string by_name_head =
      "Type-1 record field values were read using field names\n\nType-1 record Logical record length (LEN) = xxx";
  ASSERT_EQ(run.out.size(), 2u * 16384u);
  EXPECT_EQ(run.out.substr(0, by_number_head.size()), by_number_head);
  EXPECT_EQ(run.out.substr(16383, 1), "\n");
  EXPECT_EQ(run.out.substr(16384, by_name_head.size()), by_name_head);
  EXPECT_EQ(run.out.substr(2 * 16384 - 1), "\n");
}

// ---- The bundled sample ----------------------------------------------------------

TEST(DemoSample, GeneratorWritesTheBundledSample) {
  WorkDir work;
  const fs::path written = work.scratch("sample.nist");
  const Outcome run = run_program(work, {(kBinaryDir / "make_sample").string(), written.string()});
  ASSERT_EQ(run.status, 0) << run.err;
  const std::string bundled = read_file(kBundledSample.string());
  ASSERT_FALSE(bundled.empty());
  EXPECT_TRUE(read_file(written.string()) == bundled) << "input/sample.nist differs from make_sample's output";
}

}  // namespace
