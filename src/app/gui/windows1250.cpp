/*
 * Converts between QString and bytes in Windows-1250 or UTF-8, using the character tables of the
 * model's own functions.
 */
#include "app/gui/windows1250.h"

#include "model/windows1250.h"

namespace d2s::gui {

// One byte gives exactly one QChar, so the string is sized once and filled in place.
QString FromWindows1250(std::string_view bytes) {
  QString text(static_cast<qsizetype>(bytes.size()), Qt::Uninitialized);
  QChar* out = text.data();
  for (const char c : bytes)
    *out++ = QChar(d2s::Windows1250ToUnicode(static_cast<unsigned char>(c)));
  return text;
}

QString FromBytes(std::string_view bytes, bool windows1250) {
  return windows1250 ? FromWindows1250(bytes)
                     : QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size()));
}

QByteArray ToWindows1250(const QString& text, bool* lost) {
  QByteArray bytes(text.size(), Qt::Uninitialized);
  char* out = bytes.data();
  for (const QChar c : text) {
    // A half of a surrogate pair is no character of the code page.
    const int byte = c.isSurrogate() ? -1 : d2s::Windows1250FromUnicode(c.unicode());
    if (byte < 0 && lost != nullptr) *lost = true;
    *out++ = static_cast<char>(byte < 0 ? '?' : byte);
  }
  return bytes;
}

}  // namespace d2s::gui
