#include "core/default_type1.h"

#include <cstdio>
#include <ctime>

#include "core/records.h"
#include "core/state.h"

namespace plavex {

namespace {

struct DefaultField {
  int number;
  const char* value;  // LEN and the date are written in place
};

constexpr DefaultField kDefaultFields[] = {
    {1, nullptr}, {2, "0300"}, {3, "1\x1F" "0"}, {4, ""}, {5, nullptr}, {7, ""}, {8, ""}, {9, ""}, {11, "19.69"},
    {12, "19.69"},
};

std::string utc_date() {
  const std::time_t now = std::time(nullptr);
  std::tm utc{};
  gmtime_r(&now, &utc);
  char text[16];
  std::strftime(text, sizeof text, "%Y%m%d", &utc);
  return text;
}

}  // namespace

std::string default_type1_record() {
  const auto& s = state();
  const bool two_digits = s.type1_record_1_01 != 0 || s.type1_record_1_01_IDC_double_digit != 0;
  // The length is fixed: every field but LEN has its final size, and LEN
  // has two digits either way.
  const std::string length = two_digits ? "87" : "97";
  std::string record;
  for (const DefaultField& field : kDefaultFields) {
    if (!record.empty()) record.push_back(static_cast<char>(GS));
    char tag[16];
    std::snprintf(tag, sizeof tag, two_digits ? "1.%02d:" : "1.%03d:", field.number);
    record += tag;
    if (field.number == 1)
      record += length;
    else if (field.number == 5)
      record += utc_date();
    else
      record += field.value;
  }
  record.push_back(static_cast<char>(FS));
  return record;
}

}  // namespace plavex
