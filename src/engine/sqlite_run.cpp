// A run of a program on SQLite: the schema's tables with the facts added,
// one table per derived predicate filled stratum by stratum, and the rows
// printed as facts.

#include "engine/sqlite_run.h"

#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "engine/answer_text.h"
#include "model/io_error.h"
#include "model/windows1250.h"
#include "sqlgen/dialect/analysis.h"
#include "sqlgen/dialect/select_writer.h"
#include "sqlgen/dialect/sql_text.h"

namespace d2s {

namespace {

std::string Utf8(std::string_view windows1250) {
  std::string out;
  AppendUtf8FromWindows1250(out, windows1250);
  return out;
}

// A name as an SQL identifier: always in double quotes.
std::string Quoted(std::string_view name) {
  std::string sql = "\"";
  for (const char c : name) {
    sql += c;
    if (c == '"') sql += '"';
  }
  sql += '"';
  return sql;
}

std::string Lower(std::string_view name) {
  std::string lower(name);
  for (char& c : lower) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return lower;
}

class Statement;

// One connection; every failure is an IoError that names the database.
class Database {
 public:
  explicit Database(const std::string& file)
      : label_(file.empty() ? std::string("in-memory database") : file) {
    const int flags = file.empty() ? SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_MEMORY
                                   : SQLITE_OPEN_READONLY;
    const int status =
        sqlite3_open_v2(file.empty() ? ":memory:" : file.c_str(), &db_, flags, nullptr);
    if (status != SQLITE_OK) Fail();
  }
  ~Database() { sqlite3_close_v2(db_); }
  Database(const Database&) = delete;
  Database& operator=(const Database&) = delete;

  [[noreturn]] void Fail() const {
    throw IoError(label_, db_ != nullptr ? sqlite3_errmsg(db_) : "out of memory");
  }
  void Exec(const std::string& sql) {
    if (sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK) Fail();
  }
  std::int64_t Changes() const { return sqlite3_changes64(db_); }
  sqlite3* handle() const { return db_; }
  const std::string& label() const { return label_; }

 private:
  std::string label_;
  sqlite3* db_ = nullptr;
};

class Statement {
 public:
  Statement(Database& db, const std::string& sql) : db_(&db) {
    if (sqlite3_prepare_v3(db.handle(), sql.c_str(), static_cast<int>(sql.size() + 1),
                           SQLITE_PREPARE_PERSISTENT, &statement_, nullptr) != SQLITE_OK) {
      db.Fail();
    }
  }
  ~Statement() { sqlite3_finalize(statement_); }
  Statement(Statement&& other) noexcept
      : db_(other.db_), statement_(std::exchange(other.statement_, nullptr)) {}
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;
  Statement& operator=(Statement&&) = delete;

  // True while there is a row to read.
  bool Step() {
    const int status = sqlite3_step(statement_);
    if (status == SQLITE_ROW) return true;
    if (status != SQLITE_DONE) db_->Fail();
    return false;
  }
  void Reset() { sqlite3_reset(statement_); }
  void Bind(int index, std::int64_t value) { sqlite3_bind_int64(statement_, index, value); }
  void Bind(int index, const std::string& text) {
    sqlite3_bind_text(statement_, index, text.data(), static_cast<int>(text.size()),
                      SQLITE_TRANSIENT);
  }
  sqlite3_stmt* handle() const { return statement_; }
  std::string_view Text(int column) const {
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement_, column));
    return {text != nullptr ? text : "",
            static_cast<std::size_t>(sqlite3_column_bytes(statement_, column))};
  }

 private:
  Database* db_;
  sqlite3_stmt* statement_ = nullptr;
};

// Where a predicate's rows are, and what the run may do with them.
struct Relation {
  std::string name;                  // an SQL identifier
  std::vector<std::string> columns;  // without quotes, UTF-8
  bool ours = false;                 // a table of the run: it may be indexed
  bool keyed = false;                // a unique index on all columns, in order
};

