// The folder export: file names and contents, records that share an IDC,
// links and pipes at target names, and folders that cannot be made.
#include "api/folder_export.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <set>
#include <string>

#include "plavex.h"
#include "support/nist_builder.h"

namespace plavex {
namespace {

namespace fs = std::filesystem;
using test::Bytes;
using test::Record;

int32_t load(const Bytes& bytes) {
  return ReadNISTFromMemory(reinterpret_cast<const uint8_t*>(bytes.data()), static_cast<int32_t>(bytes.size()));
}
std::string last_error() { return ReadPlavexLastErrorMessage(); }

// The IDC text goes into the record as given, while the number comes from atoi, so "x" becomes 0.
// Field 4 carries "from " plus the data so each text file can be traced to its record. Field 11 is
// the compression text that picks the extension.
Record image14(const std::string& idc, const std::string& compression, const Bytes& data) {
  return {14, std::atoi(idc.c_str()),
          test::tagged_record(14, {{2, idc}, {3, "1"}, {4, "from " + data}, {6, "1"}, {7, "1"}, {11, compression},
                                   {999, data}})};
}

// With compression code 1, Type-4 gets ".wsq" and Type-5 gets ".g4"; code 0 gives ".bin" for both.
Record fixed(int type, int idc, int compression, const Bytes& data) {
  const uint8_t fgp[6] = {1, 255, 255, 255, 255, 255};
  return {type, idc, test::fixed_header_record(idc, 1, fgp, 1, 8, 1, compression, data)};
}

// Returns names only, as a set, so directory order does not matter.
std::set<std::string> files_in(const fs::path& dir) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir)) names.insert(entry.path().filename().string());
  return names;
}

// The text is built with its reported size, so it can be compared byte for byte with a written
// file; a refusal gives "<null>".
std::string exported_text(int type, int idc) {
  const char* text = ReadRecordExportedTxtFields(type, idc);
  return text ? std::string(text, ReadSizeOfRecordExportedTxtFields(type, idc)) : "<null>";
}

class FolderExport : public ::testing::Test {
 protected:
  // Each test gets a fresh temporary folder, which TearDown removes.
  void SetUp() override {
    SetPlavexErrorReportMode(0);
    root_ = test::make_temp_dir("plavex_export");
  }
  void TearDown() override { fs::remove_all(root_); }
  fs::path root_;
};

TEST_F(FolderExport, WritesTextAndDataFilesNamedByTypeIdcAndCompression) {
  const Record type2 = {2, 1, test::tagged_record(2, {{2, "1"}, {3, "hello"}})};
  const Record type9 = {9, 7, test::tagged_record(9, {{2, "7"}, {3, "1"}, {4, "U"}})};
  const Record type99 = {99, 12, test::tagged_record(99, {{2, "12"}, {999, "cbeff"}})};
  const Record type8 = {8, 13, test::binary_record(Bytes("\x0D\x00\x00\x01\x00\x08\x00\x01", 8), "sig!")};
  ASSERT_EQ(load(test::transaction({type2, fixed(4, 7, 1, "wsqbytes"), fixed(4, 8, 0, "rawbytes"),
                                    fixed(5, 9, 1, "g4"), fixed(5, 10, 0, "bits"), type9, type8,
                                    image14("3", "WSQ20", "abc"), image14("4", "jpegb", "def"), type99})),
            1);
  const fs::path out = root_ / "out";
  ExportNISTToFolder(out.string());
  // Every record gets type<T>_<IDC>.txt and, when it has data, a data file beside it; Type-1 has
  // no IDC in its name and the Type-9 has no data file.
  EXPECT_EQ(files_in(out), (std::set<std::string>{
                               "type1.txt", "type2_1.txt", "type4_7.txt", "type4_7.wsq", "type4_8.txt",
                               "type4_8.bin", "type5_9.txt", "type5_9.g4", "type5_10.txt", "type5_10.bin",
                               "type8_13.txt", "type8_13.bin", "type9_7.txt", "type14_3.txt", "type14_3.wsq",
                               "type14_4.txt", "type14_4.bin", "type99_12.txt", "type99_12.bin"}));
  // The Type-1 file matches the text for IDC 0, since Type-1 ignores the IDC.
  EXPECT_EQ(test::read_file((out / "type1.txt").string()), exported_text(1, 0));
  EXPECT_EQ(test::read_file((out / "type14_3.txt").string()), exported_text(14, 3));
  EXPECT_EQ(test::read_file((out / "type9_7.txt").string()), exported_text(9, 7));
  EXPECT_EQ(test::read_file((out / "type14_3.wsq").string()), "abc");
  EXPECT_EQ(test::read_file((out / "type4_7.wsq").string()), "wsqbytes");
  EXPECT_EQ(test::read_file((out / "type8_13.bin").string()), "sig!");
  EXPECT_EQ(test::read_file((out / "type99_12.bin").string()), "cbeff");
}

