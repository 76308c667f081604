// Types 10 to 22, 98 and 99: tagged records whose field 999 holds binary
// data. One parser reads them all.
#include <algorithm>
#include <iterator>
#include <memory>
#include <string>
#include <string_view>

#include "core/catalogue.h"
#include "core/errors.h"
#include "core/parse.h"
#include "core/state.h"
#include "core/tagged_fields.h"
#include "core/tokenizer.h"

namespace plavex {

namespace {

constexpr int kIdcRow = 2;

constexpr int kTaggedRecordTypes[] = {10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 98, 99};

constexpr int kBinaryField = 999;

bool is_tagged_record_type(int record_type) {
  return std::find(std::begin(kTaggedRecordTypes), std::end(kTaggedRecordTypes), record_type) !=
         std::end(kTaggedRecordTypes);
}

// Ends the record where its LEN places it. Field 999, when the record has
// one, runs from `data_start` (just after its tag) to the byte before the
// record's last byte (its FS): the data may hold any byte, so it is never
// scanned. A record closed before any field 999 has no binary data.
void end_record(RecordObject& record, int32_t data_start, bool has_binary_data) {
  auto& t = state().transaction;
  count_reading_past_length(record);
  record.record_end = record_end_offset(record.record_start, record.record_length);
  record.data_start = data_start;
  record.data_end = record.record_end;
  // Field 999 read past the end LEN gives the record holds none of its bytes.
  const bool inside = has_binary_data && data_start < record.record_end;
  const int64_t size = static_cast<int64_t>(record.record_end) - data_start - 1;
  record.binary_data = inside ? t.data() + data_start : nullptr;
  record.binary_data_size = inside ? static_cast<int32_t>(std::max<int64_t>(size, 0)) : 0;
  t.position_in_buffer = record.record_end;
}

}  // namespace

int ParseTaggedRecord(int record_type) {
  auto& s = state();
  auto& t = s.transaction;
  const std::string_view type = field_number_text(record_type);
  drop_kept_fields();  // whatever a parse that raised left
  s.current_record_length = 16384;

  const int32_t start = t.position_in_buffer;
  if (!is_tagged_record_type(record_type) || start < 0 || start >= t.buffer_length) {
    ReportError("Error reading Type-" + std::string(type) + " record: position_in_buffer >= buffer_length");
    return kNoBytesLeft;
  }

  std::unique_ptr<RecordObject> created;
  RecordObject* record = nullptr;
  int status = kRead;
  bool complete = false;
  int32_t last_value_start = start;
  while (!complete) {
    if (record != nullptr && !may_read_field(start, record->record_length)) {
      end_record(*record, last_value_start, false);
      complete = true;
      break;
    }
    if (!read_field_tag(record_type)) {
      status = kForeignTag;
      ReportError("Error: Type-" + std::string(type) + " invalid message type = " + std::to_string(s.tag_record_type));
      break;
    }
    const int number = s.tag_tf;
    if (record == nullptr && number != 1) {
      // Without its LEN field first, the record's end cannot be known.
      ReportError("Error: Type-" + std::string(type) + " record invalid tag_tf = " + std::to_string(number));
      s.last_parsed_idc.clear();
      return kFieldNumberRefused;
    }
    if (number == kBinaryField) {
      end_record(*record, std::min(t.position_in_buffer, t.buffer_length), true);
      complete = true;
      break;
    }
    const TaggedField field = read_field_value();
    last_value_start = field.start;
    if (number == 1) {
      // A LEN again opens the record anew: what was read so far goes where it was meant to go.
      if (record) write_kept_fields(*record);
      record = &open_record_object(record_type, created);
      clear_field_spans(*record);
      record->record_length = parse_int32(field.value, 0);
      s.current_record_length = record->record_length;
      record->record_start = start;
      record->len_start = field.start;
      record->len_end = field.end;
      keep_field(field);
      if (record->record_length <= 0) {
        // A record of no length would be read again as the next one: stop here.
        status = kInvalidLength;
        ReportError(invalid_length_message(record_type, record->record_length));
        t.position_in_buffer = start;
        break;
      }
    } else if (number > 0 && number < record->field_table.row_count()) {
      keep_field(field);
    } else {
      status = kFieldNumberRefused;
      ReportError("Error: Type-" + std::string(type) + " record invalid tag_tf = " + std::to_string(number));
    }
    if (field.last) {
      end_record(*record, field.start, false);
      complete = true;
    }
  }

  if (record == nullptr) return status;
  write_kept_fields(*record);
  record->record_end = t.position_in_buffer;
  record->IDC.assign(record->field_table.cell(1, kIdcRow));
  s.last_parsed_idc.assign(record->IDC.view());
  if (complete)
    complete_record_object(record_type, created);
  else
    discard_record_object(record_type, created);
  return status;
}

}  // namespace plavex
