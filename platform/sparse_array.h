// An array indexed by a number (a row, a field number) that stores only the
// indexes written, so a record that holds field 16383 and nothing else costs
// one entry, not 16384.
#pragma once

#include <algorithm>
#include <utility>
#include <vector>

namespace plavex {

template <class T>
class SparseArray {
 public:
  using Entry = std::pair<int, T>;

  // The entry written last at `index`, or nullptr.
  const T* find(int index) const {
    const Entry* entry = at_or_before(index);
    return entry && entry->first == index ? &entry->second : nullptr;
  }

  // The entry with the largest index up to `index`, or nullptr.
  const Entry* at_or_before(int index) const {
    sort();
    auto it = std::upper_bound(entries_.begin(), entries_.end(), index,
                               [](int i, const Entry& e) { return i < e.first; });
    return it == entries_.begin() ? nullptr : &*(it - 1);
  }

  // The entry with the largest index; the array must not be empty.
  const Entry& back() const {
    sort();
    return entries_.back();
  }
  bool empty() const { return entries_.empty(); }
  // Whether a new index would make the array move its entries.
  bool full() const { return entries_.size() == entries_.capacity(); }
  // Every entry, by index.
  const std::vector<Entry>& entries() const {
    sort();
    return entries_;
  }

  // The element to write at `index`. Writes in increasing order (the usual
  // case) append; any other order appends too and the array is sorted at the
  // next read, the last write of an index winning. A hostile order of writes
  // thus costs one sort, never a shift of the array per write.
  T& slot(int index) {
    if (!entries_.empty() && entries_.back().first == index) return entries_.back().second;
    if (!entries_.empty() && entries_.back().first > index) sorted_ = false;
    return entries_.emplace_back(index, T()).second;
  }

  void clear() {
    entries_.clear();
    sorted_ = true;
  }
  // Replaces the entries with `entries`, sorted by index with no index twice.
  void assign_sorted(std::vector<Entry>&& entries) {
    entries_ = std::move(entries);
    sorted_ = true;
  }
  void shrink_to_fit() { entries_.shrink_to_fit(); }
  // Room for `count` more entries, so that writes known ahead grow the array once.
  void reserve_more(size_t count) { entries_.reserve(entries_.size() + count); }

 private:
  // Logically const: the entries stay the same, only their order changes.
  void sort() const {
    if (sorted_) return;
    std::stable_sort(entries_.begin(), entries_.end(), [](const Entry& a, const Entry& b) { return a.first < b.first; });
    // Of each run of one index, the last write is the one that holds.
    auto out = entries_.begin();
    for (auto it = entries_.begin(); it != entries_.end(); ++it) {
      const auto next = it + 1;
      if (next != entries_.end() && next->first == it->first) continue;
      if (out != it) *out = std::move(*it);
      ++out;
    }
    entries_.erase(out, entries_.end());
    sorted_ = true;
  }

  mutable std::vector<Entry> entries_;
  mutable bool sorted_ = true;
};

}  // namespace plavex