constexpr std::size_t kFactsPerStatement = 500;
constexpr std::size_t kSelectsPerStatement = 100;

class Run : public Relations {
 public:
  Run(const Program& program, const RunOptions& options, TranslatorOutput& output)
      : program_(program),
        options_(options),
        output_(output),
        predicates_(program),
        db_(options.database),
        select_(program, Dialect::kSqlite, *this),
        relations_(predicates_.all().size()) {}

  void Execute();

  void AppendSource(std::string& sql, std::uint32_t literal) const override {
    if (literal == deltaLiteral_) {
      sql += deltaSource_;
      return;
    }
    sql += RelationOf(program_.literals[literal].head.text).name;
  }
  std::string_view Column(NameId predicate, std::uint32_t position) const override {
    return RelationOf(predicate).columns[position];
  }

 private:
  std::uint32_t IndexOf(NameId name) const {
    return static_cast<std::uint32_t>(predicates_.Find(name) - predicates_.all().data());
  }
  const Relation& RelationOf(NameId name) const { return relations_[IndexOf(name)]; }
  std::string UniqueName(const std::string& wanted);
  std::string ColumnList(const Relation& relation) const;

  void Configure();
  void OpenSchemaTables();
  void CopyToTemp(std::uint32_t p);
  void InsertFacts(std::uint32_t p, const std::vector<std::uint32_t>& clauses);
  void CreateDerivedTable(std::uint32_t p);
  std::string InsertSql(const Relation& into, const std::string& select) const;
  void InsertClauses(std::uint32_t p, const std::vector<std::uint32_t>& clauses);
  void IndexJoins(const Clause& clause, std::uint32_t skip);
  void ComputeRecursive(const Stratum& stratum);
  std::vector<bool> Needed(const std::vector<Stratum>& strata) const;
  bool Queried(const Predicate& p) const;
  void Print(const Predicate& p);
  void Progress(bool now);

  const Program& program_;
  const RunOptions& options_;
  TranslatorOutput& output_;
  Predicates predicates_;
  Database db_;
  SelectWriter select_;
  std::vector<Relation> relations_;
  std::unordered_set<std::string> usedNames_;  // lower case
  std::unordered_set<std::string> indexes_;
  std::uint32_t deltaLiteral_ = ~std::uint32_t{0};
  std::string deltaSource_;
  std::string newRows_;  // the name of the rows that an INSERT adds
  bool mayHoldNull_ = false;
  std::int64_t rows_ = 0;
  std::size_t stratum_ = 0;
  std::size_t strata_ = 0;
  std::chrono::steady_clock::time_point lastProgress_ = std::chrono::steady_clock::now();
};

std::string Run::UniqueName(const std::string& wanted) {
  std::string name = wanted;
  for (int n = 2; !usedNames_.insert(Lower(name)).second; ++n)
    name = wanted + "_" + std::to_string(n);
  return name;
}

std::string Run::ColumnList(const Relation& relation) const {
  std::string list;
  for (const std::string& column : relation.columns) {
    if (!list.empty()) list += ", ";
    list += Quoted(column);
  }
  return list;
}

void Run::Progress(bool now) {
  if (!options_.progress) return;
  const auto time = std::chrono::steady_clock::now();
  if (!now && time - lastProgress_ < std::chrono::milliseconds(250)) return;
  lastProgress_ = time;
  options_.progress(stratum_, strata_, rows_);
}

void Run::Configure() {
  db_.Exec("PRAGMA temp_store = MEMORY");
  db_.Exec("PRAGMA temp.journal_mode = OFF");
  if (options_.database.empty()) db_.Exec("PRAGMA main.journal_mode = OFF");
  // Reading the schema tells a file that is no database.
  db_.Exec("SELECT count(*) FROM main.sqlite_schema");
  if (options_.progress) {
    sqlite3_progress_handler(
        db_.handle(), 1 << 20,
        [](void* run) {
          static_cast<Run*>(run)->Progress(false);
          return 0;
        },
        this);
  }
}

