#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace d2s {

// A name of at most 50 bytes, stored inline with its length. Assigning a
// longer text keeps its first 50 bytes and drops the rest silently.
class Str50 {
 public:
  static constexpr std::size_t kCapacity = 50;

  Str50() = default;
  Str50(std::string_view text) { Assign(text); }  // NOLINT: implicit on purpose
  Str50& operator=(std::string_view text) {
    Assign(text);
    return *this;
  }

  std::string_view view() const { return {data_.data(), length_}; }
  std::string str() const { return std::string(view()); }
  std::size_t size() const { return length_; }
  bool empty() const { return length_ == 0; }

  friend bool operator==(const Str50& a, const Str50& b) { return a.view() == b.view(); }
  friend bool operator==(const Str50& a, std::string_view b) { return a.view() == b; }

 private:
  void Assign(std::string_view text) {
    length_ = static_cast<std::uint8_t>(text.size() < kCapacity ? text.size() : kCapacity);
    text.copy(data_.data(), length_);
  }

  std::array<char, kCapacity> data_{};
  std::uint8_t length_ = 0;
};

}  // namespace d2s
