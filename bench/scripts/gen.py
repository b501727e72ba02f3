#!/usr/bin/env python3
"""Writes the script workloads, each as one folder with the classic pair
(databazy.txt: the schema; dotazy.txt: the facts and the rules) and
tables.sql, the CREATE TABLE statements of its base tables with typed
columns:

  negation   ins and t of N rows each (N = --rows); low, med and high read
             each other through negation
  tc         the transitive closure of a random graph of 2,000 nodes and
             10,000 edges

  python3 gen.py OUT_DIR [--rows N]

The data come from fixed seeds, so every run writes the same bytes.
"""

import argparse
import os
import random


def write(folder, tables, facts, rules):
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, "databazy.txt"), "w") as f:
        f.write("".join(f"{name}({', '.join(cols)})\n" for name, cols in tables))
    with open(os.path.join(folder, "tables.sql"), "w") as f:
        f.write("".join(f"CREATE TABLE {name} ({', '.join(c + ' bigint' for c in cols)});\n"
                        for name, cols in tables))
    with open(os.path.join(folder, "dotazy.txt"), "w") as f:
        f.write("".join(f"{name}({a}, {b}).\n" for name, a, b in facts))
        f.write("".join(rule + "\n" for rule in rules))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("out")
    parser.add_argument("--rows", type=int, default=10000)
    args = parser.parse_args()
    rng = random.Random(300)
    n = args.rows
    facts = [(name, rng.randint(1, 300), rng.randint(1, 300))
             for name in ("ins", "t") for _ in range(n)]
    write(os.path.join(args.out, "negation"), [("ins", ["a", "b"]), ("t", ["a", "b"])], facts, [
        "low(X, Y) :- ins(X, Y), t(X, Y).",
        "med(X, Y) :- ins(X, Y), not low(X, Y), t(X, _).",
        "high(X, Y) :- ins(X, Y), not low(X, Y), not med(X, Y).",
    ])
    rng = random.Random(5)
    edges = set()
    while len(edges) < 10000:
        u, v = rng.randint(1, 2000), rng.randint(1, 2000)
        if u != v:
            edges.add((u, v))
    write(os.path.join(args.out, "tc"), [("e", ["src", "dst"])],
          [("e", u, v) for u, v in sorted(edges)],
          ["tc(X, Y) :- e(X, Y).", "tc(X, Y) :- tc(X, Z), e(Z, Y)."])


if __name__ == "__main__":
    main()
