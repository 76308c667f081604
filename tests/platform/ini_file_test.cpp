/*
 * Checks read_ini_integer against a temporary file. Section and key names match without regard to
 * case, and a key gives its number only when its whole value is an integer (a sign is allowed). A
 * value that is not a whole integer, a key under another section, or a key that is absent each
 * leaves the fallback.
 */
#include "platform/ini_file.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>

namespace plavex {
namespace {

std::string write_ini(const std::string& text) {
  char path[] = "/tmp/plavex_ini_XXXXXX";
  // mkstemp swaps the six X's for a unique name and creates the file, so its descriptor is closed
  // and the text is written through a stream.
  int fd = mkstemp(path);
  close(fd);
  std::ofstream(path) << text;
  return path;
}

TEST(IniFile, ReadsIntegersWithoutRegardToCaseAndKeepsDefaultsOtherwise) {
  const std::string path = write_ini(
      "[plavex]\n"
      "TYPE1_RECORD_NUMBER_OF_FIELDS = 25\n"
      "type1_record_1_01=yes\n"
      "type1_record_1_01_IDC_double_digit=1x\n"
      "negative=-4\n"
      "[Other]\n"
      "foreign=7\n");
  struct Case { const char* section; const char* key; int fallback; int expected; };
  // The fallback of 0 in the "yes" and "1x" cases shows that "1x" is not read as its leading 1.
  // "foreign" sits under [Other], so the fallback 3 is returned.
  for (const Case& c : {Case{"Plavex", "type1_record_number_of_fields", 19, 25},
                        Case{"PLAVEX", "Type1_Record_Number_Of_Fields", 19, 25},
                        Case{"Plavex", "type1_record_1_01", 0, 0},
                        Case{"Plavex", "type1_record_1_01_IDC_double_digit", 0, 0},
                        Case{"Plavex", "negative", 0, -4},
                        Case{"Plavex", "foreign", 3, 3},
                        Case{"Plavex", "missing", 9, 9}})
    EXPECT_EQ(read_ini_integer(path, c.section, c.key, c.fallback), c.expected) << c.key;
  unlink(path.c_str());
  // Once the file is gone, the fallback comes back.
  EXPECT_EQ(read_ini_integer(path, "Plavex", "type1_record_number_of_fields", 19), 19);
}

}  // namespace
}  // namespace plavex
