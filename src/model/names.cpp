#include "model/names.h"

#include <cstring>

namespace d2s {

namespace {

constexpr std::size_t kBlockSize = 1 << 16;

std::uint32_t HashOf(std::string_view text) {
  // Eight bytes at a time, each piece mixed by a multiplication.
  std::uint64_t h = 0x9E3779B97F4A7C15ull ^ text.size();
  std::size_t i = 0;
  for (; i + 8 <= text.size(); i += 8) {
    std::uint64_t piece;
    std::memcpy(&piece, text.data() + i, 8);
    h = (h ^ piece) * 0xFF51AFD7ED558CCDull;
    h ^= h >> 32;
  }
  if (i < text.size()) {
    std::uint64_t piece = 0;
    for (std::size_t k = 0; i + k < text.size(); ++k)
      piece |= static_cast<std::uint64_t>(static_cast<unsigned char>(text[i + k])) << (8 * k);
    h = (h ^ piece) * 0xFF51AFD7ED558CCDull;
    h ^= h >> 32;
  }
  h *= 0xC4CEB9FE1A85EC53ull;
  return static_cast<std::uint32_t>(h >> 32);
}

}  // namespace

NameTable::NameTable() : slots_(64) {
  views_.emplace_back();
  firstBytes_.push_back('\0');
  const std::uint32_t h = HashOf({});
  slots_[h & (slots_.size() - 1)] = Slot{h, 1};
}

std::size_t NameTable::SlotOf(std::string_view text, std::uint32_t hash) const {
  const std::size_t mask = slots_.size() - 1;
  for (std::size_t i = hash & mask;; i = (i + 1) & mask) {
    const Slot& slot = slots_[i];
    if (slot.idPlus1 == 0) return i;
    if (slot.hash == hash && views_[slot.idPlus1 - 1] == text) return i;
  }
}

std::int64_t NameTable::Find(std::string_view text) const {
  return static_cast<std::int64_t>(slots_[SlotOf(text, HashOf(text))].idPlus1) - 1;
}

NameId NameTable::Intern(std::string_view text) {
  const std::uint32_t h = HashOf(text);
  Slot& slot = slots_[SlotOf(text, h)];
  if (slot.idPlus1 != 0) return slot.idPlus1 - 1;
  const auto id = static_cast<NameId>(views_.size());
  views_.push_back(Store(text));
  firstBytes_.push_back(text.empty() ? '\0' : text[0]);
  slot = Slot{h, id + 1};
  if (views_.size() * 4 > slots_.size() * 3) Grow();
  return id;
}

std::string_view NameTable::Store(std::string_view text) {
  if (text.empty()) return {};
  if (text.size() > room_) {
    if (text.size() > kBlockSize / 4) {
      // A long name gets a block of its own; the current block stays open.
      blocks_.push_back(std::make_unique<char[]>(text.size()));
      std::memcpy(blocks_.back().get(), text.data(), text.size());
      return {blocks_.back().get(), text.size()};
    }
    blocks_.push_back(std::make_unique<char[]>(kBlockSize));
    free_ = blocks_.back().get();
    room_ = kBlockSize;
  }
  std::memcpy(free_, text.data(), text.size());
  const std::string_view stored(free_, text.size());
  free_ += text.size();
  room_ -= text.size();
  return stored;
}

void NameTable::Grow() {
  std::vector<Slot> slots(slots_.size() * 2);
  const std::size_t mask = slots.size() - 1;
  for (const Slot& slot : slots_) {
    if (slot.idPlus1 == 0) continue;
    std::size_t i = slot.hash & mask;
    while (slots[i].idPlus1 != 0)
      i = (i + 1) & mask;
    slots[i] = slot;
  }
  slots_ = std::move(slots);
}

}  // namespace d2s