// In memory, each schema table is a new table of the run. From a file, a
// schema table is the file's table of that name, which must have the
// schema's number of columns; a table that the file lacks is a new empty
// one.
void Run::OpenSchemaTables() {
  const bool memory = options_.database.empty();
  for (const Predicate& p : predicates_.all()) {
    if (p.schema) usedNames_.insert(Lower(Utf8(program_.Text(p.name))));
  }
  newRows_ = Quoted(UniqueName("new_rows"));
  std::unique_ptr<Statement> info;
  if (!memory)
    info = std::make_unique<Statement>(db_, "SELECT name FROM pragma_table_info(?1, 'main')");
  for (std::uint32_t i = 0; i < predicates_.all().size(); ++i) {
    const Predicate& p = predicates_.all()[i];
    if (!p.schema) continue;
    Relation& relation = relations_[i];
    const std::string name = Utf8(program_.Text(p.name));
    if (!memory) {
      info->Bind(1, name);
      while (info->Step())
        relation.columns.emplace_back(info->Text(0));
      info->Reset();
    }
    if (!relation.columns.empty()) {
      if (relation.columns.size() != p.arity) {
        throw IoError(db_.label(), "the table " + Quoted(name) + " has " +
                                       std::to_string(relation.columns.size()) +
                                       " columns, the schema gives it " + std::to_string(p.arity));
      }
      relation.name = Quoted(name);
      if (!mayHoldNull_) {
        std::string sql = "SELECT 1 FROM " + relation.name + " WHERE ";
        for (std::size_t k = 0; k < relation.columns.size(); ++k)
          sql += (k ? " OR " : "") + Quoted(relation.columns[k]) + " IS NULL";
        Statement null(db_, sql + " LIMIT 1");
        mayHoldNull_ = null.Step();
      }
      continue;
    }
    relation.name = Quoted(memory ? UniqueName(name) : name);
    for (std::uint32_t c = 1; c <= std::max<std::uint32_t>(p.arity, 1); ++c)
      relation.columns.push_back(p.arity == 0 ? "holds" : "c" + std::to_string(c));
    relation.ours = true;
    db_.Exec("CREATE TEMP TABLE " + relation.name + " (" + ColumnList(relation) + ")");
  }
}

// A table of the file becomes a copy of the run, with the same declared
// column types, which hides it: the run may add rows and indexes to that.
void Run::CopyToTemp(std::uint32_t p) {
  Relation& relation = relations_[p];
  if (relation.ours) return;
  Statement types(db_, "SELECT name, type FROM pragma_table_info(?1, 'main')");
  const std::string name = Utf8(program_.Text(predicates_.all()[p].name));
  types.Bind(1, name);
  std::string columns;
  while (types.Step()) {
    if (!columns.empty()) columns += ", ";
    columns += Quoted(types.Text(0));
    if (!types.Text(1).empty()) columns += " " + Quoted(types.Text(1));
  }
  db_.Exec("CREATE TEMP TABLE " + relation.name + " (" + columns + ")");
  db_.Exec("INSERT INTO temp." + relation.name + " SELECT * FROM main." + relation.name);
  relation.ours = true;
}

void Run::InsertFacts(std::uint32_t p, const std::vector<std::uint32_t>& clauses) {
  const Relation& relation = relations_[p];
  std::string sql;
  std::size_t count = 0;
  auto flush = [&] {
    if (count == 0) return;
    db_.Exec(sql);
    rows_ += db_.Changes();
    count = 0;
  };
  for (const std::uint32_t c : clauses) {
    const Clause& clause = program_.clauses[c];
    if (clause.kind != ClauseKind::kFact) continue;
    sql += count == 0 ? (relation.keyed ? "INSERT OR IGNORE INTO " : "INSERT INTO ") +
                            relation.name + " VALUES "
                      : ", ";
    sql += '(';
    const auto args = program_.HeadArgsOf(clause);
    if (args.empty()) sql += '1';
    for (std::size_t k = 0; k < args.size(); ++k) {
      if (k) sql += ", ";
      AppendConstant(sql, program_.Text(args[k].text), KindOf(program_.Text(args[k].text)));
    }
    sql += ')';
    if (++count == kFactsPerStatement) {
      flush();
      sql.clear();
    }
  }
  flush();
}

