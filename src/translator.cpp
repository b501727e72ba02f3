#include "translator.h"

#include "model/program.h"
#include "reader/input_file.h"
#include "reader/readers.h"
#include "sqlgen/classic/view_writer.h"

namespace d2s {

void Translate(TranslatorOutput& output, const std::string& schemaFile,
               const std::string& rulesFile) {
  Program program;
  ReadDatabase(program, ReadInputFile(schemaFile), output);
  {
    // The program keeps its own copy of every name: the bytes of the rules
    // are given back before the SQL is written.
    const std::string rules = ReadInputFile(rulesFile);
    ReadQueries(program, rules, output);
  }
  WriteViews(program, output);
}

}  // namespace d2s
