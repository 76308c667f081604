// CreateNewNISTFile and WriteNISTToFile.
#include <grp.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "core/state.h"
#include "plavex.h"
#include "support/child_process.h"
#include "support/exports.h"
#include "support/nist_builder.h"
#include "support/nist_reader.h"
#include "support/xml_package.h"

namespace plavex {
namespace {

namespace fs = std::filesystem;
using test::Bytes;
using test::field_text;
using test::last_error;
using test::transaction_bytes;

// One-byte separator strings, so expected bytes can be built by concatenation: GS follows each
// field's value and US sits inside a value, as in the 1.003 starts below.
const Bytes kUS(1, test::US), kGS(1, test::GS);
// Exact texts that last_error() is compared with; kNotWritten is only a prefix, followed by the
// path and, in some tests, a newline and the strerror text.
const std::string kOK = "OK. No error";
const std::string kInvalidName = "Error: invalid filename for file saving.";
const std::string kNotWritten = "Error: file not written. Unable to write file:\n";

// Formats the current UTC calendar day as eight digits, year then month then day, the form field
// 1.005 of a new record is expected to hold.
std::string utc_today() {
  const std::chrono::year_month_day today{std::chrono::floor<std::chrono::days>(std::chrono::system_clock::now())};
  // Sixteen bytes hold the eight digits and the terminator, with room to spare for a wider year.
  char text[16];
  std::snprintf(text, sizeof text, "%04d%02u%02u", static_cast<int>(today.year()), static_cast<unsigned>(today.month()),
                static_cast<unsigned>(today.day()));
  return text;
}

// SetUp and TearDown both zero the two header-tag flags in the shared state, so a test that sets
// them cannot change the record layout of the next one.
class CreateAndSave : public ::testing::Test {
 protected:
  void SetUp() override {
    SetPlavexErrorReportMode(0);
    state().type1_record_1_01 = 0;
    state().type1_record_1_01_IDC_double_digit = 0;
    // The pid suffix keeps test processes from sharing a directory; remove_all first clears
    // anything a run with the same pid left behind.
    directory_ = fs::temp_directory_path() / ("plavex_save_" + std::to_string(::getpid()));
    fs::remove_all(directory_);
    fs::create_directories(directory_);
  }
  void TearDown() override {
    state().type1_record_1_01 = 0;
    state().type1_record_1_01_IDC_double_digit = 0;
    fs::remove_all(directory_);
  }
  // Names with slashes give nested paths, such as new/dir/out.nist, that may not exist yet.
  std::string path(const std::string& name) const { return (directory_ / name).string(); }
  // The files of the directory, so that a failed save is seen to leave none.
  size_t file_count() const {
    size_t count = 0;
    // A link is tested first and short-circuits, so links and the files they name are never
    // counted and a looping link is never followed; directories such as taken.nist don't count
    // either.
    for (const auto& entry : fs::recursive_directory_iterator(directory_))
      count += !entry.is_symlink() && entry.is_regular_file();
    return count;
  }
  fs::path directory_;
};

// The length in 1.001 is the whole record's size: ten fields each lose one tag digit in the
// two-digit form, so 97 drops to 87. The third case only sets the double-digit flag and is checked
// just as far as 1.02.
TEST_F(CreateAndSave, TheNewTransactionIsTheDefaultType1RecordDatedToday) {
  struct Case { int two_digit, double_digit; size_t size; Bytes start; };
  for (const Case& c : {Case{0, 0, 97, "1.001:97" + kGS + "1.002:0300" + kGS + "1.003:1" + kUS + "0" + kGS},
                        Case{1, 0, 87, "1.01:87" + kGS + "1.02:0300" + kGS + "1.03:1" + kUS + "0" + kGS},
                        Case{0, 1, 87, "1.01:87" + kGS + "1.02:0300"}}) {
    state().type1_record_1_01 = c.two_digit;
    state().type1_record_1_01_IDC_double_digit = c.double_digit;
    // Both the return value 1 and the reply text are checked, since either alone could hide a
    // failure.
    ASSERT_EQ(CreateNewNISTFile(), 1);
    EXPECT_EQ(last_error(), kOK);
    const Bytes bytes = transaction_bytes();
    EXPECT_EQ(bytes.size(), c.size);
    EXPECT_EQ(bytes.substr(0, c.start.size()), c.start);
    EXPECT_EQ(field_text(1, -1, 5), utc_today());
    EXPECT_EQ(field_text(1, -1, 11), "19.69");
    EXPECT_EQ(field_text(1, -1, 6), "");
    // The bytes are parsed by the test's own reader, independent of the library's state, to
    // confirm the declared length and the field count.
    const auto read = test::read_nist(bytes);
    ASSERT_TRUE(read.ok()) << read.error;
    EXPECT_TRUE(read.type1().len_exact());
    EXPECT_EQ(read.type1().fields.size(), 10u);
  }
}

// A loaded transaction with types 2, 9, 10 and 14 must vanish entirely: afterwards only one type-1
// record exists and every slot from 1 upward has an empty record list.
TEST_F(CreateAndSave, ANewTransactionReplacesALoadedOne) {
  const auto file = test::testdata("ansi/type-9-10-14.an2");
  ASSERT_EQ(ReadNISTFromFile(file.c_str()), 1);
  ASSERT_EQ(CheckIfRecordTypeExists(14), 1);
  ASSERT_EQ(CreateNewNISTFile(), 1);
  EXPECT_EQ(ReadNumberOfRecords(1), 1);
  for (int type : {2, 9, 10, 14}) EXPECT_EQ(CheckIfRecordTypeExists(type), 0) << type;
  for (int slot = 1; slot < kSlotCount; ++slot) EXPECT_TRUE(state().types[slot].record_object_list.empty());
}

TEST_F(CreateAndSave, TheXmlEncodingAlsoBuildsTheTraditionalType1Record) {
  // The traditional record is what shows that a transaction exists; the
  // package is what the transaction's bytes are.
  SetAnsiNistItlVersion(2011, 1);
  // Two calls show that a second new transaction under XML still succeeds and still builds the
  // 97-byte traditional record beside the package.
  for (int call = 0; call < 2; ++call) {
    ASSERT_EQ(CreateNewNISTFile(), 1);
    EXPECT_EQ(state().transaction.buffer_length, 97);
    EXPECT_EQ(state().transaction_encoding, 1);
    EXPECT_EQ(transaction_bytes().substr(0, 5), "<?xml");
    EXPECT_EQ(ReadNumberOfRecords(1), 1);
  }
  // The encoding choice outlives the test, so it is set back to traditional for later tests.
  SetAnsiNistItlVersion(2011, 0);
}

// The encoding of a new transaction is the one chosen last: by
// SetAnsiNistItlVersion, or by the load of a transaction in it. A load that
// fails chooses nothing, and neither choice changes the transaction held.
TEST_F(CreateAndSave, ANewTransactionTakesTheEncodingChosenOrLoadedLast) {
  // The same minimal package is used both in memory and as a file, so both load paths are
  // exercised.
  const std::string xml = test::xml_package({test::type1_element(test::simple_transaction({}))});
  const std::string traditional_file = test::testdata("ansi/type-8-sig-fax.an2");
  const std::string xml_file = path("package.xml");
  test::write_file(xml_file, xml);
  const auto from_memory = [](const Bytes& bytes) {
    return ReadNISTFromMemory(reinterpret_cast<const uint8_t*>(bytes.data()), static_cast<int32_t>(bytes.size()));
  };
  // Each named step performs one choice or one load and asserts the return it must give: 1 for
  // loads that succeed, 0 for those that fail.
  const std::map<std::string, std::function<void()>> steps = {
      {"choose traditional", [] { SetAnsiNistItlVersion(2011, 0); }},
      {"choose XML", [] { SetAnsiNistItlVersion(2011, 1); }},
      {"load XML", [&] { ASSERT_EQ(test::load_xml(xml), 1); }},
      {"load XML file", [&] { ASSERT_EQ(ReadNISTFromFile(xml_file.c_str()), 1); }},
      {"load traditional", [&] { ASSERT_EQ(from_memory(test::transaction({})), 1); }},
      {"load traditional file", [&] { ASSERT_EQ(ReadNISTFromFile(traditional_file.c_str()), 1); }},
      {"fail XML", [&] { ASSERT_EQ(test::load_xml("<?xml version=\"1.0\"?><unclosed>"), 0); }},
      // The parse raises on a content entry without a record type.
      {"fail traditional", [&] { ASSERT_EQ(from_memory("1.001:27" + kGS + "1.002:0400" + kGS + "1.003:\x1E\x1E\x1C"), 0); }},
  };
  struct Case { std::vector<std::string> sequence; int32_t encoding; };
  // The pairs cover a choice then a load, a load then a choice, and a failed load after each,
  // which must leave the earlier encoding in force.
  const Case cases[] = {
      {{"choose traditional", "load XML"}, 1},
      {{"choose traditional", "load XML file"}, 1},
      {{"choose XML", "load traditional"}, 0},
      {{"choose XML", "load traditional file"}, 0},
      {{"load XML", "choose traditional"}, 0},
      {{"load traditional", "choose XML"}, 1},
      {{"load XML", "fail traditional"}, 1},
      {{"load traditional", "fail XML"}, 0},
      {{"choose XML", "fail traditional"}, 1},
      {{"choose traditional", "fail XML"}, 0},
  };
  for (const Case& c : cases) {
    std::string trace;
    for (const std::string& step : c.sequence) {
      trace += step + "; ";
      steps.at(step)();
    }
    // The trace is attached after the steps have run, so it labels the checks on the new
    // transaction.
    SCOPED_TRACE(trace);
    ASSERT_EQ(CreateNewNISTFile(), 1);
    EXPECT_EQ(state().transaction_encoding, c.encoding);
    // The first five bytes tell the encoding: the XML declaration, or the first traditional tag
    // 1.001.
    EXPECT_EQ(transaction_bytes().substr(0, 5), c.encoding == 1 ? "<?xml" : "1.001");
    // The choice lasts: a second new transaction is in the same encoding.
    ASSERT_EQ(CreateNewNISTFile(), 1);
    EXPECT_EQ(state().transaction_encoding, c.encoding);
  }
  // Restores traditional encoding, since some cases end with XML chosen.
  SetAnsiNistItlVersion(2011, 0);
}

TEST_F(CreateAndSave, SavedFilesHoldExactlyTheTransactionBytes) {
  ASSERT_EQ(CreateNewNISTFile(), 1);
  ASSERT_EQ(InsertRecordTxtField(2, -1, 3, nullptr, "saved"), 0);
  const Bytes bytes = transaction_bytes();
  const std::string nested = path("new/dir/out.nist");
  // The directories new/dir do not exist beforehand, so the save must create them.
  EXPECT_EQ(WriteNISTToFile(nested.c_str()), 1);
  EXPECT_EQ(last_error(), kOK);
  EXPECT_EQ(test::read_file(nested), bytes);

  // A second save overwrites, and the file keeps its permissions.
  fs::permissions(nested, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  ASSERT_EQ(InsertRecordTxtField(1, -1, 8, nullptr, "AGENCY"), 1);
  EXPECT_EQ(WriteNISTToFile(nested.c_str()), 1);
  EXPECT_EQ(test::read_file(nested), transaction_bytes());
  EXPECT_EQ(fs::status(nested).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  // A count of one shows that no side file is left next to the saved one.
  EXPECT_EQ(file_count(), 1u);
  EXPECT_EQ(ReadNISTFromFile(nested.c_str()), 1);
  EXPECT_EQ(field_text(2, 0, 3), "saved");
}

TEST_F(CreateAndSave, ANameNeedsADirectoryPart) {
  ASSERT_EQ(CreateNewNISTFile(), 1);
  const fs::path previous = fs::current_path();
  // The working directory is moved into the temp directory so a bare name, if accepted, would land
  // there and be seen.
  fs::current_path(directory_);
  EXPECT_EQ(WriteNISTToFile("out.nist"), 0);
  EXPECT_EQ(last_error(), kInvalidName);
  EXPECT_EQ(WriteNISTToFile(""), 0);
  EXPECT_EQ(WriteNISTToFile(nullptr), 0);
  EXPECT_EQ(last_error(), kInvalidName);
  EXPECT_FALSE(fs::exists("out.nist"));
  // A leading ./ is enough of a directory part for the name to be accepted.
  EXPECT_EQ(WriteNISTToFile("./out.nist"), 1);
  EXPECT_EQ(test::read_file("out.nist"), transaction_bytes());
  // Only EXPECT checks come after the directory change, so this restore is reached even when they
  // fail.
  fs::current_path(previous);
}

TEST_F(CreateAndSave, WhatCannotBeWrittenIsReportedAndLeavesNoFile) {
  ASSERT_EQ(CreateNewNISTFile(), 1);
  test::write_file(path("blocker"), "a file");
  fs::create_directories(path("taken.nist"));
  struct Case { std::string name; std::string message_start; };
  // The first name fails as an invalid name because its directory part is a regular file; a
  // directory in the way, with or without a trailing slash, and a /proc entry each give the
  // not-written message with the path as written.
  const Case cases[] = {
      {path("blocker/out.nist"), kInvalidName},  // the directory part is a file
      {path("taken.nist"), kNotWritten + path("taken.nist")},
      {path("taken.nist/"), kNotWritten + path("taken.nist/")},
      {"/proc/plavex_out.nist", kNotWritten + "/proc/plavex_out.nist"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(WriteNISTToFile(c.name.c_str()), 0);
    // Only the start is compared, since the reason text follows it.
    EXPECT_EQ(last_error().substr(0, c.message_start.size()), c.message_start);
  }
  // The one file counted is the blocker; no case may leave another behind.
  EXPECT_EQ(file_count(), 1u);
  EXPECT_TRUE(fs::is_directory(path("taken.nist")));
  EXPECT_FALSE(fs::exists("/proc/plavex_out.nist"));
}

TEST_F(CreateAndSave, ASaveThroughALinkReplacesTheFileItNames) {
  ASSERT_EQ(CreateNewNISTFile(), 1);
  fs::create_directories(path("real"));
  test::write_file(path("real/target.nist"), "old");
  // The link's target is relative, so it resolves against the link's own directory.
  fs::create_symlink("real/target.nist", path("link.nist"));
  EXPECT_EQ(WriteNISTToFile(path("link.nist").c_str()), 1);
  EXPECT_TRUE(fs::is_symlink(path("link.nist")));
  EXPECT_EQ(test::read_file(path("real/target.nist")), transaction_bytes());
  // The link itself is not counted, so one file means the target was rewritten in place of gaining
  // a copy.
  EXPECT_EQ(file_count(), 1u);
}

TEST_F(CreateAndSave, AShortWriteFailsAndKeepsTheOldFile) {
  // A file size limit makes the write stop short, as a full disk would.
  ASSERT_EQ(CreateNewNISTFile(), 1);
  // A 5000-byte field pushes the transaction past the 1000-byte file size limit set in the child.
  ASSERT_EQ(InsertRecordTxtField(1, -1, 8, nullptr, std::string(5000, 'x').c_str()), 1);
  const std::string target = path("kept.nist");
  test::write_file(target, "the good file");
  // The limit and the signal setting are applied only in a forked child, so the test process keeps
  // normal writes.
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // Ignoring SIGXFSZ makes the over-limit write return an error instead of killing the child.
    std::signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{1000, 1000};
    setrlimit(RLIMIT_FSIZE, &limit);
    const int32_t result = WriteNISTToFile(target.c_str());
    const bool reported = last_error().rfind(kNotWritten + target, 0) == 0;
    // The exit code carries the verdict: 0 only when the save returned 0 and the message begins
    // with kNotWritten and the path.
    _exit(result == 0 && reported ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(test::read_file(target), "the good file");
  EXPECT_EQ(file_count(), 1u);
}

// A name inside a loop of links stands for no file: the save is refused and
// no link of the loop becomes a file.
TEST_F(CreateAndSave, ASaveIntoALoopOfLinksIsRefusedAndTheLinksStay) {
  ASSERT_EQ(CreateNewNISTFile(), 1);
  const char* const loop[] = {"a.nist", "b.nist", "c.nist"};
  // With i from 0 to 2 the links run a to b, b to c and c back to a, all with relative targets.
  for (int i = 0; i < 3; ++i) fs::create_symlink(loop[(i + 1) % 3], path(loop[i]));
  EXPECT_EQ(WriteNISTToFile(path("a.nist").c_str()), 0);
  // The message ends with the system's text for ELOOP after a newline.
  EXPECT_EQ(last_error(), kNotWritten + path("a.nist") + "\n" + std::strerror(ELOOP));
  for (const char* name : loop) EXPECT_TRUE(fs::is_symlink(path(name))) << name;
  EXPECT_EQ(file_count(), 0u);
}

// A user who may make files in the folder but may not write the file there
// is refused as an open for writing would refuse it: the file keeps its
// bytes and its owner. CI runs as root, so the save runs in a child that has
// dropped to the unprivileged user "nobody".
TEST_F(CreateAndSave, AFileTheCallerMayNotWriteIsRefusedAndStaysAsItWas) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to drop to another user";
  constexpr uid_t kNobody = 65534;
  ASSERT_EQ(CreateNewNISTFile(), 1);
  const std::string target = path("read_only.nist");
  test::write_file(target, "the good file");
  // The file becomes read-only for everyone while the directory is opened to all users, so a
  // non-root user could create files there but not write this one.
  fs::permissions(target, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  fs::permissions(directory_, fs::perms::all);
  const std::string outcome = test::run_in_child([&] {
    // Groups and gid are dropped before the uid, since after setuid the process could no longer
    // change them; "no drop" fails the comparison below.
    if (::setgroups(0, nullptr) != 0 || ::setgid(kNobody) != 0 || ::setuid(kNobody) != 0) return std::string("no drop");
    const int32_t result = WriteNISTToFile(target.c_str());
    return std::to_string(result) + "|" + last_error();
  });
  EXPECT_EQ(outcome, "0|" + kNotWritten + target + "\n" + std::strerror(EACCES));
  EXPECT_EQ(test::read_file(target), "the good file");
  struct stat info {};
  ASSERT_EQ(::stat(target.c_str(), &info), 0);
  // The owner is still root, showing that the file was not replaced by one created by nobody.
  EXPECT_EQ(info.st_uid, 0u);
  EXPECT_EQ(file_count(), 1u);
}

}  // namespace
}  // namespace plavex
