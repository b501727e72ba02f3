// What the schema reader and the rule parser share: opening the input, the
// end-of-file tests and the one-token check.

#include "model/tparser.h"

namespace d2s {

void Tparser::OpenSource(const std::string& fileName) {
  src.Open(fileName);
  endOfFileReported_ = false;
}

void Tparser::ReportEndOfFile() {
  if (endOfFileReported_) return;
  endOfFileReported_ = true;
  ReportError("end of file");
}

bool Tparser::AtEndOfItems() {
  const std::string lookAhead = NextToken();
  if (AtEndOfInput(lookAhead)) return true;
  UngetToken();
  return false;
}

void Tparser::Expect(std::string_view text) {
  const std::string token = NextToken();
  if (token != text) {
    std::string found = token;
    found += "<>";
    found += text;
    ReportError(found);
  }
}

}  // namespace d2s
