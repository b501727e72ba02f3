#pragma once

#include <QByteArray>
#include <QString>
#include <string_view>

namespace d2s::gui {

// Decodes text in the Windows-1250 code page (the code page of the input
// files) for display. The bytes 0x00-0x7F are ASCII; the five byte values
// that the code page leaves undefined become U+FFFD.
QString FromWindows1250(std::string_view bytes);

// Decodes text in Windows-1250 or, without `windows1250`, in UTF-8.
QString FromBytes(std::string_view bytes, bool windows1250);

// Encodes `text` in Windows-1250; a character that the code page lacks
// becomes '?', and sets `*lost` where it is given.
QByteArray ToWindows1250(const QString& text, bool* lost = nullptr);

}  // namespace d2s::gui