void Run::CreateDerivedTable(std::uint32_t p) {
  Relation& relation = relations_[p];
  const Predicate& predicate = predicates_.all()[p];
  const std::string name = UniqueName(Utf8(program_.Text(predicate.name)));
  relation.name = Quoted(name);
  for (std::uint32_t c = 1; c <= std::max<std::uint32_t>(predicate.arity, 1); ++c)
    relation.columns.push_back(predicate.arity == 0 ? "holds" : "c" + std::to_string(c));
  relation.ours = true;
  relation.keyed = true;
  const std::string columns = ColumnList(relation);
  db_.Exec("CREATE TEMP TABLE " + relation.name + " (" + columns + ")");
  db_.Exec("CREATE UNIQUE INDEX temp." + Quoted(UniqueName(name + "_key")) + " ON " +
           relation.name + " (" + columns + ")");
}

// The rows of `select` that the table lacks. The unique index keeps every
// row out that is there already, except one with a NULL, which no index
// finds equal: where a NULL may come, from a STDEV of one value or a table
// of the file, such a row is looked for with IS.
std::string Run::InsertSql(const Relation& into, const std::string& select) const {
  if (!mayHoldNull_) return "INSERT OR IGNORE INTO " + into.name + " " + select;
  const std::string columns = ColumnList(into);
  std::string sql = "WITH " + newRows_ + " (" + columns + ") AS (" + select +
                    ") INSERT OR IGNORE INTO " + into.name + " SELECT * FROM " + newRows_ +
                    " AS v WHERE (";
  std::string same;
  for (std::size_t k = 0; k < into.columns.size(); ++k) {
    const std::string column = Quoted(into.columns[k]);
    sql += (k ? " AND v." : "v.") + column + " IS NOT NULL";
    same += (k ? " AND o." : "o.") + column + " IS v." + column;
  }
  sql += ") OR NOT EXISTS (SELECT 1 FROM " + into.name + " AS o WHERE " + same + ")";
  return sql;
}

// Facts at once; rules in UNIONs of a bounded number of SELECTs.
void Run::InsertClauses(std::uint32_t p, const std::vector<std::uint32_t>& clauses) {
  InsertFacts(p, clauses);
  std::vector<std::string> lines;
  std::string select;
  std::size_t count = 0;
  auto flush = [&] {
    if (count == 0) return;
    Statement insert(db_, InsertSql(relations_[p], select));
    insert.Step();
    rows_ += db_.Changes();
    select.clear();
    count = 0;
    Progress(false);
  };
  for (const std::uint32_t c : clauses) {
    const Clause& clause = program_.clauses[c];
    if (clause.kind != ClauseKind::kRule) continue;
    lines.clear();
    select_.AddClause(clause, lines, false);
    if (count != 0) select += "\nUNION ";
    for (const std::string& line : lines)
      (select += line) += '\n';
    if (++count == kSelectsPerStatement) flush();
  }
  flush();
}

