#include "platform/string_table.h"

#include <algorithm>
#include <string>

namespace plavex {

namespace {
std::string out_of_range_text(int col, int row) {
  return "Index Out of range Cell[Col=" + std::to_string(col) + " Row=" + std::to_string(row) + "]";
}
}  // namespace

IndexOutOfRange::IndexOutOfRange(int col, int row) : std::runtime_error(out_of_range_text(col, row)) {}

StringTable::StringTable(int rows, std::shared_ptr<const SharedColumns> shared)
    : rows_(rows < 0 ? 0 : rows), shared_(std::move(shared)) {}

StringTable::StringTable(const StringTable& other)
    : rows_(other.rows_),
      shared_(other.shared_),
      values_(other.values_),
      written_(other.written_ ? std::make_unique<std::array<WrittenColumn, 2>>(*other.written_) : nullptr) {}

StringTable& StringTable::operator=(const StringTable& other) {
  if (this != &other) *this = StringTable(other);
  return *this;
}

int StringTable::column_width(int col) const {
  if (col < 0 || col >= kColumns) throw IndexOutOfRange(col, 0);
  return kColumnWidths[col];
}

void StringTable::check(int col, int row) const {
  if (col < 0 || col >= kColumns || row < 0 || row >= rows_) throw IndexOutOfRange(col, row);
}

std::string_view StringTable::cell(int col, int row) const {
  check(col, row);
  if (col == 1) {
    const CompactText* value = values_.find(row);
    return value ? value->view() : std::string_view();
  }
  if (written_)
    for (const auto& [r, text] : (*written_)[col == 0 ? 0 : 1])
      if (r == row) return text;
  if (shared_) {
    const auto& column = col == 0 ? shared_->code : shared_->description;
    if (row < static_cast<int>(column.size())) return column[row];
  }
  return {};
}

void StringTable::set_cell(int col, int row, std::string_view text) {
  check(col, row);
  if (col == 1) {
    // Copied before the column grows: `text` may be a view of one of its cells.
    CompactText copy(text);
    values_.slot(row) = std::move(copy);
    return;
  }
  if (!written_) written_ = std::make_unique<std::array<WrittenColumn, 2>>();
  auto& written = (*written_)[col == 0 ? 0 : 1];
  for (auto& [r, existing] : written)
    if (r == row) {
      existing.assign(text);
      return;
    }
  written.emplace_back(row, std::string(text));
}

void StringTable::take_written_values(std::vector<std::pair<int, CompactText>>& written) {
  // The cells held already come first, so that a text written now wins.
  std::vector<std::pair<int, CompactText>> merged;
  const auto& held = values_.entries();
  merged.reserve(held.size() + written.size());
  for (const auto& entry : held) merged.push_back(entry);
  for (auto& entry : written) merged.emplace_back(entry.first, std::move(entry.second));
  written.clear();
  std::stable_sort(merged.begin(), merged.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  auto last_of_row = [&](size_t i) { return i + 1 == merged.size() || merged[i + 1].first != merged[i].first; };
  size_t kept = 0;
  for (size_t i = 0; i < merged.size(); ++i) kept += last_of_row(i) && !merged[i].second.empty();
  std::vector<std::pair<int, CompactText>> values;
  values.reserve(kept);
  for (size_t i = 0; i < merged.size(); ++i) {
    const int row = merged[i].first;
    if (last_of_row(i) && !merged[i].second.empty() && row >= 0 && row < rows_)
      values.emplace_back(row, std::move(merged[i].second));
  }
  values_.assign_sorted(std::move(values));
}

void StringTable::set_shared_columns(std::shared_ptr<const SharedColumns> shared) { shared_ = std::move(shared); }

void StringTable::clear_values() { values_.clear(); }

StringTable StringTable::without_values() const {
  StringTable copy(rows_, shared_);
  if (written_) copy.written_ = std::make_unique<std::array<WrittenColumn, 2>>(*written_);
  return copy;
}

int StringTable::find_code(std::string_view code) const {
  // cell() looks at the few written cells before the shared column, so an
  // override hides the catalogue's Code.
  for (int row = 0; row < rows_; ++row)
    if (cell(0, row) == code) return row;
  return -1;
}

}  // namespace plavex
