#include "core/records.h"

#include "core/binary_headers.h"

namespace plavex {

namespace {

struct NamedRow {
  std::string_view name;
  int row;
};

// Tagged image records name their size, scale and compression fields for the decoders.
constexpr NamedRow kImageRows[] = {{"HLL", 6}, {"VLL", 7}, {"SLC", 8}, {"THPS", 9}, {"TVPS", 10}, {"CGA", 11}};

bool names_image_rows(int record_type) {
  switch (record_type) {
    case 10: case 13: case 14: case 15: case 16: case 17: case 19: case 20: return true;
    default: return false;
  }
}

// The text of a field by its mnemonic in a record read from the traditional encoding.
std::string_view text_of_row(const RecordObject& record, std::string_view name) {
  if (const BinaryHeaderLayout* layout = binary_header_layout(record.record_type))
    return header_text(record, *layout, name);
  if (!names_image_rows(record.record_type)) return {};
  for (const NamedRow& named : kImageRows)
    if (named.name == name && named.row < record.field_table.row_count()) return record.field_table.cell(1, named.row);
  return {};
}

}  // namespace

std::string_view RecordObject::text(std::string_view name) const {
  if (extras_) {
    for (const auto& [held, value] : extras_->named_texts)
      if (held == name) return value;
    for (const auto& [held, value] : extras_->texts)
      if (held == name) return value;
  }
  return texts_in_rows ? text_of_row(*this, name) : std::string_view();
}

}  // namespace plavex
