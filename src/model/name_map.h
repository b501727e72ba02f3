#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

#include "model/names.h"

namespace d2s {

// A number for each name of a program, all forgotten at once: a map from
// NameId to a number whose Clear takes no time, for the names of one rule
// or one literal at a time. Each entry is stamped with the round that set it.
class NameMap {
 public:
  // Forgets every name; afterwards names below `names` may be set.
  void Clear(std::size_t names) {
    if (++round_ == 0) {
      std::fill(rounds_.begin(), rounds_.end(), 0);
      round_ = 1;
    }
    if (rounds_.size() < names) {
      rounds_.resize(names, 0);
      values_.resize(names, 0);
    }
  }
  bool Has(NameId name) const { return rounds_[name] == round_; }
  // The number of a name that Has.
  std::uint32_t operator[](NameId name) const { return values_[name]; }
  void Set(NameId name, std::uint32_t value) {
    rounds_[name] = round_;
    values_[name] = value;
  }

 private:
  std::vector<std::uint32_t> rounds_;
  std::vector<std::uint32_t> values_;
  std::uint32_t round_ = 0;
};

}  // namespace d2s
