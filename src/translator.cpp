#include "translator.h"

#include "model/tparser.h"

namespace d2s {

void Translate(TranslatorOutput& output, const std::string& schemaFile,
               const std::string& rulesFile) {
  Tparser parser(output);
  parser.ReadDatabase(schemaFile);
  parser.ReadQueries(rulesFile);
}

}  // namespace d2s
