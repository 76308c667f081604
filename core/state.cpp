#include "core/state.h"

#include <cstring>
#include <pugixml.hpp>
#include <stdexcept>

#include "core/errors.h"

namespace plavex {

LibraryState& state() {
  // Never destroyed: the library keeps its state until the process ends.
  static LibraryState* instance = new LibraryState();
  return *instance;
}

void TransactionBuffer::assign(const uint8_t* bytes, int32_t length) {
  if (length < 0) length = 0;
  std::vector<uint8_t> replacement(static_cast<size_t>(length) + 1, 0);
  if (length > 0) std::memcpy(replacement.data(), bytes, length);
  buffer.swap(replacement);
  buffer_length = length;
  position_in_buffer = 0;
}

void TransactionBuffer::release() {
  std::vector<uint8_t>().swap(buffer);
  buffer_length = 0;
  position_in_buffer = 0;
}

TransactionState::TransactionState() = default;
TransactionState::~TransactionState() = default;
TransactionState::TransactionState(TransactionState&&) noexcept = default;
TransactionState& TransactionState::operator=(TransactionState&&) noexcept = default;

TransactionState set_aside_transaction() {
  TransactionState& current = state();
  TransactionState previous = std::move(current);
  TransactionState empty;
  empty.type1_field_table = previous.type1_field_table;
  empty.type1_field_table.clear_values();
  for (int slot = 0; slot < kSlotCount; ++slot) {
    empty.types[slot].create_record_objects = previous.types[slot].create_record_objects;
    empty.types[slot].folder_export_enabled = previous.types[slot].folder_export_enabled;
  }
  current = std::move(empty);
  return previous;
}

void restore_transaction(TransactionState&& previous) { static_cast<TransactionState&>(state()) = std::move(previous); }

RecordObject& record_at(int record_type, int index) {
  auto& list = state().of_type(record_type).record_object_list;
  if (index < 0 || index >= static_cast<int>(list.size()))
    throw Failure("List index (" + std::to_string(index) + ") out of bounds");
  return *list[index];
}

std::unique_ptr<RecordObject> make_record_object(int record_type) {
  if (record_type == 9) return std::make_unique<T_T9>();
  if (record_type < 2 || !is_record_type(record_type)) return nullptr;
  return std::make_unique<RecordObject>(record_type);
}

}  // namespace plavex