// Indexes the run's tables that a recursive rule reads on the columns by
// which it joins them: a constant, or a variable found elsewhere in the
// rule. The literal `skip` is read by its new rows only.
void Run::IndexJoins(const Clause& clause, std::uint32_t skip) {
  std::unordered_map<NameId, std::uint32_t> literalsOf;
  std::unordered_map<NameId, std::uint32_t> lastLiteral;
  auto count = [&](NameId variable, std::uint32_t literal) {
    auto [at, fresh] = lastLiteral.emplace(variable, literal);
    if (fresh || at->second != literal) {
      at->second = literal;
      ++literalsOf[variable];
    }
  };
  for (std::uint32_t i = clause.firstLiteral; i < clause.literalEnd; ++i) {
    const Literal& literal = program_.literals[i];
    if (literal.kind == LiteralKind::kSubtotal) {
      for (const SubtotalItem& item : program_.ItemsOf(literal))
        for (const Arg& arg : program_.ArgsOf(item))
          count(arg.text, i);
    } else {
      for (const Arg& arg : program_.ArgsOf(literal))
        count(arg.text, i);
    }
  }
  for (std::uint32_t i = clause.firstLiteral; i < clause.literalEnd;) {
    const Literal& literal = program_.literals[i];
    const std::uint32_t at = i;
    i = literal.end;
    if (at == skip ||
        (literal.kind != LiteralKind::kAtom && literal.kind != LiteralKind::kNegatedAtom)) {
      continue;
    }
    std::string columns;
    std::uint32_t prefix = 0;  // how many leading columns are joined
    bool onlyPrefix = true;
    const auto args = program_.ArgsOf(literal);
    for (std::uint32_t j = 0; j < args.size(); ++j) {
      const ArgKind kind = KindOf(program_.Text(args[j].text));
      const bool joined = kind != ArgKind::kAnonymous &&
                          (kind != ArgKind::kVariable || literalsOf[args[j].text] > 1);
      if (!joined) continue;
      if (j != prefix) onlyPrefix = false;
      ++prefix;
      const std::uint32_t p = IndexOf(literal.head.text);
      if (!columns.empty()) columns += ", ";
      columns += Quoted(relations_[p].columns[j]);
    }
    if (columns.empty()) continue;
    const std::uint32_t p = IndexOf(literal.head.text);
    if (onlyPrefix && relations_[p].keyed) continue;
    if (!indexes_.insert(relations_[p].name + "(" + columns + ")").second) continue;
    CopyToTemp(p);
    db_.Exec("CREATE INDEX temp." + Quoted(UniqueName("join_index")) + " ON " + relations_[p].name +
             " (" + columns + ")");
  }
}

