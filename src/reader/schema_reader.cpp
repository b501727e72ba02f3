// The schema file: entries `name(column, column, ...)`, one base table each.

#include "model/tparser.h"

namespace d2s {

void Tparser::ReadDatabase(const std::string& fileName) {
  OpenSource(fileName);
  CloseOnExit closer(src);
  // The tokenizer is not reset here: the schema's lines count from 0.
  Ttable scratch;
  while (!AtEndOfItems()) {
    scratch.columns.clear();
    scratch.name = NextToken();
    scratch.negated = kFalse32;
    scratch.done = kTrue32;
    Expect("(");
    std::string token = NextToken();
    while (token != ")") {
      if (AtEndOfInput(token)) {
        ReportEndOfFile();
        break;
      }
      scratch.AddColumn(token);
      token = NextToken();
      if (token == ",") token = NextToken();
    }
    AddTable(scratch);
  }
}

}  // namespace d2s
