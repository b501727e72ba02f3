#pragma once

#include <string>
#include <string_view>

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

}  // namespace d2s