// Semi-naive evaluation: the clauses that read no predicate of the stratum
// give the first rows; then each round runs every recursive rule once per
// recursive atom, that atom reading only the rows of the last round and the
// others everything, until a round adds no row.
void Run::ComputeRecursive(const Stratum& stratum) {
  // The rows of the last round of each predicate are copied into a table
  // of their own: a rule that reads only those and lower strata then
  // inserts without SQLite first setting its results aside, as it must for
  // an INSERT that reads its own table.
  std::unordered_set<NameId> members;
  std::unordered_map<std::uint32_t, std::string> news;
  for (const std::uint32_t p : stratum.predicates) {
    members.insert(predicates_.all()[p].name);
    CreateDerivedTable(p);
    const std::string name =
        Quoted(UniqueName(Utf8(program_.Text(predicates_.all()[p].name)) + "_new"));
    db_.Exec("CREATE TEMP TABLE " + name + " (" + ColumnList(relations_[p]) + ")");
    news.emplace(p, name);
  }
  struct Variant {
    Statement insert;
    std::uint32_t reads;  // the predicate whose new rows it reads
  };
  std::vector<Variant> variants;
  for (const std::uint32_t p : stratum.predicates) {
    std::vector<std::uint32_t> base;
    for (const std::uint32_t c : predicates_.all()[p].clauses) {
      const Clause& clause = program_.clauses[c];
      std::vector<std::uint32_t> recursive;
      for (std::uint32_t i = clause.firstLiteral; i < clause.literalEnd;) {
        const Literal& literal = program_.literals[i];
        if (literal.kind == LiteralKind::kAtom && members.count(literal.head.text) != 0)
          recursive.push_back(i);
        i = literal.end;
      }
      if (recursive.empty() || clause.kind != ClauseKind::kRule) {
        base.push_back(c);
        continue;
      }
      for (const std::uint32_t atom : recursive) {
        const std::uint32_t q = IndexOf(program_.literals[atom].head.text);
        deltaLiteral_ = atom;
        deltaSource_ = news.at(q);
        std::vector<std::string> lines;
        select_.AddClause(clause, lines, false);
        std::string select;
        for (const std::string& line : lines)
          (select += line) += '\n';
        IndexJoins(clause, atom);
        variants.push_back({Statement(db_, InsertSql(relations_[p], select)), q});
      }
      deltaLiteral_ = ~std::uint32_t{0};
    }
    InsertClauses(p, base);
  }

  // Rows are never deleted, so the rows of a round are a range of rowids.
  struct Round {
    Statement last;
    Statement clear;
    Statement copy;
    std::int64_t from = 0;
    std::int64_t to = 0;
  };
  std::unordered_map<std::uint32_t, Round> rounds;
  for (const std::uint32_t p : stratum.predicates) {
    const std::string& name = relations_[p].name;
    rounds.emplace(p, Round{Statement(db_, "SELECT coalesce(max(rowid), 0) FROM " + name),
                            Statement(db_, "DELETE FROM " + news.at(p)),
                            Statement(db_, "INSERT INTO " + news.at(p) + " SELECT * FROM " + name +
                                               " WHERE rowid > ?1 AND rowid <= ?2")});
  }
  for (bool grew = true; grew;) {
    grew = false;
    for (const std::uint32_t p : stratum.predicates) {
      Round& round = rounds.at(p);
      round.last.Step();
      round.from = round.to;
      round.to = sqlite3_column_int64(round.last.handle(), 0);
      round.last.Reset();
      round.clear.Step();
      round.clear.Reset();
      if (round.to == round.from) continue;
      grew = true;
      round.copy.Bind(1, round.from);
      round.copy.Bind(2, round.to);
      round.copy.Step();
      round.copy.Reset();
    }
    if (!grew) break;
    for (Variant& variant : variants) {
      const Round& round = rounds.at(variant.reads);
      if (round.to == round.from) continue;
      variant.insert.Step();
      rows_ += db_.Changes();
      variant.insert.Reset();
      Progress(false);
    }
  }
}

std::vector<bool> Run::Needed(const std::vector<Stratum>& strata) const {
  std::vector<bool> needed(predicates_.all().size(), options_.queries.empty());
  if (options_.queries.empty()) return needed;
  for (std::uint32_t i = 0; i < needed.size(); ++i)
    needed[i] = Queried(predicates_.all()[i]);
  for (auto s = strata.rbegin(); s != strata.rend(); ++s) {
    bool any = false;
    for (const std::uint32_t p : s->predicates)
      any = any || needed[p];
    if (!any) continue;
    for (const std::uint32_t p : s->predicates) {
      needed[p] = true;
      for (const std::uint32_t c : predicates_.all()[p].clauses) {
        ForEachAtom(program_, program_.clauses[c],
                    [&](const Literal& literal) { needed[IndexOf(literal.head.text)] = true; });
      }
    }
  }
  return needed;
}

bool QueryNames(const std::vector<std::string>& queries, std::string_view name) {
  if (queries.empty()) return true;
  const std::string utf8 = Utf8(name);
  return std::any_of(queries.begin(), queries.end(),
                     [&](const std::string& q) { return q == name || q == utf8; });
}

bool Run::Queried(const Predicate& p) const {
  return QueryNames(options_.queries, program_.Text(p.name));
}

