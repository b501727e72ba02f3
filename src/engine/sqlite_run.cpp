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
#include "sql/sql_text.h"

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
    // One thread uses the connection: no locks.
    const int flags =
        SQLITE_OPEN_NOMUTEX |
        (file.empty() ? SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_MEMORY
                      : SQLITE_OPEN_READONLY);
    const int status =
        sqlite3_open_v2(file.empty() ? ":memory:" : file.c_str(), &db_, flags, nullptr);
    if (status != SQLITE_OK) {
      // A failed open still gives a handle, which holds the message; no
      // destructor runs after a throw from here.
      const std::string message = db_ != nullptr ? sqlite3_errmsg(db_) : "out of memory";
      sqlite3_close_v2(db_);
      db_ = nullptr;
      throw IoError(label_, message);
    }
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

// Where a predicate's rows are. The run keeps the rows of all its
// predicates of one width in one table, `pred` telling them apart, so that
// the number of tables (each of which SQLite's schema handles at a cost
// that grows with the others) does not grow with the program.
struct Relation {
  std::uint32_t width = 0;           // the shared table's columns; 0: a table of the file
  std::uint32_t store = 0;           // the key of its store in Run::stores_
  std::string source;                // what a FROM clause names to read it
  std::vector<std::string> columns;  // without quotes, UTF-8
  bool copied = false;               // a table of the file copied into TEMP
};

// Where the run keeps rows: one table of rows, and one of the rows that the
// last round of a recursive stratum added. A shared store holds the rows of
// many predicates of one width, told apart by a column pred (the new rows
// kept together by predicate and in order by a column seq); a predicate of
// a recursive stratum has a store of its own, as long as there are few.
struct Store {
  std::string rows;
  std::string news;  // none for the schema tables' shared stores
  std::uint32_t width = 0;
  bool shared = true;
  std::int64_t from = 0;  // the last round's rows of `rows` are the rowids
  std::int64_t to = 0;    // after `from` up to `to`
};

// How many predicates get a store of their own.
constexpr std::size_t kOwnStores = 64;

constexpr std::uint32_t kNoLiteral = ~std::uint32_t{0};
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
        relations_(predicates_.all().size()) {
    // Without statistics SQLite takes a shared table's rows of one
    // predicate for few, and may join two such in a cross product: every
    // rule reads its tables in an order of its own, each joined to one
    // before it where the rule allows.
    select_.SetFirst(SelectWriter::kFirstInBody);
  }

  void Execute();

  void AppendSource(std::string& sql, std::uint32_t literal) const override {
    const std::uint32_t p = IndexOf(program_.literals[literal].head.text);
    if (literal == deltaLiteral_) {
      sql += Source(p, true);
    } else {
      sql += relations_[p].source;
    }
  }
  // The columns of a file's table are named in UTF-8 already.
  void AppendColumn(std::string& sql, NameId predicate, std::uint32_t position) const override {
    sql += Quoted(RelationOf(predicate).columns[position]);
  }

 private:
  std::uint32_t IndexOf(NameId name) const {
    return static_cast<std::uint32_t>(predicates_.Find(name) - predicates_.all().data());
  }
  const Relation& RelationOf(NameId name) const { return relations_[IndexOf(name)]; }
  std::string UniqueName(const std::string& wanted);
  // The rows of predicate `p`, or the last round's (`news`), in its store.
  std::string Source(std::uint32_t p, bool news) const;
  // The shared store of one width, for schema tables (`base`) or for the
  // derived predicates: a recursive rule that reads no table it writes
  // inserts without SQLite setting its results aside first.
  std::uint32_t Shared(std::uint32_t width, bool base);
  // Gives predicate `p` its store: its own one when `own` and there are
  // still few such.
  void Place(std::uint32_t p, bool own);

  void Configure();
  void OpenSchemaTables();
  void CopyToTemp(std::uint32_t p);
  void InsertFacts(std::uint32_t p, const std::vector<std::uint32_t>& clauses);
  std::string InsertSql(std::uint32_t p, const std::string& select) const;
  void InsertClauses(std::uint32_t p, const std::vector<std::uint32_t>& clauses);
  // Appends the SELECT of a rule: the rows it derives, not DISTINCT (the
  // table's key keeps each row once).
  void AppendSelect(std::string& sql, const Clause& clause);
  void IndexJoins(const Clause& clause, std::uint32_t skip);
  void IndexOn(const Literal& literal, const std::unordered_set<NameId>& bound, bool once);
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
  std::vector<std::string> lines_;  // the lines of one SELECT
  std::vector<Relation> relations_;
  std::unordered_map<std::uint32_t, Store> stores_;
  std::size_t ownStores_ = 0;
  std::unordered_set<std::string> usedNames_;  // lower case
  std::unordered_set<std::string> indexes_;
  std::uint32_t deltaLiteral_ = kNoLiteral;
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

