#include "model/output.h"

#include "model/text.h"

namespace d2s {

void TranslatorOutput::AddRow(std::span<const std::string_view> values) {
  std::string line;
  for (std::size_t k = 0; k < values.size(); ++k) {
    if (k) line += '\t';
    AppendTsvField(line, values[k]);
  }
  AddLine(line);
}

}  // namespace d2s
