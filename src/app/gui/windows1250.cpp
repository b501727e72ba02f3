/*
 * Turns each byte into exactly one QChar, so the string is sized once, uninitialized, and filled
 * in place.
 */
#include "app/gui/windows1250.h"

#include "model/windows1250.h"

namespace d2s::gui {

QString FromWindows1250(std::string_view bytes) {
  QString text(static_cast<qsizetype>(bytes.size()), Qt::Uninitialized);
  QChar* out = text.data();
  for (const char c : bytes)
    *out++ = QChar(d2s::Windows1250ToUnicode(static_cast<unsigned char>(c)));
  return text;
}

}  // namespace d2s::gui
