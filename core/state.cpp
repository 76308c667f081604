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
