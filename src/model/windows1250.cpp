#include "model/windows1250.h"

#include <array>

#include "model/text.h"

namespace d2s {

namespace {

constexpr char16_t kUndefined = u'\uFFFD';

// The characters of the bytes 0x80 to 0xFF.
constexpr std::array<char16_t, 128> kUpperHalf = {
    // 0x80
    u'\u20AC',
    kUndefined,
    u'\u201A',
    kUndefined,
    u'\u201E',
    u'\u2026',
    u'\u2020',
    u'\u2021',
    kUndefined,
    u'\u2030',
    u'\u0160',
    u'\u2039',
    u'\u015A',
    u'\u0164',
    u'\u017D',
    u'\u0179',
    // 0x90
    kUndefined,
    u'\u2018',
    u'\u2019',
    u'\u201C',
    u'\u201D',
    u'\u2022',
    u'\u2013',
    u'\u2014',
    kUndefined,
    u'\u2122',
    u'\u0161',
    u'\u203A',
    u'\u015B',
    u'\u0165',
    u'\u017E',
    u'\u017A',
    // 0xA0
    u'\u00A0',
    u'\u02C7',
    u'\u02D8',
    u'\u0141',
    u'\u00A4',
    u'\u0104',
    u'\u00A6',
    u'\u00A7',
    u'\u00A8',
    u'\u00A9',
    u'\u015E',
    u'\u00AB',
    u'\u00AC',
    u'\u00AD',
    u'\u00AE',
    u'\u017B',
    // 0xB0
    u'\u00B0',
    u'\u00B1',
    u'\u02DB',
    u'\u0142',
    u'\u00B4',
    u'\u00B5',
    u'\u00B6',
    u'\u00B7',
    u'\u00B8',
    u'\u0105',
    u'\u015F',
    u'\u00BB',
    u'\u013D',
    u'\u02DD',
    u'\u013E',
    u'\u017C',
    // 0xC0
    u'\u0154',
    u'\u00C1',
    u'\u00C2',
    u'\u0102',
    u'\u00C4',
    u'\u0139',
    u'\u0106',
    u'\u00C7',
    u'\u010C',
    u'\u00C9',
    u'\u0118',
    u'\u00CB',
    u'\u011A',
    u'\u00CD',
    u'\u00CE',
    u'\u010E',
    // 0xD0
    u'\u0110',
    u'\u0143',
    u'\u0147',
    u'\u00D3',
    u'\u00D4',
    u'\u0150',
    u'\u00D6',
    u'\u00D7',
    u'\u0158',
    u'\u016E',
    u'\u00DA',
    u'\u0170',
    u'\u00DC',
    u'\u00DD',
    u'\u0162',
    u'\u00DF',
    // 0xE0
    u'\u0155',
    u'\u00E1',
    u'\u00E2',
    u'\u0103',
    u'\u00E4',
    u'\u013A',
    u'\u0107',
    u'\u00E7',
    u'\u010D',
    u'\u00E9',
    u'\u0119',
    u'\u00EB',
    u'\u011B',
    u'\u00ED',
    u'\u00EE',
    u'\u010F',
    // 0xF0
    u'\u0111',
    u'\u0144',
    u'\u0148',
    u'\u00F3',
    u'\u00F4',
    u'\u0151',
    u'\u00F6',
    u'\u00F7',
    u'\u0159',
    u'\u016F',
    u'\u00FA',
    u'\u0171',
    u'\u00FC',
    u'\u00FD',
    u'\u0163',
    u'\u02D9',
};

}  // namespace

char16_t Windows1250ToUnicode(unsigned char byte) {
  return byte < 0x80 ? char16_t{byte} : kUpperHalf[byte - 0x80];
}

int Windows1250FromUnicode(char32_t code) {
  if (code < 0x80) return static_cast<int>(code);
  if (code == 0xFFFD) return -1;
  for (unsigned byte = 0x80; byte <= 0xFF; ++byte) {
    if (kUpperHalf[byte - 0x80] == code) return static_cast<int>(byte);
  }
  return -1;
}

void AppendUtf8FromWindows1250(std::string& out, std::string_view bytes) {
  for (const char c : bytes) {
    const char16_t u = Windows1250ToUnicode(static_cast<unsigned char>(c));
    if (u < 0x80) {
      out.push_back(static_cast<char>(u));
    } else if (u < 0x800) {
      out.push_back(static_cast<char>(0xC0 | (u >> 6)));
      out.push_back(static_cast<char>(0x80 | (u & 0x3F)));
    } else {
      out.push_back(static_cast<char>(0xE0 | (u >> 12)));
      out.push_back(static_cast<char>(0x80 | ((u >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (u & 0x3F)));
    }
  }
}

bool AppendWindows1250FromUtf8(std::string& out, std::string_view utf8) {
  for (std::size_t at = 0; at < utf8.size();) {
    const std::size_t length = Utf8Length(utf8.substr(at));
    if (length == 0) return false;
    const auto lead = static_cast<unsigned char>(utf8[at]);
    if (length == 1) {
      out += static_cast<char>(lead);
      ++at;
      continue;
    }
    char32_t code = lead & (0xFF >> (length + 1));
    for (std::size_t k = 1; k < length; ++k)
      code = code << 6 | (static_cast<unsigned char>(utf8[at + k]) & 0x3F);
    at += length;
    const int byte = Windows1250FromUnicode(code);
    if (byte < 0x80) return false;
    out += static_cast<char>(byte);
  }
  return true;
}

}  // namespace d2s
