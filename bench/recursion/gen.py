#!/usr/bin/env python3
"""Writes the recursion benchmark workloads, each as one folder with

  databazy.txt  the schema (the base tables)
  dotazy.txt    the base facts and the rules, as datalog2sql reads them
  program.lp    the same facts and rules for clingo, with #show of the answer
  answer        the name of the answer predicate

  python3 gen.py OUT_DIR [--sg-depth N] [--only NAME...]

The data come from fixed seeds, so every run writes the same bytes.
"""

import argparse
import os
import random

def chain(first, last):
    """e(X<first>, X<first + 1>), ..., e(X<last - 1>, X<last>)"""
    return ", ".join(f"e(X{k}, X{k + 1})" for k in range(first, last))


RULES = {
    "tc": [
        "tc(X, Y) :- e(X, Y).",
        "tc(X, Y) :- tc(X, Z), e(Z, Y).",
    ],
    "sg": [
        "sg(X, Y) :- par(X, P), par(Y, P).",
        "sg(X, Y) :- par(X, A), sg(A, B), par(Y, B).",
    ],
    "q": [
        "q(A, D) :- r(A, B), s(B, C), t(C, D).",
    ],
    # Rules of more atoms than SQLite joins in one SELECT.
    "w": [
        f"w(X0, X300) :- {chain(0, 300)}.",
    ],
    "wt": [
        "wt(X, Y) :- e(X, Y).",
        f"wt(X0, X100) :- wt(X0, X1), {chain(1, 100)}.",
    ],
}


def random_graph(nodes, edges, seed):
    rng = random.Random(seed)
    picked = set()
    while len(picked) < edges:
        u, v = rng.randint(1, nodes), rng.randint(1, nodes)
        if u != v:
            picked.add((u, v))
    return sorted(picked)


def tc_random():
    return ["e(src, dst)"], {"e": random_graph(2000, 10000, seed=1)}, "tc"


def tc_chain():
    return ["e(src, dst)"], {"e": [(i, i + 1) for i in range(1, 2000)]}, "tc"


def sg_tree(depth):
    # Complete binary tree numbered as a heap: the root is 1, the children of
    # n are 2n and 2n + 1; depth d has 2^(d+1) - 1 nodes.
    last = 2 ** (depth + 1) - 1
    return ["par(child, parent)"], {"par": [(n, n // 2) for n in range(2, last + 1)]}, "sg"


def join3(rows=100000):
    # s and t are keyed on their first column, so each row of r meets exactly
    # one row of s and one of t: q has one row per row of r.
    rng = random.Random(3)
    r = [(a, rng.randrange(rows)) for a in range(rows)]
    cs = list(range(rows))
    rng.shuffle(cs)
    s = list(enumerate(cs))
    t = [(c, rng.randrange(10 * rows)) for c in range(rows)]
    return ["r(a, b)", "s(b, c)", "t(c, d)"], {"r": r, "s": s, "t": t}, "q"


def shortcut_chain(nodes):
    # A chain with an edge i -> i + 2 now and then: a few paths of each
    # length between two nodes.
    edges = [(i, i + 1) for i in range(1, nodes)]
    return sorted(edges + [(i, i + 2) for i in range(1, nodes - 1) if i % 37 == 5])


def wide_join(nodes=5000):
    return ["e(src, dst)"], {"e": shortcut_chain(nodes)}, "w"


def wide_tc(nodes=2000):
    return ["e(src, dst)"], {"e": shortcut_chain(nodes)}, "wt"


def write(folder, schema, facts, answer):
    os.makedirs(folder, exist_ok=True)
    fact_lines = [
        f"{name}({', '.join(str(v) for v in row)})."
        for name, rows in facts.items()
        for row in rows
    ]
    with open(os.path.join(folder, "databazy.txt"), "w", newline="\n") as f:
        f.write("\n".join(schema) + "\n")
    with open(os.path.join(folder, "dotazy.txt"), "w", newline="\n") as f:
        f.write("\n".join(fact_lines + RULES[answer]) + "\n")
    arity = len(RULES[answer][0].split(":-")[0].split(","))
    with open(os.path.join(folder, "program.lp"), "w", newline="\n") as f:
        f.write("\n".join(fact_lines + RULES[answer]) + f"\n#show {answer}/{arity}.\n")
    with open(os.path.join(folder, "answer"), "w", newline="\n") as f:
        f.write(answer + "\n")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("out")
    parser.add_argument("--sg-depth", type=int, default=11)
    parser.add_argument("--only", nargs="*")
    args = parser.parse_args()
    workloads = {
        "tc-random": tc_random,
        "tc-chain": tc_chain,
        f"sg-tree{args.sg_depth}": lambda: sg_tree(args.sg_depth),
        "join3": join3,
        "wide-join": wide_join,
        "wide-tc": wide_tc,
    }
    for name, make in workloads.items():
        if args.only and name not in args.only:
            continue
        write(os.path.join(args.out, name), *make())
        print(name)


if __name__ == "__main__":
    main()
