// The script of a dialect: INSERTs for the facts of schema tables, one view
// per derived predicate in an order in which every view comes after the
// views it reads, and a query of each view.

#include "sqlgen/dialect/script_writer.h"

#include <algorithm>
#include <string>
#include <unordered_map>
#include <vector>

#include "model/text.h"
#include "sqlgen/dialect/analysis.h"
#include "sqlgen/dialect/select_writer.h"
#include "sqlgen/dialect/sql_text.h"

namespace d2s {

namespace {

// Where a variable is first bound in a rule's body: a place of a plain atom,
// or a group item of a SUBTOTAL (the place of its inner atom).
struct Binding {
  const Literal* atom = nullptr;
  std::uint32_t position = 0;
};

// Which source a recursive view's own atoms read while its SELECTs are
// written.
enum class SelfSource {
  kView,     // its own name: the view, or the recursive query inside it
  kLateral,  // the one row of the recursive query in a LATERAL subquery
  kWiden,    // its non-recursive rules, once more
};

class ScriptWriter : public Relations {
 public:
  ScriptWriter(const Program& program, Dialect dialect, TranslatorOutput& output)
      : program_(program),
        dialect_(dialect),
        output_(output),
        predicates_(program),
        select_(program, dialect, *this) {}

  void Write();

  void AppendSource(std::string& sql, std::uint32_t literal) const override;
  void AppendColumn(std::string& sql, NameId predicate, std::uint32_t position) const override {
    AppendIdentifier(sql, ColumnName(PredicateOf(predicate), position));
  }

 private:
  std::string_view Text(NameId id) const { return program_.Text(id); }
  ArgKind Kind(const Arg& arg) const { return KindOf(Text(arg.text)); }
  const Predicate& PredicateOf(NameId name) const { return *predicates_.Find(name); }
  // The name of the column at `position` of a table or view.
  std::string_view ColumnName(const Predicate& p, std::uint32_t position) const;
  void NameColumns(Predicate& p, bool recursive);
  std::unordered_map<NameId, Binding> FirstBindings(const Clause& clause) const;
  bool ReadsItself(const Clause& clause, NameId self) const;

  void WriteInserts();
  void WriteView(const Predicate& p);
  void WriteRecursiveView(const Predicate& p);
  // The SELECTs of `clauses` joined by UNION. With `stream`, every line
  // but the last goes to the output as soon as it is made.
  void AddUnion(const std::vector<std::uint32_t>& clauses, std::vector<std::string>& lines,
                bool stream = false);
  std::string ColumnList(const Predicate& p) const;
  std::vector<std::string> EmptyColumns(const Predicate& p,
                                        const std::vector<std::uint32_t>& recursive) const;