std::string Columns(std::uint32_t width) {
  std::string list;
  for (std::uint32_t c = 1; c <= width; ++c)
    list += (c > 1 ? ", c" : "c") + std::to_string(c);
  return list;
}

std::string Run::Source(std::uint32_t p, bool news) const {
  const Store& store = stores_.at(relations_[p].store);
  std::string sql =
      "(SELECT " + Columns(relations_[p].width) + " FROM " + (news ? store.news : store.rows);
  // A range that holds for every row makes SQLite take the last round's
  // rows for fewer than the others and read them first.
  if (store.shared) {
    sql += " WHERE pred = " + std::to_string(p);
    if (news) sql += " AND seq > 0";
  } else if (news) {
    sql += " WHERE rowid > 0";
  }
  return sql + ")";
}

std::uint32_t Run::Shared(std::uint32_t width, bool base) {
  const std::uint32_t key = width * 2 + (base ? 1 : 0);
  if (stores_.count(key) != 0) return key;
  Store& store = stores_[key];
  store.width = width;
  const std::string w = std::to_string(width);
  store.rows = Quoted(UniqueName((base ? "base" : "rows") + w));
  const std::string columns = Columns(width);
  db_.Exec("CREATE TEMP TABLE " + store.rows + " (pred INTEGER, " + columns + ")");
  db_.Exec("CREATE UNIQUE INDEX temp." + Quoted(UniqueName("rows" + w + "_key")) + " ON " +
           store.rows + " (pred, " + columns + ")");
  if (!base) {
    store.news = Quoted(UniqueName("new_rows" + w));
    db_.Exec("CREATE TEMP TABLE " + store.news + " (pred INTEGER, seq INTEGER, " + columns +
             ", PRIMARY KEY (pred, seq)) WITHOUT ROWID");
  }
  return key;
}

