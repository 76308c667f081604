// A text in 16 bytes: up to 15 bytes held inline (codes, dates, IDCs: most
// field values), a longer one in a heap block of exactly its size. The
// tables of a transaction of many records hold mostly short values, which
// cost half of what a std::string takes.
#pragma once

#include <array>
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <string_view>

namespace plavex {

class CompactText {
 public:
  CompactText() = default;
  explicit CompactText(std::string_view text) { assign(text); }
  CompactText(const CompactText& other) : CompactText(other.view()) {}
  CompactText(CompactText&& other) noexcept : bytes_(other.bytes_) { other.bytes_ = {}; }
  CompactText& operator=(const CompactText& other) {
    if (this != &other) assign(other.view());
    return *this;
  }
  CompactText& operator=(CompactText&& other) noexcept {
    if (this != &other) {
      release();
      bytes_ = other.bytes_;
      other.bytes_ = {};
    }
    return *this;
  }
  CompactText& operator=(std::string_view text) {
    assign(text);
    return *this;
  }
  ~CompactText() { release(); }

  std::string_view view() const {
    if (is_large()) return {block(), block_size()};
    return {reinterpret_cast<const char*>(bytes_.data()), bytes_[kTag]};
  }
  operator std::string_view() const { return view(); }
  bool empty() const { return view().empty(); }
  friend bool operator==(const CompactText& text, std::string_view other) { return text.view() == other; }

  // `text` may be a view of this text itself. Written in place: a copy built
  // on the stack and moved in costs a stalled load per text on the hot path of
  // a load.
  void assign(std::string_view text) {
    char* old_block = is_large() ? block() : nullptr;  // freed once `text` is copied
    if (text.size() <= kInline) {
      if (old_block) bytes_ = {};
      if (!text.empty()) std::memmove(bytes_.data(), text.data(), text.size());  // data() may be null
      bytes_[kTag] = static_cast<unsigned char>(text.size());
    } else {
      if (text.size() > UINT32_MAX) throw std::length_error("text too long");
      char* address = new char[text.size()];
      std::memcpy(address, text.data(), text.size());
      const auto size = static_cast<uint32_t>(text.size());
      std::memcpy(bytes_.data(), &address, sizeof address);
      std::memcpy(bytes_.data() + sizeof address, &size, sizeof size);
      bytes_[kTag] = kLarge;
    }
    delete[] old_block;
  }

 private:
  using Bytes = std::array<unsigned char, 16>;
  static constexpr size_t kTag = 15;  // the inline size, or kLarge
  static constexpr size_t kInline = 15;
  static constexpr unsigned char kLarge = 0xFF;

  bool is_large() const { return bytes_[kTag] == kLarge; }
  char* block() const {
    char* address;
    std::memcpy(&address, bytes_.data(), sizeof address);
    return address;
  }
  uint32_t block_size() const {
    uint32_t size;
    std::memcpy(&size, bytes_.data() + sizeof(char*), sizeof size);
    return size;
  }
  void release() {
    if (is_large()) delete[] block();
    bytes_ = {};
  }

  // Aligned for the block's address: a leak checker finds pointers only at
  // aligned places.
  alignas(char*) Bytes bytes_{};
};

}  // namespace plavex
