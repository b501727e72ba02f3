// The strata: the derived predicates that read each other in a cycle are
// one stratum, and each stratum comes after every stratum it reads.

#include <algorithm>
#include <functional>
#include <queue>

#include "analysis/analyser.h"

namespace d2s {

void Analyser::MakeStrata() {
  auto& all = result_.predicates_;
  // The edges from each derived predicate to the derived predicates it
  // reads, through any atom of its clauses.
  const std::size_t n = all.size();
  std::vector<std::vector<std::uint32_t>> reads(n);
  for (std::uint32_t p = 0; p < n; ++p) {
    if (all[p].base) continue;
    for (const std::uint32_t c : result_.ClausesOf(all[p])) {
      ForEachAtom(program_, program_.clauses[c], [&](const Literal& literal) {
        const PredicateId q = result_.Find(literal.head.text);
        if (q != kNone && !all[q].base) reads[p].push_back(q);
      });
    }
  }
  OrderStrata(std::move(reads), result_);
}

void OrderStrata(std::vector<std::vector<std::uint32_t>> reads, AnalysedProgram& result) {
  auto& all = result.predicates_;
  const std::size_t n = all.size();
  for (auto& edges : reads) {
    std::sort(edges.begin(), edges.end());
    edges.erase(std::unique(edges.begin(), edges.end()), edges.end());
  }

  // The strongly connected parts (Tarjan's, without recursion), each with
  // its predicates in the order of their first clause.
  std::vector<std::uint32_t> part(n, kNone);
  struct Part {
    std::vector<PredicateId> predicates;
    bool recursive = false;
  };
  std::vector<Part> parts;
  {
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
      if (all[start].base || index[start] >= 0) continue;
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
          Part stratum;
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
          std::sort(stratum.predicates.begin(), stratum.predicates.end(),
                    [&](std::uint32_t a, std::uint32_t b) {
                      return all[a].firstClause < all[b].firstClause;
                    });
          parts.push_back(std::move(stratum));
        }
        frames.pop_back();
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
    if (all[p].base) continue;
    for (const std::uint32_t q : reads[p]) {
      if (part[q] == part[p]) continue;
      ++waiting[part[p]];
      readers[part[q]].push_back(part[p]);
    }
  }
  reads = {};
  auto first = [&](std::uint32_t s) { return all[parts[s].predicates.front()].firstClause; };
  using Entry = std::pair<std::uint32_t, std::uint32_t>;
  std::priority_queue<Entry, std::vector<Entry>, std::greater<>> ready;
  for (std::uint32_t s = 0; s < m; ++s) {
    if (waiting[s] == 0) ready.emplace(first(s), s);
  }
  auto& strata = result.strata_;
  auto& members = result.strataPredicates_;
  strata.reserve(m);
  while (!ready.empty()) {
    const std::uint32_t s = ready.top().second;
    ready.pop();
    Stratum stratum;
    stratum.begin = static_cast<std::uint32_t>(members.size());
    stratum.count = static_cast<std::uint32_t>(parts[s].predicates.size());
    stratum.recursive = parts[s].recursive;
    for (const PredicateId p : parts[s].predicates) {
      all[p].stratum = static_cast<std::uint32_t>(strata.size());
      members.push_back(p);
    }
    strata.push_back(stratum);
    parts[s] = {};
    for (const std::uint32_t r : readers[s]) {
      if (--waiting[r] == 0) ready.emplace(first(r), r);
    }
  }
}

}  // namespace d2s