// A predicate of the run, or a schema table that the run makes. A
// predicate without arguments has one column that holds 1.
void Run::Place(std::uint32_t p, bool own) {
  Relation& relation = relations_[p];
  relation.width = std::max<std::uint32_t>(predicates_.all()[p].arity, 1);
  relation.columns.clear();
  for (std::uint32_t c = 1; c <= relation.width; ++c)
    relation.columns.push_back("c" + std::to_string(c));
  if (own && ownStores_ < kOwnStores) {
    ++ownStores_;
    relation.store = (1u << 31) + p;
    Store& store = stores_[relation.store];
    store.shared = false;
    store.width = relation.width;
    const std::string name = UniqueName(Utf8(program_.Text(predicates_.all()[p].name)));
    store.rows = Quoted(name);
    store.news = Quoted(UniqueName(name + "_new"));
    const std::string columns = Columns(relation.width);
    db_.Exec("CREATE TEMP TABLE " + store.rows + " (" + columns + ")");
    db_.Exec("CREATE UNIQUE INDEX temp." + Quoted(UniqueName(name + "_key")) + " ON " + store.rows +
             " (" + columns + ")");
    db_.Exec("CREATE TEMP TABLE " + store.news + " (" + columns + ")");
  } else {
    relation.store = Shared(relation.width, predicates_.all()[p].schema);
  }
  relation.source = Source(p, false);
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
  // Large pages make the keys of large tables shallower: the chain of
  // 2,000 nodes takes 18 % less time than with 4 KB pages, and less memory.
  db_.Exec("PRAGMA temp.page_size = 65536");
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

// In memory, and where the file lacks it, a schema table is rows of the
// run. From a file, a schema table is the file's table of that name, which
// must have the schema's number of columns.
void Run::OpenSchemaTables() {
  for (const Predicate& p : predicates_.all()) {
    if (p.schema) usedNames_.insert(Lower(Utf8(program_.Text(p.name))));
  }
  newRows_ = Quoted(UniqueName("new_rows"));
  std::unique_ptr<Statement> info;
  if (!options_.database.empty()) {
    info = std::make_unique<Statement>(db_, "SELECT name FROM pragma_table_info(?1, 'main')");
  }
  for (std::uint32_t i = 0; i < predicates_.all().size(); ++i) {
    const Predicate& p = predicates_.all()[i];
    if (!p.schema) continue;
    Relation& relation = relations_[i];
    if (info != nullptr) {
      info->Bind(1, Utf8(program_.Text(p.name)));
      while (info->Step())
        relation.columns.emplace_back(info->Text(0));
      info->Reset();
    }
    if (relation.columns.empty()) {
      Place(i, false);
      continue;
    }
    const std::string name = Quoted(Utf8(program_.Text(p.name)));
    if (relation.columns.size() != p.arity) {
      throw IoError(db_.label(), "the table " + name + " has " +
                                     std::to_string(relation.columns.size()) +
                                     " columns, the schema gives it " + std::to_string(p.arity));
    }
    relation.source = name;
    if (!mayHoldNull_) {
      std::string sql = "SELECT 1 FROM " + name + " WHERE ";
      for (std::size_t k = 0; k < relation.columns.size(); ++k)
        sql += (k ? " OR " : "") + Quoted(relation.columns[k]) + " IS NULL";
      Statement null(db_, sql + " LIMIT 1");
      mayHoldNull_ = null.Step();
    }
  }
}

// A table of the file becomes a copy of the run, with the same declared
// column types, which hides it: the run may add rows and indexes to that.
void Run::CopyToTemp(std::uint32_t p) {
  Relation& relation = relations_[p];
  if (relation.width != 0 || relation.copied) return;
  Statement types(db_, "SELECT name, type FROM pragma_table_info(?1, 'main')");
  types.Bind(1, Utf8(program_.Text(predicates_.all()[p].name)));
  std::string columns;
  while (types.Step()) {
    if (!columns.empty()) columns += ", ";
    columns += Quoted(types.Text(0));
    if (!types.Text(1).empty()) columns += " " + Quoted(types.Text(1));
  }
  db_.Exec("CREATE TEMP TABLE " + relation.source + " (" + columns + ")");
  db_.Exec("INSERT INTO temp." + relation.source + " SELECT * FROM main." + relation.source);
  relation.copied = true;
}

void Run::InsertFacts(std::uint32_t p, const std::vector<std::uint32_t>& clauses) {
  const Relation& relation = relations_[p];
  const Store* store = relation.width != 0 ? &stores_.at(relation.store) : nullptr;
  const std::string into = store != nullptr ? "INSERT OR IGNORE INTO " + store->rows + " VALUES "
                                            : "INSERT INTO " + relation.source + " VALUES ";
  const std::string pred = store != nullptr && store->shared ? std::to_string(p) + ", " : "";
  std::string sql;
  std::size_t count = 0;
  auto flush = [&] {
    if (count == 0) return;
    db_.Exec(sql);
    rows_ += db_.Changes();
    sql.clear();
    count = 0;
  };
  for (const std::uint32_t c : clauses) {
    const Clause& clause = program_.clauses[c];
    if (clause.kind != ClauseKind::kFact) continue;
    sql += count == 0 ? into : ", ";
    sql += '(';
    sql += pred;
    const auto args = program_.HeadArgsOf(clause);
    if (args.empty()) sql += '1';
    for (std::size_t k = 0; k < args.size(); ++k) {
      if (k) sql += ", ";
      AppendConstant(sql, program_.Text(args[k].text), KindOf(program_.Text(args[k].text)));
    }
    sql += ')';
    if (++count == kFactsPerStatement) flush();
  }
  flush();
}

// The rows of `select` that predicate `p` lacks. The unique index keeps
// every row out that is there already, except one with a NULL, which no
// index finds equal: where a NULL may come, from a STDEV of one value or a
// table of the file, such a row is looked for with IS.
std::string Run::InsertSql(std::uint32_t p, const std::string& select) const {
  const std::uint32_t width = relations_[p].width;
  const Store& store = stores_.at(relations_[p].store);
  const std::string pred = std::to_string(p);
  const std::string columns = Columns(width);
  std::string sql = "WITH " + newRows_ + " (" + columns + ") AS (" + select +
                    ") INSERT OR IGNORE INTO " + store.rows + " SELECT " +
                    (store.shared ? pred + ", " : "") + columns + " FROM " + newRows_ + " AS v";
  if (!mayHoldNull_) return sql;
  std::string same;
  sql += " WHERE (";
  for (std::uint32_t k = 1; k <= width; ++k) {
    const std::string column = "c" + std::to_string(k);
    sql += (k > 1 ? " AND v." : "v.") + column + " IS NOT NULL";
    same += " AND o." + column + " IS v." + column;
  }
  sql += ") OR NOT EXISTS (SELECT 1 FROM " + store.rows + " AS o WHERE " +
         (store.shared ? "o.pred = " + pred : "1") + same + ")";
  return sql;
}

// Facts at once; rules in UNIONs of a bounded number of SELECTs.
void Run::AppendSelect(std::string& sql, const Clause& clause) {
  lines_.clear();
  select_.AddClause(clause, lines_, false);
  for (const std::string& line : lines_)
    (sql += line) += '\n';
}

void Run::InsertClauses(std::uint32_t p, const std::vector<std::uint32_t>& clauses) {
  InsertFacts(p, clauses);
  std::string select;
  std::size_t count = 0;
  auto flush = [&] {
    if (count == 0) return;
    Statement insert(db_, InsertSql(p, select));
    insert.Step();
    rows_ += db_.Changes();
    select.clear();
    count = 0;
    Progress(false);
  };
  for (const std::uint32_t c : clauses) {
    const Clause& clause = program_.clauses[c];
    if (clause.kind != ClauseKind::kRule) continue;
    IndexJoins(clause, kNoLiteral);
    if (count != 0) select += "\nUNION ";
    AppendSelect(select, clause);
    if (++count == kSelectsPerStatement) flush();
  }
  flush();
}

// Indexes the tables that a rule reads on the columns by which it joins
// them: a constant, or a variable found elsewhere in the rule. The literal
// `skip` reads the last round's rows only (kNoLiteral: the rule runs once,
// and the file's tables are left to SQLite). A table of the file is copied
// first: the file is not written. (An index that SQLite would make for one
// statement is made once here; and a shared table's key on pred would keep
// SQLite from making one.)
void Run::IndexJoins(const Clause& clause, std::uint32_t skip) {
  // The tables in the order the rule reads them, then the negated atoms,
  // each joined on what is bound before it.
  std::vector<std::uint32_t> order =
      ReadingOrder(program_, clause, skip == kNoLiteral ? SelectWriter::kFirstInBody : skip);
  for (std::uint32_t i = clause.firstLiteral; i < program_.LiteralEnd(clause);) {
    if (program_.literals[i].kind == LiteralKind::kNegatedAtom) order.push_back(i);
    i = program_.literals[i].end;
  }
  std::unordered_set<NameId> bound;
  for (const std::uint32_t at : order) {
    const Literal& literal = program_.literals[at];
    if (literal.kind == LiteralKind::kSubtotal) {
      for (const SubtotalItem& item : program_.ItemsOf(literal)) {
        const auto args = program_.ArgsOf(item);
        if (item.group) {
          for (const Arg& arg : args)
            bound.insert(arg.text);
        } else {
          bound.insert(args[1].text);
        }
      }
      continue;
    }
    if (at == skip) {
      for (const Arg& arg : program_.ArgsOf(literal))
        bound.insert(arg.text);
      continue;
    }
    IndexOn(literal, bound, skip == kNoLiteral);
    if (literal.kind == LiteralKind::kAtom) {
      for (const Arg& arg : program_.ArgsOf(literal))
        bound.insert(arg.text);
    }
  }
}

// An index of the table that `literal` reads on the columns that hold a
// constant or a variable of `bound`, unless the table's key serves.
void Run::IndexOn(const Literal& literal, const std::unordered_set<NameId>& bound, bool once) {
  const std::uint32_t p = IndexOf(literal.head.text);
  const Relation& relation = relations_[p];
  const Store* store = relation.width != 0 ? &stores_.at(relation.store) : nullptr;
  // Once, SQLite's own index of a file's table serves as well as a copy.
  if (store == nullptr && once) return;
  std::string columns = store != nullptr && store->shared ? "pred" : "";
  std::uint32_t joined = 0;
  bool prefix = true;  // the joined columns are the first ones
  std::string others;
  const auto args = program_.ArgsOf(literal);
  for (std::uint32_t j = 0; j < args.size(); ++j) {
    const ArgKind kind = KindOf(program_.Text(args[j].text));
    const std::string column = Quoted(relation.columns[j]);
    if (kind == ArgKind::kAnonymous ||
        (kind == ArgKind::kVariable && bound.count(args[j].text) == 0)) {
      others += ", " + column;
      continue;
    }
    if (j != joined++) prefix = false;
    if (!columns.empty()) columns += ", ";
    columns += column;
  }
  // The unique key of a store is (pred and) its columns in order.
  if (joined == 0 || (store != nullptr && prefix)) return;
  // The other columns too: SQLite prefers an index that holds every
  // column it reads to one that is narrower but needs the row.
  columns += others;
  const std::string& table = store != nullptr ? store->rows : relation.source;
  if (!indexes_.insert(table + "(" + columns + ")").second) return;
  CopyToTemp(p);
  db_.Exec("CREATE INDEX temp." + Quoted(UniqueName("join_index")) + " ON " + table + " (" +
           columns + ")");
}

// Semi-naive evaluation: the clauses that read no predicate of the stratum
// give the first rows; then each round runs every recursive rule once per
// recursive atom, that atom reading only the rows of the last round and the
// others everything, until a round adds no row. The last round's rows are
// copied apart: a rule that reads only those and lower strata then inserts
// without SQLite first setting its results aside, as it must for an INSERT
// that reads the table it writes.
void Run::ComputeRecursive(const Stratum& stratum) {
  std::unordered_set<NameId> members;
  std::vector<std::uint32_t> stores;
  for (const std::uint32_t p : stratum.predicates) {
    members.insert(predicates_.all()[p].name);
    Place(p, true);
    stores.push_back(relations_[p].store);
  }
  std::sort(stores.begin(), stores.end());
  stores.erase(std::unique(stores.begin(), stores.end()), stores.end());
  // Rows are never deleted, so the rows of a round are a range of rowids:
  // after the end that the round before found, up to the end now.
  struct Round {
    Store* store;
    Statement last;
    Statement clear;
    Statement copy;
    void Next() {
      last.Step();
      store->from = store->to;
      store->to = sqlite3_column_int64(last.handle(), 0);
      last.Reset();
    }
  };
  std::vector<Round> rounds;
  for (const std::uint32_t key : stores) {
    Store& store = stores_.at(key);
    rounds.push_back(
        {&store, Statement(db_, "SELECT coalesce(max(rowid), 0) FROM " + store.rows),
         Statement(db_, "DELETE FROM " + store.news),
         Statement(db_, "INSERT INTO " + store.news + " SELECT " +
                            (store.shared ? "pred, rowid, " : "") + Columns(store.width) +
                            " FROM " + store.rows + " WHERE rowid > ?1 AND rowid <= ?2")});
    rounds.back().Next();  // the rows of other strata are no new rows
  }

  std::vector<Statement> variants;
  for (const std::uint32_t p : stratum.predicates) {
    std::vector<std::uint32_t> base;
    for (const std::uint32_t c : predicates_.all()[p].clauses) {
      const Clause& clause = program_.clauses[c];
      std::vector<std::uint32_t> recursive;
      for (std::uint32_t i = clause.firstLiteral; i < program_.LiteralEnd(clause);) {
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
        deltaLiteral_ = atom;
        select_.SetFirst(atom);
        std::string select;
        AppendSelect(select, clause);
        IndexJoins(clause, atom);
        variants.emplace_back(db_, InsertSql(p, select));
      }
      deltaLiteral_ = kNoLiteral;
      select_.SetFirst(SelectWriter::kFirstInBody);
    }
    InsertClauses(p, base);
  }

  for (bool grew = true; grew;) {
    grew = false;
    for (Round& round : rounds) {
      round.Next();
      round.clear.Step();
      round.clear.Reset();
      if (round.store->to == round.store->from) continue;
      grew = true;
      round.copy.Bind(1, round.store->from);
      round.copy.Bind(2, round.store->to);
      round.copy.Step();
      round.copy.Reset();
    }
    if (!grew) break;
    for (Statement& variant : variants) {
      variant.Step();
      rows_ += db_.Changes();
      variant.Reset();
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
    Statement any(db_, "SELECT 1 FROM " + relation.source + " AS r LIMIT 1");
    if (any.Step()) output_.AddLine(name + ".");
    return;
  }
  std::string sql = "SELECT * FROM " + relation.source + " AS r ORDER BY ";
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
  mayHoldNull_ = std::any_of(
      program_.items.begin(), program_.items.end(),
      [](const SubtotalItem& item) { return !item.group && item.aggregate == Aggregate::kStdev; });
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
      Place(p, false);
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
