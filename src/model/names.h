#pragma once

#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "model/pod_vector.h"

namespace d2s {

// A name's number in its NameTable. Number 0 is always the empty text.
using NameId = std::uint32_t;
inline constexpr NameId kEmptyName = 0;

// Every distinct text of a program, stored once. Interning a text gives its
// number; the same bytes always give the same number, so names compare as
// numbers. The bytes live in fixed blocks that never move: a view given out
// stays valid as long as the table.
class NameTable {
 public:
  NameTable();
  NameTable(const NameTable&) = delete;
  NameTable& operator=(const NameTable&) = delete;
  NameTable(NameTable&&) = default;
  NameTable& operator=(NameTable&&) = default;

  NameId Intern(std::string_view text);
  // The number of `text` when it has been interned, else -1.
  std::int64_t Find(std::string_view text) const;
  std::string_view View(NameId id) const { return views_[id]; }
  // The first byte of a name, 0 for the empty name.
  char FirstByte(NameId id) const { return firstBytes_[id]; }
  std::size_t size() const { return views_.size(); }

 private:
  // The slot that holds `text`, or the free slot where it would go.
  std::size_t SlotOf(std::string_view text, std::uint32_t hash) const;
  std::string_view Store(std::string_view text);
  void Grow();

  // Open addressing, at most three slots in four taken: each slot holds a
  // name's hash and its number plus 1, or a number of 0 when it is free.
  struct Slot {
    std::uint32_t hash = 0;
    std::uint32_t idPlus1 = 0;
  };
  PodVector<std::string_view> views_;
  PodVector<char> firstBytes_;
  std::vector<Slot> slots_;
  std::vector<std::unique_ptr<char[]>> blocks_;
  char* free_ = nullptr;
  std::size_t room_ = 0;
};

}  // namespace d2s