  const Program& program_;
  Dialect dialect_;
  TranslatorOutput& output_;
  Predicates predicates_;
  SelectWriter select_;
  NameId self_ = kEmptyName;
  SelfSource selfSource_ = SelfSource::kView;
  std::string widened_;
};

void ScriptWriter::AppendSource(std::string& sql, std::uint32_t literal) const {
  const NameId name = program_.literals[literal].head.text;
  if (name == self_ && selfSource_ == SelfSource::kLateral) {
    sql += "(SELECT prev.*)";
  } else if (name == self_ && selfSource_ == SelfSource::kWiden) {
    sql += widened_;
  } else {
    AppendIdentifier(sql, Text(name));
  }
}

bool ScriptWriter::ReadsItself(const Clause& clause, NameId self) const {
  if (clause.kind != ClauseKind::kRule) return false;
  bool reads = false;
  ForEachAtom(program_, clause, [&](const Literal& literal) {
    if (literal.head.text == self) reads = true;
  });
  return reads;
}

std::string_view ScriptWriter::ColumnName(const Predicate& p, std::uint32_t position) const {
  if (p.schema) {
    return Text(program_.ColumnsOf(program_.tables[static_cast<std::size_t>(p.table)])[position]);
  }
  return p.columns[position];
}

// Where each variable of a rule is first bound, in one pass over the body:
// a plain atom's place, a group item's place in its literal, or nowhere
// with a name (an aggregate's result).
std::unordered_map<NameId, Binding> ScriptWriter::FirstBindings(const Clause& clause) const {
  std::unordered_map<NameId, Binding> first;
  for (std::uint32_t i = clause.firstLiteral; i < program_.LiteralEnd(clause);) {
    const Literal& literal = program_.literals[i];
    if (literal.kind == LiteralKind::kAtom) {
      const auto args = program_.ArgsOf(literal);
      for (std::uint32_t j = 0; j < args.size(); ++j)
        first.emplace(args[j].text, Binding{&literal, j});
    } else if (literal.kind == LiteralKind::kSubtotal) {
      const Literal& inner = program_.literals[i + 1];
      std::unordered_map<NameId, std::uint32_t> inside;
      const auto innerArgs = program_.ArgsOf(inner);
      for (std::uint32_t j = 0; j < innerArgs.size(); ++j)
        inside.emplace(innerArgs[j].text, j);
      for (const SubtotalItem& item : program_.ItemsOf(literal)) {
        const auto args = program_.ArgsOf(item);
        if (!item.group) {
          first.emplace(args[1].text, Binding{});
          continue;
        }
        for (const Arg& arg : args) {
          const auto at = inside.find(arg.text);
          first.emplace(arg.text, at == inside.end() ? Binding{} : Binding{&inner, at->second});
        }
      }
    }
    i = literal.end;
  }
  return first;
}

// A view's columns are named after the columns that the first rule's head
// arguments are bound to, when such a name is a plain identifier, not c and
// digits, and no other argument of the head gets it (in any letter case);
// otherwise c1, c2, ... by position. A view without arguments has the one
// column `holds`.
void ScriptWriter::NameColumns(Predicate& p, bool recursive) {
  if (p.arity == 0) {
    p.columns = {"holds"};
    return;
  }
  std::vector<std::string> names(p.arity);
  const auto rule = std::find_if(p.clauses.begin(), p.clauses.end(), [&](std::uint32_t c) {
    return program_.clauses[c].kind == ClauseKind::kRule;
  });
  // A recursive rule binds the view's columns to the view itself.
  if (rule != p.clauses.end() && !(recursive && ReadsItself(program_.clauses[*rule], p.name))) {
    const Clause& clause = program_.clauses[*rule];
    const auto args = program_.HeadArgsOf(clause);
    const auto bindings = FirstBindings(clause);
    for (std::uint32_t i = 0; i < args.size(); ++i) {
      if (Kind(args[i]) != ArgKind::kVariable) continue;
      const auto found = bindings.find(args[i].text);
      if (found == bindings.end() || found->second.atom == nullptr) continue;
      const Binding& binding = found->second;
      const std::string_view name =
          ColumnName(PredicateOf(binding.atom->head.text), binding.position);
      const bool numbered =
          name.size() > 1 && (name[0] == 'c' || name[0] == 'C') &&
          std::all_of(name.begin() + 1, name.end(), [](char c) { return c >= '0' && c <= '9'; });
      if (IsPlainIdentifier(name) && !numbered) names[i] = name;
    }
  }
  auto lower = [](std::string s) {
    for (char& c : s) {
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return s;
  };
  std::unordered_map<std::string, int> seen;
  for (const std::string& name : names) {
    if (!name.empty()) ++seen[lower(name)];
  }
  p.columns.resize(p.arity);
  for (std::uint32_t i = 0; i < p.arity; ++i) {
    const bool unique = !names[i].empty() && seen[lower(names[i])] == 1;
    p.columns[i] = unique ? names[i] : "c" + std::to_string(i + 1);
  }
}

std::string ScriptWriter::ColumnList(const Predicate& p) const {
  std::string list = " (";
  for (std::size_t k = 0; k < p.columns.size(); ++k) {
    if (k) list += ", ";
    AppendIdentifier(list, p.columns[k]);
  }
  list += ")";
  return list;
}

// Values of no row, one per column of `p`: NULL on SQLite. On PostgreSQL a
// NULL of the type that the recursive rules give the column: a head
// constant, or a NULL read from the column that binds the head's variable
// (through the predicate's own columns as far as they are known).
std::vector<std::string> ScriptWriter::EmptyColumns(
    const Predicate& p, const std::vector<std::uint32_t>& recursive) const {
  std::vector<std::string> values(p.arity);
  if (dialect_ == Dialect::kPostgres) {
    // A column known through another of the predicate's own columns may
    // need one more pass; a pass that learns nothing ends it.
    for (bool learnt = true; learnt;) {
      learnt = false;
      for (const std::uint32_t c : recursive) {
        const Clause& clause = program_.clauses[c];
        const auto head = program_.HeadArgsOf(clause);
        for (std::uint32_t k = 0; k < head.size(); ++k) {
          if (!values[k].empty()) continue;
          if (Kind(head[k]) != ArgKind::kVariable) {
            AppendConstant(values[k], Text(head[k].text), Kind(head[k]));
            learnt = true;
            continue;
          }
          for (std::uint32_t i = clause.firstLiteral;
               i < program_.LiteralEnd(clause) && values[k].empty();) {
            const Literal& literal = program_.literals[i];
            i = literal.end;
            if (literal.kind != LiteralKind::kAtom) continue;
            const auto args = program_.ArgsOf(literal);
            for (std::uint32_t j = 0; j < args.size() && values[k].empty(); ++j) {
              if (args[j].text != head[k].text) continue;
              if (literal.head.text == p.name) {
                values[k] = values[j];
                continue;
              }
              values[k] = "(SELECT ";
              AppendColumn(values[k], literal.head.text, j);
              values[k] += " FROM ";
              AppendIdentifier(values[k], Text(literal.head.text));
              values[k] += " LIMIT 0)";
            }
          }
          learnt = learnt || !values[k].empty();
        }
      }
    }
  }
  for (std::string& value : values) {
    if (value.empty()) value = "NULL";
  }
  if (values.empty()) values.push_back("1");
  return values;
}

void ScriptWriter::AddUnion(const std::vector<std::uint32_t>& clauses,
                            std::vector<std::string>& lines, bool stream) {
  bool first = true;
  for (const std::uint32_t c : clauses) {
    if (!first) lines.push_back("UNION");
    first = false;
    select_.AddClause(program_.clauses[c], lines);
    if (!stream) continue;
    for (std::size_t k = 0; k + 1 < lines.size(); ++k)
      output_.AddLine(lines[k]);
    lines.erase(lines.begin(), lines.end() - 1);
  }
}

void ScriptWriter::WriteView(const Predicate& p) {
  std::vector<std::string> lines;
  std::string create = "CREATE VIEW ";
  AppendIdentifier(create, Text(p.name));
  create += ColumnList(p) + " AS";
  lines.push_back(std::move(create));
  AddUnion(p.clauses, lines, true);
  lines.back() += ';';
  for (const std::string& line : lines)
    output_.AddLine(line);
  output_.AddLine("");
}

// A predicate whose rules read it (once each) is a view over a recursive
// query of the same name: its other clauses first, then its recursive
// rules, joined by UNION, which keeps a cycle in the data from running for
// ever. PostgreSQL allows one recursive SELECT only: there the recursive
// rules read the query's row `prev` in one LATERAL subquery. PostgreSQL
// also types the query by its non-recursive part, so that part is widened
// by one more round of the recursive rules over it that keeps no row.
void ScriptWriter::WriteRecursiveView(const Predicate& p) {
  std::vector<std::uint32_t> base;
  std::vector<std::uint32_t> recursive;
  for (const std::uint32_t c : p.clauses)
    (ReadsItself(program_.clauses[c], p.name) ? recursive : base).push_back(c);
  std::string name;
  AppendIdentifier(name, Text(p.name));
  const std::string columns = ColumnList(p);
  std::vector<std::string> lines;
  lines.push_back("CREATE VIEW " + name + columns + " AS");
  lines.push_back("WITH RECURSIVE " + name + columns + " AS (");
  self_ = p.name;
  const std::size_t firstBaseLine = lines.size();
  if (base.empty()) {
    // Nothing starts the recursion: no row, but on PostgreSQL with the
    // types that the recursive rules give the columns.
    std::string none = "SELECT ";
    const std::vector<std::string> types = EmptyColumns(p, recursive);
    for (std::size_t k = 0; k < types.size(); ++k)
      none += (k ? ", " : "") + types[k];
    lines.push_back(none + " WHERE 1 = 0");
  } else {
    AddUnion(base, lines);
  }
  if (dialect_ == Dialect::kPostgres) {
    widened_ = "(SELECT * FROM (";
    for (std::size_t k = firstBaseLine; k < lines.size(); ++k)
      widened_ += (k == firstBaseLine ? "" : " ") + lines[k];
    widened_ += ") AS w" + columns + ")";
    selfSource_ = SelfSource::kWiden;
    lines.push_back("UNION");
    lines.push_back("(SELECT * FROM (");
    AddUnion(recursive, lines);
    lines.push_back(") AS w LIMIT 0)");
    selfSource_ = SelfSource::kLateral;
    lines.push_back("UNION");
    lines.push_back("SELECT l.* FROM " + name + " AS prev, LATERAL (");
    AddUnion(recursive, lines);
    lines.push_back(") AS l");
  } else {
    // SQLite takes the recursive SELECTs one after the other.
    lines.push_back("UNION");
    AddUnion(recursive, lines, true);
  }
  selfSource_ = SelfSource::kView;
  self_ = kEmptyName;
  lines.push_back(")");
  lines.push_back("SELECT * FROM " + name + ";");
  for (const std::string& line : lines)
    output_.AddLine(line);
  output_.AddLine("");
}

void ScriptWriter::WriteInserts() {
  bool any = false;
  for (const Clause& clause : program_.clauses) {
    const Predicate& p = PredicateOf(clause.head.text);
    if (!p.schema || clause.kind != ClauseKind::kFact) continue;
    std::string sql = "INSERT INTO ";
    AppendIdentifier(sql, Text(p.name));
    sql += " (";
    for (std::uint32_t k = 0; k < p.arity; ++k) {
      if (k) sql += ", ";
      AppendIdentifier(sql, ColumnName(p, k));
    }
    sql += ") VALUES (";
    const auto head = program_.HeadArgsOf(clause);
    for (std::size_t k = 0; k < head.size(); ++k) {
      if (k) sql += ", ";
      AppendConstant(sql, Text(head[k].text), Kind(head[k]));
    }
    sql += ");";
    output_.AddLine(sql);
    any = true;
  }
  if (any) output_.AddLine("");
}

void ScriptWriter::Write() {
  WriteInserts();
  const std::vector<Stratum> strata = predicates_.Strata(program_);
  for (const Stratum& stratum : strata)
    NameColumns(predicates_.all()[stratum.predicates.front()], stratum.recursive);
  for (const Stratum& stratum : strata) {
    const Predicate& p = predicates_.all()[stratum.predicates.front()];
    if (stratum.recursive) {
      WriteRecursiveView(p);
    } else {
      WriteView(p);
    }
  }
  std::vector<std::uint32_t> byFile;
  for (const Stratum& stratum : strata)
    byFile.push_back(stratum.predicates.front());
  std::sort(byFile.begin(), byFile.end(), [&](std::uint32_t a, std::uint32_t b) {
    return predicates_.all()[a].firstClause < predicates_.all()[b].firstClause;
  });
  for (const std::uint32_t p : byFile) {
    std::string sql = "SELECT * FROM ";
    AppendIdentifier(sql, Text(predicates_.all()[p].name));
    sql += ';';
    output_.AddLine(sql);
  }
}

}  // namespace

void WriteScript(const Program& program, Dialect dialect, TranslatorOutput& output) {
  ScriptWriter writer(program, dialect, output);
  writer.Write();
}

}  // namespace d2s
