#include "model/diagnostic.h"

#include "model/text.h"

namespace d2s {

namespace {

// Appends `text` with its control bytes as \xNN: a message stays one line,
// whatever bytes a name or a file's name holds.
void AppendPrintable(std::string& out, std::string_view text) {
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7F) {
      out += "\\x";
      AppendHex(out, byte, HexDigits::kUpper);
    } else {
      out += c;
    }
  }
}

}  // namespace

std::string PlaceText(const Program& program, std::uint32_t offset) {
  const Position place = program.PlaceOf(offset);
  std::string text;
  AppendPrintable(text, program.fileName);
  return text + ":" + std::to_string(place.line) + ":" + std::to_string(place.row);
}

std::string Diagnose(const Program& program, std::uint32_t offset, Severity severity,
                     std::string_view message, std::string_view note) {
  std::string text = PlaceText(program, offset);
  switch (severity) {
    case Severity::kError:
      text += ": error: ";
      break;
    case Severity::kWarning:
      text += ": warning: ";
      break;
  }
  AppendPrintable(text, message);
  // The line that holds the place.
  const std::string_view source = program.source;
  if (offset > source.size()) offset = static_cast<std::uint32_t>(source.size());
  std::size_t begin = offset;
  while (begin > 0 && source[begin - 1] != '\n')
    --begin;
  std::size_t end = source.find('\n', begin);
  if (end == std::string_view::npos) end = source.size();
  if (end > begin && source[end - 1] == '\r') --end;
  std::string line = "    ";
  std::string caret = "    ";
  for (std::size_t k = begin; k < end;) {
    const auto byte = static_cast<unsigned char>(source[k]);
    const std::size_t length = Utf8Length(source.substr(k, end - k));
    if (byte == '\t') {
      line += '\t';
    } else if (byte < 0x20 || byte == 0x7F) {
      line += ' ';
    } else if (length == 0) {
      line += '?';  // a byte of no character: the line is shown as UTF-8
    } else {
      line += source.substr(k, length);
    }
    if (k < offset) caret += byte == '\t' ? '\t' : ' ';
    k += length == 0 ? 1 : length;
  }
  text += '\n';
  text += line;
  text += '\n';
  text += caret;
  text += '^';
  if (!note.empty()) {
    text += "\nnote: ";
    AppendPrintable(text, note);
  }
  return text;
}

}  // namespace d2s
