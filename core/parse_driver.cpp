#include <algorithm>
#include <string>

#include "core/errors.h"
#include "core/parse.h"
#include "core/state.h"
#include "core/tokenizer.h"

namespace plavex {

void SetCreateRecordObjects(int mode) {
  for (auto& tables : state().types) tables.create_record_objects = mode;
}

void ResetParsedRecords() {
  auto& s = state();
  s.last_parsed_idc.clear();
  s.bytes_read_past_length = 0;
  s.try_to_decode_binary_field = 1;
  s.transaction.position_in_buffer = 0;
  s.types[0].record_type_present = 0;

  s.type1_record = T_T1{};
  s.type1_field_table.clear_values();
  s.records_end = -1;
  s.parse_stop = {};
  s.parse_whole = false;
  s.records_read.clear();

  for (int slot = 1; slot < kSlotCount; ++slot) {
    auto& tables = s.types[slot];
    tables.record_type_present = 0;
    tables.record_read_counter = 0;
    tables.current_record_object = nullptr;
    // Refreshed objects may change their IDCs in place.
    tables.idc_index.drop();
    if (tables.create_record_objects == 1) {
      tables.record_object_list.clear();
      tables.images_decoded = 0;
      tables.images_due = false;
    }
  }
  s.binary_field_cache = BinaryFieldCache{};
  s.exported_txt_fields = ExportedFieldsCache{};
  s.xml_record_index = XmlRecordIndex{};
}

int ParseRecordOfType(int record_type) {
  switch (record_type) {
    case 2: return ParseType2Record();
    case 3: return ParseType3Record();
    case 4: return ParseType4Record();
    case 5: return ParseType5Record();
    case 6: return ParseType6Record();
    case 7: return ParseType7Record();
    case 8: return ParseType8Record();
    case 9: return ParseType9Record();
    default: return ParseTaggedRecord(record_type);
  }
}

namespace {
// Type text of one CNT entry: digits only; empty or too long does not convert.
int32_t cnt_type_value(const std::string& type_text) {
  const int32_t value = parse_int32(type_text, -1);
  if (type_text.empty() || value == -1) throw Failure("\"" + type_text + "\" is an invalid integer");
  return value;
}

// The digits of a CNT token, the only characters a token keeps.
void keep_digits(std::string_view token, std::string& digits) {
  digits.clear();
  for (const char c : token)
    if (c >= '0' && c <= '9') digits.push_back(c);
}

// Walks CNT entry by entry: US closes the type text, RS or the last
// character the IDC text; only digits are kept. An entry without a US of
// its own repeats the type of the one before. `entry` returns false to stop.
// CNT lists every record, so the walk looks at each character only to find
// the separators.
template <class Entry>
void walk_cnt(std::string_view cnt, Entry&& entry) {
  std::string type_text, idc_text;
  size_t token = 0;
  for (size_t i = 0; i < cnt.size(); ++i) {
    const auto c = static_cast<uint8_t>(cnt[i]);
    if (c != US && c != RS) continue;
    keep_digits(cnt.substr(token, i - token), c == US ? type_text : idc_text);
    token = i + 1;
    if (c == RS && !entry(type_text, idc_text)) return;
  }
  if (token == cnt.size()) return;
  keep_digits(cnt.substr(token), idc_text);
  entry(type_text, idc_text);
}

std::string byte_count_text(int64_t count) { return std::to_string(count) + (count == 1 ? " byte" : " bytes"); }

// A record whose LEN places its end past the last byte was read only as far
// as the data goes: a transaction cut short, or a LEN that is wrong.
void report_record_past_end(const RecordObject& record, int64_t left) {
  ReportError("Error: Record Type-" + std::to_string(record.record_type) + ", IDC = " + std::string(record.IDC.view()) +
              " runs past the end of the NIST file: its LEN is " + std::to_string(record.record_length) +
              ", but only " + byte_count_text(left) + (left == 1 ? " is" : " are") + " left from its start.");
}

// Parses the record of one CNT entry; anything but kRead stops the parse.
// `idcs_as_listed` turns false when the record read does not read, as the
// look-up by IDC reads it, as the IDC its entry lists. The report below
// cannot tell: a record without an IDC field leaves the IDC of the record
// read before it to compare.
int parse_cnt_entry(const std::string& type_text, const std::string& idc_text, bool& idcs_as_listed) {
  auto& s = state();
  const int32_t type = cnt_type_value(type_text);
  if (type == 1) {
    s.types[0].record_type_present = 1;
    return kRead;
  }
  int status = kRead;
  const RecordObject* record = nullptr;
  if (is_record_type(type)) {
    s.of_type(type).record_type_present = 1;
    status = ParseRecordOfType(type);
    if (status == kRead) record = s.of_type(type).current_record_object;
  } else {
    ReportError("Error: Unknown Record Type (" + type_text + ") found in NIST file.");
  }
  const int32_t listed = parse_int32(idc_text, 0);
  const int32_t parsed = parse_int32(s.last_parsed_idc, 1);
  if (record) {
    s.records_read.push_back({record, type, record->record_start, record->record_end});
    if (const int64_t left = static_cast<int64_t>(s.transaction.buffer_length) - record->record_start;
        record->record_length > left)
      report_record_past_end(*record, left);
    // Nearly every record leaves its own IDC text as the last one parsed.
    const int32_t own = record->IDC.view() == s.last_parsed_idc ? parsed : parse_int32(record->IDC, 1);
    if (own != listed) idcs_as_listed = false;
  }
  if (listed != parsed)
    ReportError("Error: Record Type-" + type_text + " Image designation character (IDC) = " + s.last_parsed_idc +
                "\ndoes not match IDC specified in\nType-1 record File content (CNT) field where IDC = " + idc_text);
  if (status != kRead) s.parse_stop = {type, idc_text};
  return status;
}
}  // namespace

void ParseNISTBuffer() {
  auto& s = state();
  ResetParsedRecords();
  const uint64_t reports_before = s.reports_made;
  if (ParseType1Record() != 0) {
    SetCreateRecordObjects(0);
    return;
  }
  s.types[0].record_type_present = 1;

  // Read in place: no record parser changes the Type-1 record.
  const std::string& cnt = s.type1_record.CNT;
  // Room for a record an entry, grown once; a hostile CNT of separators
  // alone gets no more than a small part of the transaction's size.
  const auto entries_listed = static_cast<size_t>(std::count(cnt.begin(), cnt.end(), static_cast<char>(RS))) + 1;
  s.records_read.reserve(std::min(entries_listed, static_cast<size_t>(s.transaction.buffer_length) / 32));
  int32_t entry = -1;
  bool stopped = false;
  bool idcs_as_listed = true;
  walk_cnt(cnt, [&](const std::string& type_text, const std::string& idc_text) {
    ++entry;
    const int status = parse_cnt_entry(type_text, idc_text, idcs_as_listed);
    if (status == kRead) return true;
    // A record that cannot be decoded ends the parse; the modes stay as they were.
    stopped = true;
    if (status == kNoBytesLeft) {
      int32_t entries = 0;
      walk_cnt(cnt, [&](const std::string&, const std::string&) {
        ++entries;
        return true;
      });
      ReportError("Error: the NIST file ends after " + std::to_string(entry - 1) + " of the " +
                  std::to_string(entries - 1) + " records that the Type-1 record File content (CNT) field lists.");
    }
    ReportError("Error: unable to decode Record Type = " + type_text + ", IDC = " + idc_text + "\nExiting...");
    return false;
  });
  if (stopped) return;
  s.records_end = s.transaction.position_in_buffer;
  if (const int64_t after = static_cast<int64_t>(s.transaction.buffer_length) - s.records_end; after > 0)
    ReportError("Error: " + byte_count_text(after) + (after == 1 ? " follows" : " follow") +
                " the last record that the Type-1 record File content (CNT) field lists.");
  s.parse_whole = s.reports_made == reports_before && s.records_end == s.transaction.buffer_length &&
                  s.bytes_read_past_length == 0 && idcs_as_listed;
  SetCreateRecordObjects(0);
}

}  // namespace plavex
