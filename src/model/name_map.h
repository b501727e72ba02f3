#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

#include "model/names.h"

namespace d2s {

// A number for each name of a program, all forgotten at once: a map from
// NameId to a number whose Clear takes no time, for the names of one rule
// or one literal at a time. Each entry is stamped with the round that set
// it; the table grows to the largest name set, and not before one is.
class NameMap {
 public:
  // Forgets every name.
  void Clear() {
    if (++round_ == 0) {
      std::fill(rounds_.begin(), rounds_.end(), 0);
      round_ = 1;
    }
  }
  bool Has(NameId name) const { return name < rounds_.size() && rounds_[name] == round_; }
  // The number of a name that Has.
  std::uint32_t operator[](NameId name) const { return values_[name]; }
  void Erase(NameId name) {
    if (name < rounds_.size()) rounds_[name] = 0;
  }
  void Set(NameId name, std::uint32_t value) {
    if (name >= rounds_.size()) {
      rounds_.resize(name + std::size_t{1}, 0);
      values_.resize(rounds_.size(), 0);
    }
    rounds_[name] = round_;
    values_[name] = value;
  }

 private:
  std::vector<std::uint32_t> rounds_;
  std::vector<std::uint32_t> values_;
  std::uint32_t round_ = 1;
};

}  // namespace d2s
