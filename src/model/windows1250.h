#pragma once

#include <string>
#include <string_view>

namespace d2s {

// The Windows-1250 code page, the code page of the input files. The bytes
// 0x00-0x7F are ASCII; the five byte values that the code page leaves
// undefined stand for U+FFFD.
char16_t Windows1250ToUnicode(unsigned char byte);

// The byte of `code` in Windows-1250, or -1 when the code page lacks it.
int Windows1250FromUnicode(char32_t code);

// Appends `bytes`, read as Windows-1250, to `out` in UTF-8.
void AppendUtf8FromWindows1250(std::string& out, std::string_view bytes);

// Appends `utf8` in Windows-1250 to `out`: false, and `out` left as far
// as it got, when it is no UTF-8 or holds a character that the code page
// lacks.
bool AppendWindows1250FromUtf8(std::string& out, std::string_view utf8);

}  // namespace d2s
