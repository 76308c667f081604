/*
 * Parses the Type-1 record into the state's type1_record and type1_field_table. Fields are read
 * until one ends with FS or a foreign tag appears. Each field's value is kept, and its span is
 * stored in arrays indexed by field number. Values are then written in one pass, CNT and its span
 * are taken from field 3, and absent fields get empty spans.
 */
#include <algorithm>
#include <string>

#include "core/catalogue.h"
#include "core/errors.h"
#include "core/parse.h"
#include "core/state.h"
#include "core/tagged_fields.h"
#include "core/tokenizer.h"

namespace plavex {

int ParseType1Record() {
  auto& s = state();
  auto& t = s.transaction;
  auto& record = s.type1_record;
  auto& table = s.type1_field_table;
  drop_kept_fields();  // whatever a parse that raised left
  s.current_record_length = 16384;
  FillRecordFieldCatalogue(1, table, Encoding::traditional);

  // rows caps the span arrays at kMaxFieldNumber + 1, whatever the catalogue's row count.
  const int rows = std::min(table.row_count(), kMaxFieldNumber + 1);
  record.field_start.assign(rows, 0);
  record.field_end.assign(rows, 0);
  record.record_start = t.position_in_buffer;
  if (t.position_in_buffer >= t.buffer_length) {
    ReportError("Error reading Type-1 record: position_in_buffer >= buffer_length\nposition_in_buffer = " +
                std::to_string(t.position_in_buffer) + ", buffer_length = " + std::to_string(t.buffer_length));
    return kNoBytesLeft;
  }

  int status = kRead;
  bool ended = false;
  while (!ended) {
    // status resets for each field, so a refused field number is returned only when it was the
    // last field read.
    status = kRead;
    const int32_t saved = t.position_in_buffer;
    if (!read_field_tag(1)) {
      // The position is restored so the foreign tag is left unread.
      t.position_in_buffer = saved;
      status = kForeignTag;
      ReportError("Error: Type-1 invalid message type = " + std::to_string(s.tag_record_type));
      break;
    }
    const TaggedField field = read_field_value();
    ended = field.last;
    const int n = field.number;
    if (n == 1) {
      // A LEN field zeroes every span stored so far, but values kept before it are still written.
      std::fill(record.field_start.begin(), record.field_start.begin() + rows, 0);
      std::fill(record.field_end.begin(), record.field_end.begin() + rows, 0);
      record.record_length = parse_int32(field.value, 0);
      s.current_record_length = record.record_length;
      record.len_start = record.field_start[1] = field.start;
      record.len_end = record.field_end[1] = field.end;
      keep_value(1, field.value);
    } else if (n > 0 && n < rows) {
      keep_value(n, field.value);
      record.field_start[n] = field.start;
      record.field_end[n] = field.end;
    } else {
      status = kFieldNumberRefused;
      ReportError("Error: Type-1 record invalid tag_tf = " + std::to_string(n));
    }
  }

  write_kept_fields(table);
  record.record_end = t.position_in_buffer;
  // The CNT span is taken before fill_absent_field_spans runs, so it stays zero when field 3 is
  // absent.
  record.cnt_start = record.field_start[3];
  record.cnt_end = record.field_end[3];
  record.CNT = std::string(table.cell(1, 3));
  fill_absent_field_spans(record.field_start, record.field_end, rows);
  // Unlike the other parsers, which set last_parsed_idc from the record's IDC, this one empties
  // it.
  s.last_parsed_idc.clear();
  return status;
}

}  // namespace plavex