TEST_F(FolderExport, CompressionTextPicksTheExtensionExactly) {
  struct Case {
    const char* compression;
    const char* extension;
  };
  // Matching is exact and case-sensitive: "jpegb" and "PNG " with a trailing space fall back to
  // ".bin", while the numeric codes "2" and "6" give ".jpg" and ".png".
  const Case cases[] = {
      {"WSQ20", ".wsq"}, {"WSQ", ".wsq"},  {"JPEGB", ".jpg"}, {"JPEGL", ".jpg"}, {"JP2", ".jp2"},
      {"JP2L", ".jp2"},  {"PNG", ".png"},  {"NONE", ".bin"},  {"jpegb", ".bin"}, {"", ".bin"},
      {"PNG ", ".bin"},  {"2", ".jpg"},    {"6", ".png"},
  };
  std::vector<Record> records;
  std::set<std::string> expected = {"type1.txt"};
  for (size_t i = 0; i < std::size(cases); ++i) {
    // IDCs 1, 2, 3, and so on keep each case's pair of files apart.
    const std::string idc = std::to_string(i + 1);
    records.push_back(image14(idc, cases[i].compression, "x"));
    expected.insert("type14_" + idc + ".txt");
    expected.insert("type14_" + idc + cases[i].extension);
  }
  ASSERT_EQ(load(test::transaction(records)), 1);
  ExportNISTToFolder(root_.string() + "/");  // a trailing "/" gives "//" in the paths, which works
  EXPECT_EQ(files_in(root_), expected);
}

TEST_F(FolderExport, RecordsSharingAnIdcOrWithoutANumberEachGetTheirOwnFiles) {
  ASSERT_EQ(load(test::transaction({image14("3", "WSQ20", "first"), image14("3", "WSQ20", "second"),
                                    image14("x", "PNG", "third"), image14("-1", "PNG", "fourth")})),
            1);
  ASSERT_EQ(ReadNumberOfRecords(14), 4);
  ExportNISTToFolder(root_.string());
  // A clashing name gets the record's 1-based position among the Type-14 records, not a count of
  // clashes. The second record takes "_2", and the fourth, whose IDC of -1 clashes with the third
  // record's non-numeric "x", takes "_4".
  EXPECT_EQ(files_in(root_),
            (std::set<std::string>{"type1.txt", "type14_3.txt", "type14_3.wsq", "type14_3_2.txt", "type14_3_2.wsq",
                                   "type14_-1.txt", "type14_-1.png", "type14_-1_4.txt", "type14_-1_4.png"}));
  EXPECT_EQ(test::read_file((root_ / "type14_3.wsq").string()), "first");
  EXPECT_EQ(test::read_file((root_ / "type14_3_2.wsq").string()), "second");
  EXPECT_EQ(test::read_file((root_ / "type14_-1.png").string()), "third");
  EXPECT_EQ(test::read_file((root_ / "type14_-1_4.png").string()), "fourth");
  EXPECT_NE(test::read_file((root_ / "type14_3_2.txt").string()).find("from second"), std::string::npos);
}

