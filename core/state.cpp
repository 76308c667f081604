/*
 * Holds the library state and the current transaction's buffer and IDC indexes. Loads and edits
 * swap whole transactions: set_aside_transaction leaves a fresh one shaped by the old settings,
 * and restore_transaction moves the old one back. Record access by place reads pending XML records
 * first.
 */
#include "core/state.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <pugixml.hpp>
#include <stdexcept>
#include <utility>

#include "core/errors.h"
#include "core/tokenizer.h"

namespace plavex {

LibraryState& make_library_state() { return *new LibraryState(); }

// Leaves other with length 0, which transaction_guard reads as no transaction.
TransactionBuffer::TransactionBuffer(TransactionBuffer&& other) noexcept
    : buffer(std::move(other.buffer)),
      buffer_length(std::exchange(other.buffer_length, 0)),
      position_in_buffer(std::exchange(other.position_in_buffer, 0)) {}

TransactionBuffer& TransactionBuffer::operator=(TransactionBuffer&& other) noexcept {
  buffer = std::move(other.buffer);
  buffer_length = std::exchange(other.buffer_length, 0);
  position_in_buffer = std::exchange(other.position_in_buffer, 0);
  return *this;
}

bool TransactionBuffer::allocate(int32_t length) {
  if (length < 0) length = 0;
  // Not zero-filled: the caller writes every byte. nothrow, because a block
  // that cannot be had is an answer of the loader, not a failure to raise.
  std::unique_ptr<uint8_t[]> block(new (std::nothrow) uint8_t[static_cast<size_t>(length) + 1]);
  if (!block) return false;
  // For length 10 the block has 11 bytes and block[10] is the spare 0; a negative length was made
  // 0, giving a one-byte block.
  block[length] = 0;
  buffer = std::move(block);
  buffer_length = length;
  position_in_buffer = 0;
  return true;
}

void TransactionBuffer::truncate(int32_t length) {
  // The buffer only shrinks: a length at or past the current one changes nothing.
  if (length < 0 || length >= buffer_length) return;
  buffer_length = length;
  buffer[length] = 0;
  if (position_in_buffer > length) position_in_buffer = length;
}

void TransactionBuffer::assign(const uint8_t* bytes, int32_t length) {
  TransactionBuffer replacement;
  if (!replacement.allocate(length)) throw std::bad_alloc();
  // A length of 0 copies nothing; the swap below comes only after the copy, so a failed allocation
  // leaves this buffer as it was.
  if (replacement.buffer_length > 0) std::memcpy(replacement.writable_data(), bytes, replacement.buffer_length);
  *this = std::move(replacement);
}

void TransactionBuffer::release() { *this = TransactionBuffer(); }

RecordObject* IdcIndex::first_with(int32_t idc, const std::vector<std::unique_ptr<RecordObject>>& list) {
  // Dropped, or never built: an index always holds one entry per record.
  if (entries_.size() != list.size()) {
    std::vector<Entry> entries;
    entries.reserve(list.size());
    for (const auto& record : list)
      entries.push_back({parse_int32(record->IDC, 1), static_cast<uint32_t>(entries.size())});
    if (!std::is_sorted(entries.begin(), entries.end())) std::sort(entries.begin(), entries.end());
    entries_ = std::move(entries);
  }
  // The first entry of the IDC holds the first place in the list that reads as it.
  const auto it = std::lower_bound(entries_.begin(), entries_.end(), Entry{idc, 0});
  // Searching with place 0 lands on the smallest place of that IDC: in the example, 1 finds place
  // 1, not 2.
  return it == entries_.end() || it->idc != idc ? nullptr : list[it->place].get();
}

TransactionState::TransactionState() = default;
TransactionState::~TransactionState() = default;
TransactionState::TransactionState(TransactionState&&) noexcept = default;
TransactionState& TransactionState::operator=(TransactionState&&) noexcept = default;

TransactionState set_aside_transaction() {
  TransactionState& current = state();
  // Made first: a transaction that cannot be made leaves the current one in place.
  TransactionState empty;
  empty.type1_field_table = current.type1_field_table.without_values();
  for (int slot = 0; slot < kSlotCount; ++slot) {
    empty.types[slot].create_record_objects = current.types[slot].create_record_objects;
    empty.types[slot].folder_export_enabled = current.types[slot].folder_export_enabled;
  }
  TransactionState previous = std::move(current);
  current = std::move(empty);
  return previous;
}

// Assigns only the TransactionState part, so the settings, error channel and parse scratch of
// LibraryState stay.
void restore_transaction(TransactionState&& previous) { static_cast<TransactionState&>(state()) = std::move(previous); }

RecordObject& record_at(int record_type, int index) {
  auto& list = state().of_type(record_type).record_object_list;
  if (index < 0 || index >= static_cast<int>(list.size()))
    throw Failure("List index (" + std::to_string(index) + ") out of bounds");
  read_pending_record(*list[index]);
  return *list[index];
}

namespace {
void (*pending_record_reader)(RecordObject& record) = nullptr;
}  // namespace

void read_pending_record(RecordObject& record) {
  // With no reader installed, a pending record stays pending and keeps only its IDC and element.
  if (record.xml_read_pending && pending_record_reader != nullptr) pending_record_reader(record);
}

void set_pending_record_reader(void (*reader)(RecordObject& record)) { pending_record_reader = reader; }

std::unique_ptr<RecordObject> make_record_object(int record_type) {
  if (record_type == 9) return std::make_unique<T_T9>();
  // Type-9 is made first for its minutiae table; Type-1, 0 and numbers outside the types give
  // nullptr.
  if (record_type < 2 || !is_record_type(record_type)) return nullptr;
  return std::make_unique<RecordObject>(record_type);
}

}  // namespace plavex
