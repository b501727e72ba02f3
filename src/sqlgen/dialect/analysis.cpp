#include "sqlgen/dialect/analysis.h"

#include <algorithm>
#include <functional>
#include <queue>

namespace d2s {

Predicates::Predicates(const Program& program) : byName_(program.names.size(), -1) {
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
  for (std::size_t at = 0; at < counts.size(); ++at)
    all_[at].clauses.reserve(counts[at]);
  for (std::uint32_t c = 0; c < program.clauses.size(); ++c) {
    const Clause& clause = program.clauses[c];
    Predicate& p = add(clause.head.text);
    if (p.firstClause < 0) {
      p.firstClause = c;
      if (!p.schema) p.arity = static_cast<std::uint32_t>(program.HeadArgsOf(clause).size());
    }
    p.clauses.push_back(c);
  }
}

std::vector<std::uint32_t> Predicates::Order(
    const Program& program, std::vector<std::vector<std::uint32_t>>* cycles) const {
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
    std::sort(reads[p].begin(), reads[p].end());
    reads[p].erase(std::unique(reads[p].begin(), reads[p].end()), reads[p].end());
  }

  // Kahn's order: a predicate is ready once all it reads is written; among
  // the ready ones the earliest in the file comes first.
  std::vector<std::uint32_t> waiting(n, 0);
  std::vector<std::vector<std::uint32_t>> readers(n);
  for (std::uint32_t p = 0; p < n; ++p) {
    for (const std::uint32_t q : reads[p]) {
      ++waiting[p];
      readers[q].push_back(p);
    }
  }
  using Entry = std::pair<std::int64_t, std::uint32_t>;
  std::priority_queue<Entry, std::vector<Entry>, std::greater<>> ready;
  std::size_t derived = 0;
  for (std::uint32_t p = 0; p < n; ++p) {
    if (all_[p].schema) continue;
    ++derived;
    if (waiting[p] == 0) ready.emplace(all_[p].firstClause, p);
  }
  std::vector<std::uint32_t> order;
  while (!ready.empty()) {
    const std::uint32_t p = ready.top().second;
    ready.pop();
    order.push_back(p);
    for (const std::uint32_t r : readers[p]) {
      if (--waiting[r] == 0) ready.emplace(all_[r].firstClause, r);
    }
  }
  if (order.size() == derived) return order;

  // What is left lies on or behind a cycle: the strongly connected parts
  // (Tarjan's, without recursion) with more than one predicate or a
  // predicate that reads itself are the cycles.
  if (cycles != nullptr) {
    std::vector<std::int64_t> index(n, -1);
    std::vector<std::int64_t> low(n, 0);
    std::vector<bool> onStack(n, false);
    std::vector<std::uint32_t> stack;
    std::int64_t counter = 0;
    struct Frame {
      std::uint32_t node;
      std::size_t next;
    };
    std::vector<Frame> frames;
    for (std::uint32_t start = 0; start < n; ++start) {
      if (all_[start].schema || waiting[start] == 0 || index[start] >= 0) continue;
      frames.push_back({start, 0});
      index[start] = low[start] = counter++;
      stack.push_back(start);
      onStack[start] = true;
      while (!frames.empty()) {
        Frame& frame = frames.back();
        const std::uint32_t v = frame.node;
        if (frame.next < reads[v].size()) {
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
        if (low[v] == index[v]) {
          std::vector<std::uint32_t> part;
          std::uint32_t w = 0;
          do {
            w = stack.back();
            stack.pop_back();
            onStack[w] = false;
            part.push_back(w);
          } while (w != v);
          const bool selfLoop = std::binary_search(reads[v].begin(), reads[v].end(), v);
          if (part.size() > 1 || selfLoop) {
            std::sort(part.begin(), part.end(), [&](std::uint32_t a, std::uint32_t b) {
              return all_[a].firstClause < all_[b].firstClause;
            });
            cycles->push_back(std::move(part));
          }
        }
        frames.pop_back();
        if (!frames.empty()) {
          const std::uint32_t parent = frames.back().node;
          low[parent] = std::min(low[parent], low[v]);
        }
      }
    }
    std::sort(cycles->begin(), cycles->end(), [&](const auto& a, const auto& b) {
      return all_[a.front()].firstClause < all_[b.front()].firstClause;
    });
  }
  return {};
}

}  // namespace d2s