TEST_F(FolderExport, LinksAndPipesAtTargetNamesAreReplacedNotFollowed) {
  ASSERT_EQ(load(test::transaction({image14("3", "WSQ20", "data")})), 1);
  const fs::path out = root_ / "out", outside = root_ / "outside.txt";
  fs::create_directory(out);
  test::write_file(outside.string(), "precious");
  // A symlink, a hard link and a FIFO stand at three target names. Writing through the hard link
  // would change "precious", so each must be replaced by a new regular file.
  fs::create_symlink(outside, out / "type1.txt");
  fs::create_hard_link(outside, out / "type14_3.wsq");
  ASSERT_EQ(mkfifo((out / "type14_3.txt").c_str(), 0600), 0);
  test::write_file((out / "unrelated.txt").string(), "stays");

  ExportNISTToFolder(out.string());
  EXPECT_EQ(test::read_file(outside.string()), "precious");
  for (const char* name : {"type1.txt", "type14_3.txt", "type14_3.wsq"})
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(out / name))) << name;
  EXPECT_EQ(test::read_file((out / "type1.txt").string()), exported_text(1, 0));
  EXPECT_EQ(test::read_file((out / "type14_3.wsq").string()), "data");
  EXPECT_EQ(test::read_file((out / "unrelated.txt").string()), "stays");
}

TEST_F(FolderExport, AFileThatCannotBeWrittenIsReportedAndTheOthersGoOn) {
  ASSERT_EQ(load(test::transaction({image14("3", "WSQ20", "data")})), 1);
  fs::create_directory(root_ / "type14_3.txt");  // a directory stands at the name
  ExportNISTToFolder(root_.string());
  // rfind at position 0 tests for the prefix; the message also names the file that failed.
  EXPECT_EQ(last_error().rfind("String could not be written. Details: ", 0), 0u) << last_error();
  EXPECT_NE(last_error().find("type14_3.txt"), std::string::npos);
  EXPECT_TRUE(fs::is_directory(root_ / "type14_3.txt"));
  // The data file and the Type-1 file are still written after the failure.
  EXPECT_EQ(test::read_file((root_ / "type14_3.wsq").string()), "data");
  EXPECT_TRUE(fs::exists(root_ / "type1.txt"));
}

TEST_F(FolderExport, FoldersAreMadeWithTheirParentsOrReported) {
  ASSERT_EQ(load(test::transaction({})), 1);
  const fs::path nested = root_ / "a" / "b" / "c";
  ExportNISTToFolder(nested.string());
  EXPECT_EQ(files_in(nested), (std::set<std::string>{"type1.txt"}));

  test::write_file((root_ / "plain").string(), "a file");
  const std::string blocked = (root_ / "plain" / "sub").string();
  // Both a path under a regular file and the empty string give the message with the folder name
  // between newlines.
  for (const std::string& folder : {blocked, std::string()}) {
    ExportNISTToFolder(folder);
    EXPECT_EQ(last_error(), "Error: cannot create \n" + folder + "\n directory.");
  }
  EXPECT_FALSE(fs::exists(blocked));
}

TEST_F(FolderExport, WithoutATransactionTheFolderStaysEmpty) {
  // The "threadsafe" style runs the child as a fresh run of the test program, so the library there
  // has never loaded a transaction, and SetUp makes a second folder there.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const fs::path out = root_ / "empty";
  EXPECT_EXIT(
      {
        SetPlavexErrorReportMode(0);
        ExportNISTToFolder(out.string());
        const bool ok = fs::is_directory(out) && fs::is_empty(out) &&
                        last_error() ==
                            "Error: NIST file is not yet created or read.\nPlease create or read NIST file at first.";
        // The death test's process made a folder of its own in SetUp and
        // never reaches TearDown.
        fs::remove_all(root_);
        std::exit(ok ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace plavex
