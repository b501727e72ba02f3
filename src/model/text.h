#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "model/pod_vector.h"

namespace d2s {

// Small helpers on bytes of text. Letter case is that of ASCII: the other
// letters of a name are left as they are.

constexpr char AsciiLower(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

constexpr char AsciiUpper(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

inline std::string AsciiLowerCase(std::string_view text) {
  std::string lower(text);
  for (char& c : lower)
    c = AsciiLower(c);
  return lower;
}

// True when `text` is `upper` (a word in capitals) in any ASCII letter case.
constexpr bool EqualsIgnoringCase(std::string_view text, std::string_view upper) {
  if (text.size() != upper.size()) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (AsciiUpper(text[i]) != upper[i]) return false;
  }
  return true;
}

// True when `a` and `b` are the same text in any ASCII letter case; and the
// order of the texts in lower case.
constexpr bool SameInAnyCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (AsciiLower(a[i]) != AsciiLower(b[i])) return false;
  }
  return true;
}
constexpr bool LessInAnyCase(std::string_view a, std::string_view b) {
  return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
    return static_cast<unsigned char>(AsciiLower(x)) < static_cast<unsigned char>(AsciiLower(y));
  });
}

// Whether two of `count` texts (`textOf(k)` for each k below `count`, fewer
// than 2^32) are the same in any ASCII letter case. Their hashes are
// sorted, 8 bytes for each text, and only texts of one hash are compared:
// no copy of a text is made.
template <typename TextOf>
bool AnyTwoSameInAnyCase(std::size_t count, const TextOf& textOf) {
  auto hashOf = [](std::string_view text) {
    std::uint32_t h = 2166136261u;  // FNV-1a of the bytes in lower case
    for (const char c : text)
      h = (h ^ static_cast<unsigned char>(AsciiLower(c))) * 16777619u;
    return h;
  };
  PodVector<std::uint64_t> keys;  // the hash, then the text's number
  keys.reserve(count);
  for (std::size_t k = 0; k < count; ++k)
    keys.push_back(std::uint64_t{hashOf(textOf(k))} << 32 | k);
  std::sort(keys.begin(), keys.end());
  auto text = [&](std::uint64_t key) {
    return textOf(static_cast<std::size_t>(key & 0xFFFFFFFFu));
  };
  for (std::size_t from = 0; from < count;) {
    std::size_t to = from + 1;
    while (to < count && keys[to] >> 32 == keys[from] >> 32)
      ++to;
    // In the order of their lower case, the same texts are neighbours.
    std::sort(keys.begin() + from, keys.begin() + to,
              [&](std::uint64_t a, std::uint64_t b) { return LessInAnyCase(text(a), text(b)); });
    for (std::size_t k = from + 1; k < to; ++k) {
      if (SameInAnyCase(text(keys[k - 1]), text(keys[k]))) return true;
    }
    from = to;
  }
  return false;
}

// True for [A-Za-z_][A-Za-z0-9_]*.
constexpr bool IsPlainIdentifier(std::string_view name) {
  if (name.empty() || (name[0] >= '0' && name[0] <= '9')) return false;
  for (const char c : name) {
    if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_')) {
      return false;
    }
  }
  return true;
}

// `prefix` followed by `number` in decimal: "c1", "q12". (Built by
// appending: GCC 12 takes `"c" + std::to_string(n)` for an overlapping copy.)
inline std::string Numbered(std::string_view prefix, std::uint64_t number) {
  std::string text(prefix);
  text += std::to_string(number);
  return text;
}

// The characters of UTF-8 text: its bytes that continue no other.
inline std::size_t CharacterCount(std::string_view text) {
  return static_cast<std::size_t>(std::count_if(text.begin(), text.end(), [](char c) {
    return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  }));
}

// True for the control characters of ASCII: below 0x20, and 0x7F.
constexpr bool IsControl(char c) {
  return static_cast<unsigned char>(c) < 0x20 || c == 0x7F;
}

// Appends a field of a row separated by tabs (a file of facts, --format
// tsv): a tab, a line feed and a carriage return as \t, \n and \r, so that
// the field holds none.
inline void AppendTsvField(std::string& out, std::string_view text) {
  for (const char c : text) {
    if (c == '\t') {
      out += "\\t";
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\r') {
      out += "\\r";
    } else {
      out += c;
    }
  }
}

// The longest text that a value may be, in bytes: the most that SQLite
// holds by default, and less than PostgreSQL's most.
inline constexpr std::size_t kMaxTextBytes = 1'000'000'000;

enum class HexDigits { kUpper, kLower };

// Appends the two hexadecimal digits of `byte`.
inline void AppendHex(std::string& out, unsigned char byte, HexDigits digits) {
  const char* table = nullptr;
  switch (digits) {
    case HexDigits::kUpper:
      table = "0123456789ABCDEF";
      break;
    case HexDigits::kLower:
      table = "0123456789abcdef";
      break;
  }
  out += table[byte >> 4];
  out += table[byte & 15];
}

// The length of the well-formed UTF-8 character that `text` begins with, or
// 0 when it begins with none (an overlong form, a surrogate, a code point
// past U+10FFFF, or a sequence cut short).
inline std::size_t Utf8Length(std::string_view text) {
  const auto at = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
  const unsigned char lead = at(0);
  if (lead < 0x80) return 1;
  std::size_t length = 0;
  unsigned char low = 0x80;
  unsigned char high = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return 0;
  }
  if (text.size() < length) return 0;
  if (at(1) < low || at(1) > high) return 0;
  for (std::size_t k = 2; k < length; ++k) {
    if (at(k) < 0x80 || at(k) > 0xBF) return 0;
  }
  return length;
}

}  // namespace d2s
