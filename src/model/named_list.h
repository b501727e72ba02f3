#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "model/str50.h"

namespace d2s {

// A growable list of records that carry a Str50 `name`, with a lookup that
// gives the index of the LAST element whose stored name equals a text.
//
// Short lists are scanned from the back; once a list grows past a few
// elements an index from name to last position answers instead, so a lookup
// stays constant-time however long the list gets. A text longer than 50 bytes
// never equals a stored name. Names must not change once an element is
// appended; callers only ever assign an element the name it already has.
template <typename T>
class NamedList {
 public:
  std::int32_t IndexOf(std::string_view name) const {
    if (name.size() > Str50::kCapacity) return -1;
    if (items_.size() <= kScanLimit) {
      for (std::size_t i = items_.size(); i-- > 0;) {
        if (items_[i].name == name) return static_cast<std::int32_t>(i);
      }
      return -1;
    }
    if (index_.empty()) BuildIndex();
    auto it = index_.find(name);
    return it == index_.end() ? -1 : it->second;
  }

  void Add(const T& item) {
    items_.push_back(item);
    if (!index_.empty()) {
      index_.insert_or_assign(items_.back().name.str(),
                              static_cast<std::int32_t>(items_.size() - 1));
    }
  }

  // Gives back the room that growing one element at a time left unused.
  void ShrinkToFit() { items_.shrink_to_fit(); }

  std::size_t size() const { return items_.size(); }
  bool empty() const { return items_.empty(); }
  T& operator[](std::size_t i) { return items_[i]; }
  const T& operator[](std::size_t i) const { return items_[i]; }
  T& back() { return items_.back(); }
  const T& back() const { return items_.back(); }
  auto begin() { return items_.begin(); }
  auto end() { return items_.end(); }
  auto begin() const { return items_.begin(); }
  auto end() const { return items_.end(); }

 private:
  static constexpr std::size_t kScanLimit = 8;

  struct Hash {
    using is_transparent = void;
    std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
  };

  void BuildIndex() const {
    for (std::size_t i = 0; i < items_.size(); ++i) {
      index_.insert_or_assign(items_[i].name.str(), static_cast<std::int32_t>(i));
    }
  }

  std::vector<T> items_;
  mutable std::unordered_map<std::string, std::int32_t, Hash, std::equal_to<>> index_;
};

}  // namespace d2s
