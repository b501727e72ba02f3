// The schema file: entries `name(column, column, ...)`, one base table each.

#include "model/program.h"
#include "reader/readers.h"
#include "reader/tokenizer.h"

namespace d2s {

void ReadDatabase(Program& program, std::string_view bytes, TranslatorOutput& output,
                  std::string_view fileName) {
  Tokenizer lex(bytes, output, 0, fileName);
  while (!lex.AtEndOfItems()) {
    Table table;
    table.name = program.names.Intern(lex.Next().text);
    table.firstColumn = static_cast<std::uint32_t>(program.columns.size());
    lex.Expect("(");
    classic::Token token = lex.Next();
    while (token.text != ")") {
      if (token.AtEnd()) {
        lex.ReportEndOfFile();
        break;
      }
      program.columns.push_back(program.names.Intern(token.text));
      token = lex.Next();
      if (token.text == ",") token = lex.Next();
    }
    table.columnCount = static_cast<std::uint32_t>(program.columns.size() - table.firstColumn);
    program.AddTable(table);
  }
}

}  // namespace d2s
