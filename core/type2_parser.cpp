// Type-2 records: user-defined tagged text, fields 2.001 to 2.16383.
#include <algorithm>
#include <memory>
#include <string>

#include "core/catalogue.h"
#include "core/errors.h"
#include "core/parse.h"
#include "core/state.h"
#include "core/tagged_fields.h"
#include "core/tokenizer.h"

namespace plavex {

namespace {
constexpr int kRecordType = 2;
}  // namespace

int ParseType2Record() {
  auto& s = state();
  auto& t = s.transaction;
  drop_kept_fields();  // whatever a parse that raised left
  s.current_record_length = 16384;
  FillType2FieldTemplate(s.type2_field_template, 1, Encoding::traditional);

  const int32_t start = t.position_in_buffer;
  if (start >= t.buffer_length) {
    ReportError("Error reading Type-2 record: position_in_buffer >= buffer_length");
    return kNoBytesLeft;
  }

  std::unique_ptr<RecordObject> created;
  RecordObject& record = open_record_object(kRecordType, created);
  StringTable& table = record.field_table;
  const int rows = std::min(table.row_count(), kMaxType2FieldNumber);
  record.record_start = start;

  int status = kRead;
  bool refused = false;
  bool length_read = false;
  for (;;) {
    if (length_read && !may_read_field(start, record.record_length)) break;
    if (!read_field_tag(kRecordType)) {
      status = kForeignTag;
      ReportError("Error: Type-2 invalid message type = " + std::to_string(s.tag_record_type));
      break;
    }
    const TaggedField field = read_field_value();
    if (field.number == 1) {
      // LEN starts the record over: whatever an earlier field or parse left goes.
      drop_kept_fields();
      table.clear_values();
      clear_field_spans(record);
      record.record_length = parse_int32(field.value, 0);
      s.current_record_length = record.record_length;
      record.len_start = field.start;
      record.len_end = field.end;
      keep_field(field);
      length_read = true;
      if (record.record_length <= 0) break;
    } else if (field.number >= 2 && field.number < rows) {
      keep_field(field);
    } else {
      refused = true;
      ReportError("Error: Type-2 record invalid tag_tf = " + std::to_string(field.number));
    }
    if (field.last) break;
  }

  // A record of no length would be read again as the next one: stop here.
  if (status == kRead && record.record_length <= 0) {
    status = kInvalidLength;
    ReportError(invalid_length_message(kRecordType, record.record_length));
  }
  write_kept_fields(record);
  // LEN, not the closing FS, decides where the next record begins.
  count_reading_past_length(record);
  record.record_end = record_end_offset(start, record.record_length);
  t.position_in_buffer = record.record_end;
  record.IDC.assign(table.cell(1, 2));
  s.last_parsed_idc.assign(record.IDC.view());
  complete_record_object(kRecordType, created);
  if (status == kRead && refused) status = kFieldNumberRefused;
  return status;
}

}  // namespace plavex
