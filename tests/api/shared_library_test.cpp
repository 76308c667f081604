// The shared library as a host program sees it: its exported symbols, its
// configuration file, and the error dialog on a real display.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <string>
#include <thread>

#include "plavex.h"
#include "support/nist_builder.h"
#include "support/xvfb_display.h"

namespace fs = std::filesystem;

namespace {

// The built library that every test here inspects or loads.
const fs::path kLibrary = fs::path(PLAVEX_BINARY_DIR) / "libplavex.so";

// Runs `command` through the shell and returns what it wrote to standard output. Standard error is
// not captured, and a command that cannot be started gives an empty string.
std::string run(const std::string& command) {
  std::string out;
  if (FILE* pipe = popen(command.c_str(), "r")) {
    char chunk[4096];
    while (size_t n = fread(chunk, 1, sizeof chunk, pipe)) out.append(chunk, n);
    pclose(pipe);
  }
  return out;
}

// Gathers every name declared after PLAVEX_API in the public header and every defined dynamic
// symbol nm lists for the library. Each exported name must be declared, and the listed core
// functions must be exported.
TEST(SharedLibrary, ExportsOnlyTheFunctionsOfTheHeader) {
  ASSERT_TRUE(fs::exists(kLibrary));
  std::ifstream header(fs::path(PLAVEX_SOURCE_DIR) / "include" / "plavex.h");
  const std::string text((std::istreambuf_iterator<char>(header)), std::istreambuf_iterator<char>());
  std::set<std::string> declared;
  // The lazy prefix stops at the first whole word followed by "(" and may not cross "(" or ";". So
  // in "PLAVEX_API int32_t ReadNISTFromFile(", the return type is skipped and ReadNISTFromFile is
  // captured.
  const std::regex declaration(R"(PLAVEX_API[^(;]*?\b(\w+)\()");
  for (std::sregex_iterator it(text.begin(), text.end(), declaration), end; it != end; ++it) declared.insert((*it)[1]);
  // A floor of 30 declarations catches a regex that quietly matches little or nothing.
  ASSERT_GE(declared.size(), 30u);

  const std::string symbols = run("nm -D --defined-only " + kLibrary.string());
  std::set<std::string> exported;
  // nm prints "address type name". The third field is captured, and --defined-only leaves out the
  // undefined symbols, which have no address.
  const std::regex line(R"(\S+ [A-Za-z] (\S+))");
  for (std::sregex_iterator it(symbols.begin(), symbols.end(), line), end; it != end; ++it) exported.insert((*it)[1]);
  // An empty set would let the check below pass without testing anything.
  ASSERT_FALSE(exported.empty());
  for (const auto& name : exported) EXPECT_TRUE(declared.count(name)) << name << " is exported but not declared";
  for (const char* name : {"ReadNISTFromMemory", "ReadNISTFromFile", "ReadRecordTxtField", "ReadNISTByteArray",
                           "ReadPlavexLastErrorMessage", "SetAnsiNistItlVersion"})
    EXPECT_TRUE(exported.count(name)) << name;
}

// In a child process: loads the library copied into `library_dir` with
// `working_dir` as the current directory, loads a Type-1 record and exits
// with the Type-1 table's row count (the highest valid field number + 1).
int type1_rows_seen(const fs::path& library_dir, const fs::path& working_dir) {
  // Each probe runs in a fresh child process, so the library is loaded anew with the ini files as
  // written at that moment, and the test process never loads the copy.
  const pid_t child = fork();
  if (child == 0) {
    // Exit codes 100 to 102 name the setup step that failed. None of them is a row count the test
    // expects.
    if (chdir(working_dir.c_str()) != 0) _exit(100);
    void* library = dlopen((library_dir / "libplavex.so").c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!library) _exit(101);
    auto set_mode = reinterpret_cast<int32_t (*)(int32_t)>(dlsym(library, "SetPlavexErrorReportMode"));
    auto load = reinterpret_cast<int32_t (*)(const uint8_t*, int32_t)>(dlsym(library, "ReadNISTFromMemory"));
    auto read = reinterpret_cast<const char* (*)(int32_t, int32_t, int32_t, const char*)>(
        dlsym(library, "ReadRecordTxtField"));
    set_mode(0);
    const std::string t1 = plavex::test::tagged_record(1, {{2, "0500"}, {3, "1\x1F" "0"}});
    if (load(reinterpret_cast<const uint8_t*>(t1.data()), static_cast<int32_t>(t1.size())) != 1) _exit(102);
    // Counts upward from field 2 while ReadRecordTxtField still answers. The first null ends the
    // count, and 2000 bounds it. With the default table the count reaches 19.
    int rows = 2;
    while (rows < 2000 && read(1, -1, rows, nullptr) != nullptr) ++rows;
    _exit(rows > 255 ? 255 : rows);  // exit statuses stop at 255
  }
  int status = 0;
  waitpid(child, &status, 0);
  // -1 marks a child killed by a signal, which no exit status can be.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The ofstream truncates, so each call replaces whatever Plavex.ini held before.
void write_ini(const fs::path& dir, const std::string& body) { std::ofstream(dir / "Plavex.ini") << body; }

// An ini file only in the working directory is ignored. One beside the library is read with
// section and key names in any case. Values below the default or not numeric leave 19, and a large
// value shows as the 255 cap.
TEST(SharedLibrary, ConfigurationBesideTheLibraryWinsOverTheCurrentDirectory) {
  const fs::path library_dir = plavex::test::make_temp_dir("plavex_so");
  const fs::path working_dir = plavex::test::make_temp_dir("plavex_so");
  fs::copy_file(kLibrary, library_dir / "libplavex.so");
  write_ini(working_dir, "[Plavex]\ntype1_record_number_of_fields=30\n");
  EXPECT_EQ(type1_rows_seen(library_dir, working_dir), 19);  // beside the library: none, so defaults

  write_ini(library_dir, "[PLAVEX]\nType1_Record_Number_Of_Fields=25\n");
  EXPECT_EQ(type1_rows_seen(library_dir, working_dir), 25);

  struct Case { const char* value; int rows; };
  for (const Case& c : {Case{"10", 19}, Case{"yes", 19}, Case{"5000", 255}, Case{"19", 19}}) {
    write_ini(library_dir, std::string("[Plavex]\ntype1_record_number_of_fields=") + c.value + "\n");
    EXPECT_EQ(type1_rows_seen(library_dir, working_dir), c.rows) << c.value;
  }
  fs::remove_all(library_dir);
  fs::remove_all(working_dir);
}

// A line of `fd`, its newline included.
std::string read_line(int fd) {
  // Reads one byte at a time so nothing past the newline is taken from the pipe; the rest stays
  // for the read loop at the end of the test.
  std::string line;
  char c;
  while (read(fd, &c, 1) == 1) {
    line += c;
    if (c == '\n') break;
  }
  return line;
}

TEST(SharedLibrary, ErrorDialogOnARealDisplay) {
  if (!plavex::test::program_on_path("Xvfb") || !plavex::test::program_on_path("xdotool"))
    GTEST_SKIP() << "Xvfb and xdotool are needed";
  const fs::path child_program = fs::path(PLAVEX_BINARY_DIR) / "tests" / "dialog_child";
  ASSERT_TRUE(fs::exists(child_program));
  const plavex::test::XvfbDisplay server;
  ASSERT_FALSE(server.name().empty()) << server.failure();
  const std::string display = server.name();

  // The pipe carries the child's standard output to the test.
  int out[2];
  ASSERT_EQ(pipe(out), 0);
  const pid_t child = fork();
  if (child == 0) {
    dup2(out[1], STDOUT_FILENO);
    setenv("DISPLAY", display.c_str(), 1);
    execl(child_program.c_str(), child_program.c_str(), kLibrary.c_str(), nullptr);
    // If execl fails, the child exits with 127 without printing anything, so the parent's reads
    // end.
    _exit(127);
  }
  // The parent closes its write end so that reads reach end of file once the child exits.
  close(out[1]);

  // Without the display open there is no dialog to wait for.
  std::string report = read_line(out[0]);
  // The child's first line names the display the library opened. Without it, no dialog is awaited.
  const bool display_open = report == "display:" + display + "\n";
  EXPECT_TRUE(display_open) << "the library did not open " << display << ": " << report;
  const std::string env = "DISPLAY=" + display + " ";
  std::string window;
  // Polls up to 200 times, 50 ms apart, about ten seconds in all, for a visible window titled
  // exactly Information.
  for (int i = 0; display_open && i < 200 && window.empty(); ++i) {
    window = run(env + "xdotool search --onlyvisible --name '^Information$' 2>/dev/null | head -1");
    if (window.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  EXPECT_FALSE(display_open && window.empty()) << "no dialog appeared";
  if (!window.empty()) {
    // Strips xdotool's trailing newline from the window id before it goes into the next command.
    window.erase(window.find_last_not_of("\n") + 1);
    run(env + "xdotool windowfocus --sync " + window + " key Return 2>&1");
  } else if (display_open) {
    // No dialog appeared, so the child is killed; otherwise the read loop and waitpid below could
    // block.
    kill(child, SIGKILL);
  }
  char chunk[512];
  // Collects the rest of the child's output up to end of file.
  for (ssize_t n; (n = read(out[0], chunk, sizeof chunk)) > 0;) report.append(chunk, n);
  close(out[0]);
  waitpid(child, nullptr, 0);

  // The whole transcript: the error text before the failed load, the load's result of 0, and the
  // error message it leaves behind.
  EXPECT_EQ(report, "display:" + display +
                        "\nbefore:OK. No error\nresult:0\nafter:Error: file does not contain valid NIST data.\n");
}

}  // namespace
