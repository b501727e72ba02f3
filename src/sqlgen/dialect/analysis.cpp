/*
 * Indexes the predicates of a program and puts the derived ones in dependency order. The
 * constructor gives each schema table and clause head one entry in `all_`, found through
 * `byName_`, and lists its clauses in file order. Strata then links each derived predicate to
 * those it reads, gathers mutually dependent ones into one part, and places a part after the parts
 * it reads. Indexes into `all_` are the graph's nodes throughout.
 */
#include "sqlgen/dialect/analysis.h"

#include <algorithm>
#include <functional>
#include <queue>

namespace d2s {

Predicates::Predicates(const Program& program) : byName_(program.names.size(), -1) {
  // The returned reference holds only until the next new name, which can move the entries of
  // `all_`.
  auto add = [&](NameId name) -> Predicate& {
    if (byName_[name] < 0) {
      byName_[name] = static_cast<std::int32_t>(all_.size());
      all_.emplace_back();
      all_.back().name = name;
    }
    return all_[static_cast<std::size_t>(byName_[name])];
  };
  for (std::size_t t = 0; t < program.tables.size(); ++t) {
    const Table& table = program.tables[t];
    if (table.derived) continue;
    Predicate& p = add(table.name);
    p.schema = true;
    p.table = static_cast<std::int32_t>(t);
    p.arity = table.columnCount;
  }
  // Each predicate's list of clauses is made at its size: a list that grew
  // would hold its old and its new copy at once.
  std::vector<std::uint32_t> counts;
  for (const Clause& clause : program.clauses) {
    const auto at = static_cast<std::size_t>(&add(clause.head.text) - all_.data());
    if (at >= counts.size()) counts.resize(at + 1, 0);
    ++counts[at];
  }
  // `counts` ends at the last predicate that has a clause; entries past it keep an empty list.
  for (std::size_t at = 0; at < counts.size(); ++at)
    all_[at].clauses.reserve(counts[at]);
  for (std::uint32_t c = 0; c < program.clauses.size(); ++c) {
    const Clause& clause = program.clauses[c];
    Predicate& p = add(clause.head.text);
    if (p.firstClause < 0) {
      p.firstClause = c;
      // The first clause alone sets a derived predicate's arity; a schema table keeps its column
      // count.
      if (!p.schema) p.arity = static_cast<std::uint32_t>(program.HeadArgsOf(clause).size());
    }
    p.clauses.push_back(c);
  }
}

std::vector<Stratum> Predicates::Strata(const Program& program) const {
  // The edges from each derived predicate to the derived predicates it reads.
  const std::size_t n = all_.size();
  std::vector<std::vector<std::uint32_t>> reads(n);
  for (std::uint32_t p = 0; p < n; ++p) {
    if (all_[p].schema) continue;
    for (const std::uint32_t c : all_[p].clauses) {
      ForEachAtom(program, program.clauses[c], [&](const Literal& literal) {
        const Predicate* q = Find(literal.head.text);
        if (q != nullptr && !q->schema) {
          reads[p].push_back(static_cast<std::uint32_t>(q - all_.data()));
        }
      });
    }
    // Sorted order is also what the binary search for a self-reference below relies on.
    std::sort(reads[p].begin(), reads[p].end());
    reads[p].erase(std::unique(reads[p].begin(), reads[p].end()), reads[p].end());
  }

  // The strongly connected parts (Tarjan's, without recursion).
  constexpr std::uint32_t kNone = ~std::uint32_t{0};
  std::vector<std::uint32_t> part(n, kNone);
  std::vector<Stratum> parts;
  {
    // An index of -1 means not visited yet; `low` is the smallest index found so far that shows v
    // can get back to an earlier node on the stack.
    std::vector<std::int64_t> index(n, -1);
    std::vector<std::int64_t> low(n, 0);
    std::vector<bool> onStack(n, false);
    std::vector<std::uint32_t> stack;
    std::int64_t counter = 0;
    // `next` is the edge to resume at when the walk comes back from a child.
    struct Frame {
      std::uint32_t node;
      std::size_t next;
    };
    std::vector<Frame> frames;
    for (std::uint32_t start = 0; start < n; ++start) {
      if (all_[start].schema || index[start] >= 0) continue;
      frames.push_back({start, 0});
      index[start] = low[start] = counter++;
      stack.push_back(start);
      onStack[start] = true;
      while (!frames.empty()) {
        Frame& frame = frames.back();
        const std::uint32_t v = frame.node;
        if (frame.next < reads[v].size()) {
          // The edge is advanced before the push below, which can move the frames and leave
          // `frame` dangling.
          const std::uint32_t w = reads[v][frame.next++];
          if (index[w] < 0) {
            index[w] = low[w] = counter++;
            stack.push_back(w);
            onStack[w] = true;
            frames.push_back({w, 0});
          } else if (onStack[w]) {
            low[v] = std::min(low[v], index[w]);
          }
          continue;
        }
        // v is the root of its part, which is everything above it on the stack. If p (0) and q (1)
        // read each other, q's low drops to 0, so q stays on the stack and p pops both.
        if (low[v] == index[v]) {
          Stratum stratum;
          std::uint32_t w = 0;
          do {
            w = stack.back();
            stack.pop_back();
            onStack[w] = false;
            part[w] = static_cast<std::uint32_t>(parts.size());
            stratum.predicates.push_back(w);
          } while (w != v);
          stratum.recursive = stratum.predicates.size() > 1 ||
                              std::binary_search(reads[v].begin(), reads[v].end(), v);
          // File order inside the part also puts its earliest predicate at the front, where
          // `first` looks.
          std::sort(stratum.predicates.begin(), stratum.predicates.end(),
                    [&](std::uint32_t a, std::uint32_t b) {
                      return all_[a].firstClause < all_[b].firstClause;
                    });
          parts.push_back(std::move(stratum));
        }
        frames.pop_back();
        // Hands the child's result to its parent, as a recursive call would on return.
        if (!frames.empty()) {
          const std::uint32_t parent = frames.back().node;
          low[parent] = std::min(low[parent], low[v]);
        }
      }
    }
  }

  // Kahn's order of the parts: a part is ready once every part it reads is
  // placed; among the ready ones the earliest in the file comes first.
  const std::size_t m = parts.size();
  std::vector<std::uint32_t> waiting(m, 0);
  std::vector<std::vector<std::uint32_t>> readers(m);
  for (std::uint32_t p = 0; p < n; ++p) {
    if (all_[p].schema) continue;
    for (const std::uint32_t q : reads[p]) {
      // An edge inside a part would make it wait for itself and never be placed.
      if (part[q] == part[p]) continue;
      // Counted per edge between predicates: if two members read the same q, the part waits for 2
      // and is listed twice among the readers, so the countdown still reaches 0.
      ++waiting[part[p]];
      readers[part[q]].push_back(part[p]);
    }
  }
  auto first = [&](std::uint32_t s) { return all_[parts[s].predicates.front()].firstClause; };
  using Entry = std::pair<std::int64_t, std::uint32_t>;
  // std::greater turns the queue into a min-heap, so the smallest first clause is on top.
  std::priority_queue<Entry, std::vector<Entry>, std::greater<>> ready;
  for (std::uint32_t s = 0; s < m; ++s) {
    if (waiting[s] == 0) ready.emplace(first(s), s);
  }
  std::vector<Stratum> strata;
  strata.reserve(m);
  while (!ready.empty()) {
    const std::uint32_t s = ready.top().second;
    ready.pop();
    // Moving the part out is fine here: it enters the queue once, and `first` is not asked about
    // it again.
    strata.push_back(std::move(parts[s]));
    for (const std::uint32_t r : readers[s]) {
      if (--waiting[r] == 0) ready.emplace(first(r), r);
    }
  }
  return strata;
}

}  // namespace d2s
