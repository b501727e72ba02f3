#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "model/output.h"
#include "model/records.h"
#include "reader/byte_source.h"

namespace d2s {

class ColumnRefs;

// The one parser object of a run: tokenizer state, the open input file, every
// known relation and every parsed rule, with the readers and the SQL writer
// as its operations. The operations live next to their subsystem:
// reader/tokenizer.cpp, reader/schema_reader.cpp, reader/rule_parser.cpp,
// reader/literals.cpp, reader/subtotal.cpp, sqlgen/view_writer.cpp,
// sqlgen/translate.cpp and sqlgen/render.cpp.
class Tparser {
 public:
  explicit Tparser(TranslatorOutput& output) : output_(output) {}

  TLex lex;
  ByteSource src;
  NamedList<Ttable> tables;
  std::vector<Tquery> queries;

  // List operations.
  std::int32_t IndexOfTable(std::string_view name) const { return tables.IndexOf(name); }
  void AddTable(const Ttable& table) { tables.Add(table); }
  std::int32_t LastQuery() const { return static_cast<std::int32_t>(queries.size()) - 1; }

  // Tokenizer.
  std::string NextToken();
  void UngetToken() { lex.pushedBack = true; }
  void ResetLexer();
  void ReportError(std::string_view text);
  void UnreadChar();
  void LexState(std::int32_t state, std::string& result);

  // Schema file.
  void ReadDatabase(const std::string& fileName);
  void Expect(std::string_view text);

  // Rules file.
  void ReadQueries(const std::string& fileName);
  void ParseProgram();
  // The clauses of the rules file, up to its end.
  void ParseClauses();
  void ParseClause();
  void ParseHead();
  void ParseHeadArgs();
  void ParseBody();
  void ParseLiteral();
  void ParseSubtotal();
  void ParseAggregates();

  // SQL.
  void WriteViews();
  void TranslateQuery(Tquery& query);
  void RenderSelect(Tquery& query);
  void RenderExists(Tquery& query);

 private:
  // True when the tokenizer has just given the empty text because the file
  // has ended: a loop waiting for a closing token must stop there.
  bool AtEndOfInput(const std::string& token) const { return token.empty() && src.AtEnd(); }
  // Reports "end of file" at the current position, once per input file.
  void ReportEndOfFile();
  // Opens `src` on the named file, with nothing reported about it yet.
  void OpenSource(const std::string& fileName);
  // Reads the tokens after a file's last item, if any: true when nothing but
  // blanks, line breaks and comments is left.
  bool AtEndOfItems();
  // Reads the argument list of `atom`, named `predicate`, up to its ")".
  void ParseArguments(std::string_view predicate, Ttable& atom);
  // Appends the column names of the last rule's head to its table, once.
  void NameHeadColumns();

  // Rendering with the column references that translation has looked up.
  void RenderSelect(Tquery& query, const ColumnRefs& refs);
  void RenderExists(Tquery& query, const ColumnRefs& refs);

  Tquery& CurrentQuery() { return queries[static_cast<std::size_t>(LastQuery())]; }

  TranslatorOutput& output_;
  bool endOfFileReported_ = false;
};

}  // namespace d2s
