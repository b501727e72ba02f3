#pragma once

#include <QString>
#include <string_view>

namespace d2s::gui {

// Decodes text in the Windows-1250 code page (the code page of the input
// files) for display. The bytes 0x00-0x7F are ASCII; the five byte values
// that the code page leaves undefined become U+FFFD.
QString FromWindows1250(std::string_view bytes);

}  // namespace d2s::gui