void Run::Print(const Predicate& p) {
  const Relation& relation = RelationOf(p.name);
  const std::string name = Utf8(program_.Text(p.name));
  if (p.arity == 0) {
    Statement any(db_, "SELECT 1 FROM " + relation.name + " LIMIT 1");
    if (any.Step()) output_.AddLine(name + ".");
    return;
  }
  std::string sql = "SELECT * FROM " + relation.name + " ORDER BY ";
  for (std::size_t k = 0; k < relation.columns.size(); ++k)
    sql += (k ? ", " : "") + Quoted(relation.columns[k]) + " COLLATE BINARY";
  Statement rows(db_, sql);
  std::string line;
  while (rows.Step()) {
    line = name;
    line += '(';
    for (int k = 0; k < static_cast<int>(p.arity); ++k) {
      if (k) line += ", ";
      switch (sqlite3_column_type(rows.handle(), k)) {
        case SQLITE_INTEGER:
          AppendInteger(line, sqlite3_column_int64(rows.handle(), k));
          break;
        case SQLITE_FLOAT:
          AppendNumber(line, sqlite3_column_double(rows.handle(), k));
          break;
        case SQLITE_NULL:
          line += "NULL";
          break;
        case SQLITE_BLOB: {
          static constexpr char kHex[] = "0123456789abcdef";
          const auto* bytes =
              static_cast<const unsigned char*>(sqlite3_column_blob(rows.handle(), k));
          std::string hex = "x'";
          for (int b = 0; b < sqlite3_column_bytes(rows.handle(), k); ++b) {
            hex += kHex[bytes[b] >> 4];
            hex += kHex[bytes[b] & 15];
          }
          AppendSymbol(line, hex + "'");
          break;
        }
        default:
          AppendSymbol(line, rows.Text(k));
          break;
      }
    }
    line += ").";
    output_.AddLine(line);
  }
}

void Run::Execute() {
  mayHoldNull_ = std::any_of(program_.items.begin(), program_.items.end(),
                             [](const SubtotalItem& item) { return item.function == 5; });
  Configure();
  OpenSchemaTables();
  const std::vector<Stratum> strata = predicates_.Strata(program_);
  const std::vector<bool> needed = Needed(strata);

  // The facts of schema tables, table by table.
  std::vector<std::vector<std::uint32_t>> facts(predicates_.all().size());
  for (std::uint32_t c = 0; c < program_.clauses.size(); ++c) {
    const std::uint32_t p = IndexOf(program_.clauses[c].head.text);
    if (predicates_.all()[p].schema) facts[p].push_back(c);
  }
  for (std::uint32_t p = 0; p < facts.size(); ++p) {
    if (facts[p].empty()) continue;
    CopyToTemp(p);
    InsertFacts(p, facts[p]);
  }

  strata_ = strata.size();
  for (const Stratum& stratum : strata) {
    ++stratum_;
    if (!needed[stratum.predicates.front()]) continue;
    Progress(false);
    if (stratum.recursive) {
      ComputeRecursive(stratum);
    } else {
      const std::uint32_t p = stratum.predicates.front();
      CreateDerivedTable(p);
      InsertClauses(p, predicates_.all()[p].clauses);
    }
  }
  Progress(true);

  if (!options_.queries.empty()) {
    for (const Predicate& p : predicates_.all()) {
      if (p.schema && Queried(p)) Print(p);
    }
  }
  for (const Stratum& stratum : strata) {
    for (const std::uint32_t p : stratum.predicates) {
      if (Queried(predicates_.all()[p])) Print(predicates_.all()[p]);
    }
  }
}

}  // namespace

void RunProgram(const Program& program, const RunOptions& options, TranslatorOutput& output) {
  Run run(program, options, output);
  run.Execute();
}

std::vector<std::string> UnknownQueries(const Program& program,
                                        const std::vector<std::string>& queries) {
  const Predicates predicates(program);
  std::vector<std::string> unknown;
  for (const std::string& query : queries) {
    const bool known =
        std::any_of(predicates.all().begin(), predicates.all().end(),
                    [&](const Predicate& p) { return QueryNames({query}, program.Text(p.name)); });
    if (!known) unknown.push_back(query);
  }
  return unknown;
}

}  // namespace d2s
