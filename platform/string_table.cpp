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

void StringTable::write_cell(int col, int row, std::string_view text) {
  check(col, row);
  if (col == 1) {
    // `text` may be a view of one of the column's cells, which move when the
    // column grows: it is copied first.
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
  // The last text written to each row: marked by its place in `written`, in
  // a row index kept between calls (set back after use).
  static std::vector<int32_t> last_write;
  if (last_write.size() < static_cast<size_t>(rows_)) last_write.resize(static_cast<size_t>(rows_), -1);
  size_t kept = 0;
  for (size_t i = 0; i < written.size(); ++i) {
    const int row = written[i].first;
    if (row < 0 || row >= rows_) continue;
    last_write[static_cast<size_t>(row)] = static_cast<int32_t>(i);
  }
  for (size_t i = 0; i < written.size(); ++i) {
    const int row = written[i].first;
    if (row < 0 || row >= rows_ || last_write[static_cast<size_t>(row)] != static_cast<int32_t>(i)) continue;
    last_write[static_cast<size_t>(row)] = -1;
    written[kept++] = std::move(written[i]);
  }
  written.resize(kept);
  std::sort(written.begin(), written.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  // Merged with the cells held, a text written now winning; empty ones go.
  const auto& held = values_.entries();
  std::vector<std::pair<int, CompactText>> values;
  size_t count = 0;
  for (size_t h = 0, w = 0; h < held.size() || w < written.size();) {
    const bool take_written = h == held.size() || (w < written.size() && written[w].first <= held[h].first);
    if (take_written) {
      if (h < held.size() && held[h].first == written[w].first) ++h;
      count += !written[w++].second.empty();
    } else {
      count += !held[h++].second.empty();
    }
  }
  values.reserve(count);
  for (size_t h = 0, w = 0; h < held.size() || w < written.size();) {
    const bool take_written = h == held.size() || (w < written.size() && written[w].first <= held[h].first);
    if (take_written) {
      if (h < held.size() && held[h].first == written[w].first) ++h;
      if (!written[w].second.empty()) values.emplace_back(written[w].first, std::move(written[w].second));
      ++w;
    } else {
      if (!held[h].second.empty()) values.push_back(held[h]);
      ++h;
    }
  }
  written.clear();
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
