// The strata: the derived predicates that read each other in a cycle are
// one stratum, and each stratum comes after every stratum it reads.

#include <algorithm>
#include <functional>
#include <queue>

#include "analysis/analyser.h"

namespace d2s {

void Analyser::MakeStrata() {
  const auto& all = result_.predicates_;
  // The edges from each derived predicate to the derived predicates it
  // reads, through any atom of its rules: plain or negated, in an
  // aggregate or a SUBTOTAL.
  const std::size_t n = all.size();
  ReadEdges reads;
  reads.begin.reserve(n + 1);
  for (std::uint32_t p = 0; p < n; ++p) {
    reads.begin.push_back(static_cast<std::uint32_t>(reads.to.size()));
    if (all[p].base) continue;
    for (const std::uint32_t r : result_.ClausesOf(all[p])) {
      ForEachLiteral(program_, program_.rules[r], [&](const BodyLiteral& literal, bool) {
        if (literal.kind != BodyKind::kAtom && literal.kind != BodyKind::kNegatedAtom) return;
        const PredicateId q = result_.Find(literal.predicate);
        if (q != kNone && !all[q].base) reads.to.push_back(q);
      });
    }
  }
  reads.begin.push_back(static_cast<std::uint32_t>(reads.to.size()));
  OrderStrata(std::move(reads), result_);
}

// Every array here has a number or two for each predicate, part or edge,
// so that a program of a million predicates orders them in a few dozen MB.
void OrderStrata(ReadEdges reads, AnalysedProgram& result) {
  auto& all = result.predicates_;
  const auto n = static_cast<std::uint32_t>(all.size());
  PodVector<std::uint32_t>& begin = reads.begin;
  PodVector<std::uint32_t>& to = reads.to;
  // Each predicate's edges in order, each once, moved down in place.
  std::uint32_t kept = 0;
  for (std::uint32_t p = 0; p < n; ++p) {
    const std::uint32_t from = begin[p];
    const std::uint32_t end = begin[p + 1];
    std::sort(to.begin() + from, to.begin() + end);
    begin[p] = kept;
    for (std::uint32_t e = from; e < end; ++e) {
      if (kept == begin[p] || to[kept - 1] != to[e]) to[kept++] = to[e];
    }
  }
  begin[n] = kept;
  to.resize(kept);
  auto edgesOf = [&](std::uint32_t p) {
    return std::span<const std::uint32_t>(to.data() + begin[p], begin[p + 1] - begin[p]);
  };

  // The strongly connected parts (Tarjan's, without recursion), each with
  // its predicates in the order of their first clause: part k is
  // members[partBegin[k]] up to members[partBegin[k + 1]]. A predicate's
  // number in the order of the search becomes its part's once it has one:
  // only those on the stack are compared by that number.
  std::vector<std::uint32_t> part(n, kNone);
  PodVector<PredicateId> members;
  PodVector<std::uint32_t> partBegin;
  partBegin.push_back(0);
  std::vector<bool> recursive;
  {
    std::vector<std::uint32_t>& index = part;
    std::vector<std::uint32_t> low(n, 0);
    std::vector<bool> onStack(n, false);
    std::vector<std::uint32_t> stack;
    std::uint32_t counter = 0;
    struct Frame {
      std::uint32_t node;
      std::uint32_t next;  // its next edge, in `to`
    };
    std::vector<Frame> frames;
    for (std::uint32_t start = 0; start < n; ++start) {
      if (all[start].base || index[start] != kNone) continue;
      frames.push_back({start, begin[start]});
      index[start] = low[start] = counter++;
      stack.push_back(start);
      onStack[start] = true;
      while (!frames.empty()) {
        Frame& frame = frames.back();
        const std::uint32_t v = frame.node;
        if (frame.next < begin[v + 1]) {
          const std::uint32_t w = to[frame.next++];
          if (index[w] == kNone) {
            index[w] = low[w] = counter++;
            stack.push_back(w);
            onStack[w] = true;
            frames.push_back({w, begin[w]});
          } else if (onStack[w]) {
            low[v] = std::min(low[v], index[w]);
          }
          continue;
        }
        if (low[v] == index[v]) {
          const std::size_t first = members.size();
          std::uint32_t w = 0;
          do {
            w = stack.back();
            stack.pop_back();
            onStack[w] = false;
            part[w] = static_cast<std::uint32_t>(recursive.size());
            members.push_back(w);
          } while (w != v);
          const auto edges = edgesOf(v);
          recursive.push_back(members.size() - first > 1 ||
                              std::binary_search(edges.begin(), edges.end(), v));
          std::sort(members.begin() + first, members.end(), [&](std::uint32_t a, std::uint32_t b) {
            return all[a].firstClause < all[b].firstClause;
          });
          partBegin.push_back(static_cast<std::uint32_t>(members.size()));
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
  // placed; among the ready ones the earliest in the file comes first. The
  // parts that read part k are readers[readersBegin[k]] up to
  // readers[readersBegin[k + 1]]; when no part reads another, all are
  // ready at once, and there are no such lists.
  const auto m = static_cast<std::uint32_t>(recursive.size());
  std::vector<std::uint32_t> waiting;
  PodVector<std::uint32_t> readersBegin;
  PodVector<std::uint32_t> readers;
  for (std::uint32_t p = 0; p < n; ++p) {
    for (const std::uint32_t q : edgesOf(p)) {
      if (part[q] == part[p]) continue;
      if (waiting.empty()) {
        waiting.assign(m, 0);
        readersBegin.resize(m + 1, 0);
      }
      ++waiting[part[p]];
      ++readersBegin[part[q]];
    }
  }
  if (!waiting.empty()) {
    // Each count becomes where its part's readers end, and is counted down
    // to where they begin as they are placed.
    for (std::uint32_t k = 1; k <= m; ++k)
      readersBegin[k] += readersBegin[k - 1];
    readers.resize(readersBegin[m]);
    for (std::uint32_t p = 0; p < n; ++p) {
      for (const std::uint32_t q : edgesOf(p)) {
        if (part[q] != part[p]) readers[--readersBegin[part[q]]] = part[p];
      }
    }
  }
  reads = {};
  part = {};
  auto first = [&](std::uint32_t s) { return all[members[partBegin[s]]].firstClause; };
  using Entry = std::pair<std::uint32_t, std::uint32_t>;
  std::vector<Entry> initial;
  for (std::uint32_t s = 0; s < m; ++s) {
    if (waiting.empty() || waiting[s] == 0) initial.emplace_back(first(s), s);
  }
  std::priority_queue<Entry, std::vector<Entry>, std::greater<>> ready(std::greater<>{},
                                                                       std::move(initial));
  // The strata in their order, each first with the place of its part's
  // predicates in `members`; then the predicates in that order.
  auto& strata = result.strata_;
  strata.reserve(m);
  while (!ready.empty()) {
    const std::uint32_t s = ready.top().second;
    ready.pop();
    Stratum stratum;
    stratum.begin = partBegin[s];
    stratum.count = partBegin[s + 1] - partBegin[s];
    stratum.recursive = recursive[s];
    for (std::uint32_t k = partBegin[s]; k < partBegin[s + 1]; ++k)
      all[members[k]].stratum = static_cast<std::uint32_t>(strata.size());
    strata.push_back(stratum);
    if (waiting.empty()) continue;
    for (std::uint32_t k = readersBegin[s]; k < readersBegin[s + 1]; ++k) {
      if (--waiting[readers[k]] == 0) ready.emplace(first(readers[k]), readers[k]);
    }
  }
  waiting = {};
  readersBegin = {};
  readers = {};
  partBegin = {};
  auto& placed = result.strataPredicates_;
  placed.reserve(members.size());
  for (Stratum& stratum : strata) {
    const std::uint32_t from = stratum.begin;
    stratum.begin = static_cast<std::uint32_t>(placed.size());
    placed.insert(placed.end(), members.begin() + from, members.begin() + from + stratum.count);
  }
}

}  // namespace d2s

namespace d2s {

// A mutual recursion is told at the first clause of its first predicate in
// the classic pair, at the first rule that reads the cycle in a program
// file. (Run puts the findings in the order of the file.)
void Analyser::CheckRecursion() {
  const auto strata = result_.strata();
  for (std::uint32_t s = 0; s < strata.size(); ++s) {
    const Stratum& stratum = strata[s];
    if (!stratum.recursive) continue;
    bool stratified = true;
    bool readTwice = false;
    Finding secondRead;
    std::uint32_t firstReader = kNone;
    for (const PredicateId p : result_.PredicatesOf(stratum)) {
      for (const std::uint32_t r : result_.ClausesOf(result_.predicate(p))) {
        std::uint32_t reads = 0;
        ForEachLiteral(program_, program_.rules[r], [&](const BodyLiteral& literal, bool top) {
          if (literal.kind != BodyKind::kAtom && literal.kind != BodyKind::kNegatedAtom) return;
          const PredicateId q = result_.Find(literal.predicate);
          if (q == kNone || result_.predicate(q).stratum != s) return;
          if (literal.kind == BodyKind::kNegatedAtom) {
            Report(literal.at, FindingKind::kCycleThroughNegation, literal.predicate, s);
            stratified = false;
          } else if (!top) {
            Report(literal.at, FindingKind::kCycleThroughAggregate, literal.predicate, s);
            stratified = false;
          } else if (++reads == 2 && !readTwice) {
            readTwice = true;
            secondRead =
                Finding{literal.at, literal.predicate, s, FindingKind::kNonLinearRecursion};
          }
        });
        if (reads > 0) firstReader = std::min(firstReader, r);
      }
    }
    if (!stratified) continue;
    if (stratum.count > 1) {
      const std::uint32_t r =
          program_.headsDeclare
              ? result_.predicate(result_.PredicatesOf(stratum).front()).firstClause
              : firstReader;
      Report(program_.rules[r].at, FindingKind::kMutualRecursion, program_.rules[r].head, s);
    } else if (readTwice) {
      result_.findings_.push_back(secondRead);
    }
  }
}

}  // namespace d2s
