// Body literals: atoms, negated atoms, comparisons, negated comparisons, and
// the hand-over to SUBTOTAL.

#include "model/tparser.h"

namespace d2s {

namespace {

bool IsNegation(const std::string& token) {
  return UpperAscii(token) == "NOT" || token == "\\+" || token == "\xAC";
}

bool IsOperator(const std::string& token) {
  return !token.empty() &&
         (token[0] == '<' || token[0] == '=' || token[0] == '>' || token[0] == '\\');
}

// Constants begin with a double quote, a digit, the backquote or a small
// letter; variables with a capital or "_". Anything else keeps the class.
void Classify(Tterm& term, std::string_view text) {
  if (text.empty()) return;
  const auto c = static_cast<unsigned char>(text[0]);
  if (c == '"' || (c >= '0' && c <= '9') || (c >= '`' && c <= 'z')) {
    term.isConst = true;
  } else if ((c >= 'A' && c <= 'Z') || c == '_') {
    term.isConst = false;
  }
}

// Inside a negated literal a term is bound only when no plain atom binds it
// already: an atom that exists only inside NOT EXISTS cannot be selected from.
bool MayBindInNegation(const Tquery& query, const Tterm& term) {
  if (term.table.empty()) return true;
  const std::int32_t index = query.atoms.IndexOf(term.table.view());
  return index >= 0 && query.atoms[static_cast<std::size_t>(index)].negated != kFalse32;
}

}  // namespace

void Tparser::ParseLiteral() {
  const std::string first = NextToken();
  if (IsNegation(first)) {
    const std::string second = NextToken();
    if (second == "(") {
      Twhere where;
      where.left = NextToken();
      where.op = NextToken();
      where.right = NextToken();
      where.negated = true;
      if (AtEndOfInput(where.right)) ReportEndOfFile();
      CurrentQuery().AddWhere(where);
      Expect(")");
    } else {
      Ttable& atom = CurrentQuery().FindOrAddAtom(second);
      atom.negated = kTrue32;
      Expect("(");
      ParseArguments(second, atom);
    }
    return;
  }
  if (UpperAscii(first) == "SUBTOTAL") {
    ParseSubtotal();
    return;
  }
  const std::string second = NextToken();
  if (IsOperator(second)) {
    Twhere where;
    where.left = first;
    where.op = second;
    where.right = NextToken();
    CurrentQuery().AddWhere(where);
    return;
  }
  UngetToken();
  Ttable& atom = CurrentQuery().FindOrAddAtom(first);
  atom.negated = kFalse32;
  Expect("(");
  ParseArguments(first, atom);
}

void Tparser::ParseArguments(std::string_view predicate, Ttable& atom) {
  Tquery& query = CurrentQuery();
  std::string token = NextToken();
  for (std::int32_t position = 0; token != ")"; ++position) {
    if (AtEndOfInput(token)) {
      ReportEndOfFile();
      break;
    }
    // Appending a term leaves `atom`, an element of `atoms`, where it is.
    Tterm& term = query.FindOrAddTerm(token);
    term.name = token;
    if (atom.negated == kFalse32 || MayBindInNegation(query, term)) {
      term.column = position;
      term.table = predicate;
    }
    Classify(term, token);
    atom.AddColumn(term.name.view());
    token = NextToken();
    if (token == ",") token = NextToken();
  }
}

}  // namespace d2s
