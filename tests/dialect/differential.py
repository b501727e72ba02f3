#!/usr/bin/env python3
"""Differential test of `datalog2sql --dialect` and `datalog2sql --run`.

Random stratified, safe Datalog programs (schema, facts and rules) are made
from a fixed seed; some are plain, some hold recursion: linear (a predicate
whose recursive rules read it once each), non-linear (a rule that reads its
predicate twice or more) and mutual (a cycle of several predicates), with
negation and SUBTOTAL over lower strata, constants, and cycles in the data.
Each program is checked against the answer that clingo gives for the same
program written as ASP:

- sqlite, postgres: the program is translated for that engine, the script is
  run there, and the rows of every derived predicate's view are compared. A
  program with non-linear or mutual recursion must be refused instead: exit
  status 1, no script, and a file:line:col message in a clause of the cycle
  that names its predicates.
- run: `datalog2sql --run` evaluates the program, mostly with `--db` naming a
  SQLite file that holds some of the schema tables' rows (the file's bytes
  must stay the same), sometimes with `--query` for a few predicates, and
  sometimes with query atoms (`--query 'p(2, X)'`: a derived predicate with
  some arguments bound to constants of its answer, or to one it lacks),
  which go through the magic-set rewrite. Its output must be exactly the
  answer's lines (of an atom: those of its predicate that match it):
  predicates in dependency order, rows sorted, values written as the run
  mode writes them.

Fixed cases check the messages of the translator's checks (file:line:col,
exit status 1, no output) in every mode, the values and order that --run
prints, and its exit status 2 for a database it cannot read.

The last line of the output is `N passed, N failed` (programs and fixed
cases). Exit status: 0 all passed, 1 a difference or an error, 77 skipped
(clingo missing, or PostgreSQL missing while PostgreSQL programs were asked
for and everything else passed).
"""

import argparse
import concurrent.futures
import decimal
import glob
import hashlib
import heapq
import json
import os
import pwd
import random
import re
import shutil
import signal
import sqlite3
import subprocess
import sys
import tempfile
import threading
import time
from dataclasses import dataclass, field

SKIP = 77
NUM = "num"
TEXT = "text"

# ---------------------------------------------------------------------------
# The program model
# ---------------------------------------------------------------------------


@dataclass(frozen=True)
class Const:
    kind: str  # NUM or TEXT
    value: object  # NUM: the number times 10 (an int); TEXT: the string
    spelling: str  # as written in the rules file


@dataclass(frozen=True)
class Var:
    name: str


class Anon:
    def __repr__(self):
        return "_"


ANON = Anon()


@dataclass
class Atom:
    pred: str
    args: list


@dataclass
class Neg:
    atom: Atom
    keyword: str  # "not", "NOT" or "\\+"


@dataclass
class Cmp:
    op: str  # < <= = => >
    left: object
    right: object
    negated: bool


@dataclass
class Subtotal:
    atom: Atom
    groups: list  # variable names
    aggs: list  # (function, source name, target name, spelling of the function)


@dataclass
class Clause:
    head: str
    args: list  # constants (a fact) or terms
    body: object = None  # None for a fact


@dataclass
class Table:
    name: str
    columns: list  # (column name, "int" | "dec" | "text")


@dataclass
class Program:
    tables: list
    derived: list  # names, each after the predicates its rules read
    kinds: dict  # predicate -> [NUM | TEXT] by position
    coltypes: dict  # predicate -> ["int" | "dec" | "text" | NUM | TEXT]
    clauses: list  # in the order of the rules file
    arity: dict = field(default_factory=dict)


def var_names(term_list):
    return [t.name for t in term_list if isinstance(t, Var)]


# ---------------------------------------------------------------------------
# Random programs
# ---------------------------------------------------------------------------

# Names that are keywords of SQL, mixed-case names and names that look like
# the translator's own c1, c2 column names are all in the pools. No two
# predicates, and no two columns of one table, differ only in letter case
# (SQLite folds case); columns of two tables may (name, NAME).
TABLE_NAMES = ["emp", "dept", "order", "user", "item", "stockA", "group", "tab",
               "zamestnanéc"]
DERIVED_NAMES = ["rich", "lonely", "where", "pairs", "hiB", "total", "table",
                 "r_1", "big", "view", "q", "sel2", "cnt", "outX", "bohatý", "čísla"]
COLUMN_NAMES = ["name", "dept", "salary", "Qty", "key", "val", "from", "c2",
                "amount", "city", "select", "x_1", "Note", "holds", "qty", "NAME",
                "méno", "Výška"]
VARIABLE_NAMES = ["X", "Y", "Z", "N", "M", "S", "T", "A", "B", "D", "Val",
                  "Nm", "_k", "_Q", "Dx", "W", "P2", "Rr"]
# Texts with letters of Windows-1250 beyond ASCII can only be written bare.
TEXT_VALUES = ["ann", "bob", "cy", "Ann", "007", "x1", "board", "čaj", "šofia"]
NEGATION_KEYWORDS = ["not", "not", "NOT", "\\+"]

# Recursive parts: their predicates and the tables of edges they walk. SQL
# keywords of recursive queries are among the names.
RECURSIVE_NAMES = ["tc", "reach", "path", "ev", "od", "anc", "sg", "conn", "Dosah", "with",
                   "recursive", "union", "ďalej", "lab"]
EDGE_TABLE_NAMES = ["edge", "link", "hrana", "Parent", "uzol"]
# The values of nodes and labels, in the row form (numbers times 10); a few
# decimals that binary floating point does not hold exactly.
NODE_VALUES = {"int": [-10, 0, 10, 20, 30, 40, 50, 60],
               "dec": [-5, 1, 2, 5, 10, 15, 25, 35],
               "text": ["ann", "bob", "cy", "Ann", "x1", "čaj", "007", "board"]}
LABEL_VALUES = {"int": [10, 20], "text": ["on", "Off"]}
# How many recursive parts a program has, and of which class, by mode: the
# scripts refuse non-linear and mutual recursion, so they get fewer.
RECURSIVE_PARTS = {"sqlite": [50, 42, 8], "postgres": [50, 42, 8], "run": [35, 50, 15]}
RECURSION_CLASSES = ["linear", "nonlinear", "mutual"]
RECURSION_CLASS_WEIGHTS = {"sqlite": [84, 8, 8], "postgres": [84, 8, 8], "run": [40, 30, 30]}
RECURSIVE_SHAPES = {
    "linear": ["right", "left", "both", "reach", "sg", "label", "same_label", "empty", "zero"],
    "nonlinear": ["square", "square_edge", "cube", "square_and_linear"],
    "mutual": ["even_odd", "p_q", "ring", "zero_pair", "square_pair", "points_to"],
}


@dataclass
class Edge:
    """A schema table of edges: two node columns of one type, maybe a label."""
    table: Table
    node: str  # "int" | "dec" | "text"
    label: str  # the label column's type, or "" without one
    nodes: list  # the values its rows use


def number_spelling(tenths, decimal_comma):
    """The rules-file spelling of tenths/10: an integer (maybe with leading
    zeros) or a decimal with a comma."""
    if decimal_comma:
        sign = "-" if tenths < 0 else ""
        a = abs(tenths)
        return f"{sign}{a // 10},{a % 10}"
    return str(tenths // 10)


class Generator:
    def __init__(self, rng):
        self.rng = rng

    # -- constants ---------------------------------------------------------

    def const(self, coltype):
        rng = self.rng
        if coltype == "int" or (coltype == NUM and rng.random() < 0.6):
            v = rng.randint(-2, 6)
            spelling = str(v)
            if v >= 0 and rng.random() < 0.15:
                spelling = "0" * rng.randint(1, 2) + spelling
            return Const(NUM, v * 10, spelling)
        if coltype in ("dec", NUM):
            if rng.random() < 0.25:  # a whole number in a decimal column
                v = rng.randint(-2, 6) * 10
                return Const(NUM, v, number_spelling(v, rng.random() < 0.5))
            # Halves mostly, so that values meet; other tenths too, which
            # binary floating point does not hold exactly.
            v = rng.randrange(-25, 66, 5) if rng.random() < 0.6 else rng.randint(-25, 65)
            return Const(NUM, v, number_spelling(v, True))
        # Texts: mostly the first few, so that joins find matches.
        return self.spell(TEXT, rng.choice(TEXT_VALUES[:4] if rng.random() < 0.7 else TEXT_VALUES))

    @staticmethod
    def kind_of(coltype):
        return TEXT if coltype == TEXT or coltype == "text" else NUM

    # -- the whole program -------------------------------------------------

    def program(self, mode="sqlite"):
        """A program for `mode` (sqlite, postgres or run), which sets how
        often it holds recursion and of which class."""
        rng = self.rng
        tables = []
        for name in rng.sample(TABLE_NAMES, rng.randint(2, 4)):
            tables.append(Table(name, [(c, rng.choice(["int", "dec", "text", "text"]))
                                       for c in self.column_names(rng.randint(1, 4))]))
        edges = [self.edge_table(name)
                 for name in rng.sample(EDGE_TABLE_NAMES,
                                        rng.choices([0, 1, 2], weights=RECURSIVE_PARTS[mode])[0])]
        tables += [e.table for e in edges]
        prog = Program(tables=tables, derived=[], kinds={}, coltypes={}, clauses=[])
        for t in tables:
            prog.coltypes[t.name] = [ty for _, ty in t.columns]
            prog.kinds[t.name] = [self.kind_of(ty) for _, ty in t.columns]
            prog.arity[t.name] = len(t.columns)

        facts = []
        for t in tables:
            edge = next((e for e in edges if e.table is t), None)
            if edge is not None:
                facts += self.edge_facts(edge)
            else:
                # Now and then a table without rows.
                for _ in range(0 if rng.random() < 0.08 else rng.randint(2, 7)):
                    facts.append(Clause(t.name, [self.const(ty) for _, ty in t.columns]))
            if rng.random() < 0.3 and facts:  # a repeated fact
                facts.append(facts[-1])

        # The plain derived predicates, with the recursive parts among them:
        # each reads only what comes before it, outside its own cycle.
        steps = [("plain", name) for name in
                 rng.sample(DERIVED_NAMES, rng.randint(2, 5) if edges else rng.randint(3, 6))]
        for e in edges:
            steps.insert(rng.randint(0, len(steps)), ("recursive", e))
        recursive_names = rng.sample(RECURSIVE_NAMES, len(RECURSIVE_NAMES))
        rules = []
        for what, item in steps:
            available = [t.name for t in tables] + list(prog.derived)
            if what == "recursive":
                cls = rng.choices(RECURSION_CLASSES, weights=RECURSION_CLASS_WEIGHTS[mode])[0]
                rules += self.recursive_part(prog, item, available, recursive_names, cls)
                continue
            name = item
            arity = rng.choices([0, 1, 2, 3], weights=[12, 35, 35, 18])[0]
            prog.arity[name] = arity
            clauses = []
            for _ in range(rng.choices([1, 2, 3], weights=[40, 40, 20])[0]):
                if rng.random() < 0.12:
                    clauses.append(self.derived_fact(prog, name))
                else:
                    clauses.append(self.rule(prog, name, available))
            prog.derived.append(name)
            rules.extend(clauses)

        if rng.random() < 0.3:
            rng.shuffle(rules)
        clauses = list(rules)
        for f in facts:
            clauses.insert(rng.randint(0, len(clauses)) if rng.random() < 0.4 else 0, f)
        prog.clauses = clauses
        return prog

    def column_names(self, count):
        """`count` column names, no two of them differing only in case."""
        cols = []
        for c in self.rng.sample(COLUMN_NAMES, len(COLUMN_NAMES)):
            if c.lower() not in (x.lower() for x in cols):
                cols.append(c)
        return cols[:count]

    def spell(self, coltype, value):
        """A constant of the given value (in the row form), spelled in one
        of the ways the rules file allows."""
        rng = self.rng
        if self.kind_of(coltype) == TEXT:
            bare = re.fullmatch(r"[a-z][a-z0-9]*", value) is not None
            spelling = value if (bare and rng.random() < 0.6) or not value.isascii() else f'"{value}"'
            return Const(TEXT, value, spelling)
        if value % 10 == 0 and (coltype == "int" or rng.random() < 0.5):
            spelling = str(value // 10)
            if value >= 0 and rng.random() < 0.15:
                spelling = "0" + spelling
            return Const(NUM, value, spelling)
        return Const(NUM, value, number_spelling(value, True))

    # -- recursion -----------------------------------------------------------

    def edge_table(self, name):
        rng = self.rng
        node = rng.choices(["int", "text", "dec"], weights=[45, 40, 15])[0]
        label = rng.choice(["int", "text"]) if rng.random() < 0.3 else ""
        cols = self.column_names(3 if label else 2)
        types = [node, node] + ([label] if label else [])
        nodes = rng.sample(NODE_VALUES[node], rng.randint(3, 6))
        return Edge(Table(name, list(zip(cols, types))), node, label, nodes)

    def edge_facts(self, edge):
        """Edges over the nodes: a chain, a cycle (a->b->c->a), a cycle with
        a tail, or edges at random (self-loops too); now and then none."""
        rng = self.rng
        n = edge.nodes
        shape = rng.choices(["chain", "cycle", "lasso", "random", "none"], weights=[25, 25, 20, 25, 5])[0]
        pairs = []
        if shape in ("chain", "cycle", "lasso"):
            pairs = [(n[i], n[i + 1]) for i in range(len(n) - 1)]
            if shape == "cycle":
                pairs.append((n[-1], n[0]))
            elif shape == "lasso":
                pairs.append((n[-1], n[rng.randrange(1, len(n) - 1)]))
        elif shape == "random":
            pairs = [(rng.choice(n), rng.choice(n)) for _ in range(rng.randint(2, 8))]
        facts = []
        for a, b in pairs:
            args = [self.spell(edge.node, a), self.spell(edge.node, b)]
            if edge.label:
                args.append(self.spell(edge.label, rng.choice(LABEL_VALUES[edge.label])))
            facts.append(Clause(edge.table.name, args))
        return facts

    def recursive_part(self, prog, edge, available, names, cls):
        """The clauses of one cycle of derived predicates over `edge`, of the
        class linear, nonlinear or mutual; its names come from `names`."""
        rng = self.rng
        nk = self.kind_of(edge.node)
        X, Y, Z, W, A, B = (Var(v) for v in rng.sample(VARIABLE_NAMES, 6))
        members = []

        def define(kinds):
            name = names.pop()
            prog.arity[name] = len(kinds)
            prog.kinds[name] = list(kinds)
            prog.coltypes[name] = list(kinds)
            members.append(name)
            return name

        def node():
            return self.spell(edge.node, rng.choice(edge.nodes))

        def e(x, y):
            args = [x, y]
            if edge.label:  # a constant in a recursive rule, now and then
                args.append(self.spell(edge.label, rng.choice(LABEL_VALUES[edge.label]))
                            if rng.random() < 0.25 else ANON)
            return Atom(edge.table.name, args)

        def at(name, *args):
            return Atom(name, list(args))

        def closure(base_reversed=False):
            tc = define([nk, nk])
            return tc, Clause(tc, [X, Y], [e(Y, X) if base_reversed else e(X, Y)])

        shape = rng.choice(RECURSIVE_SHAPES[cls])
        if shape == "same_label" and not edge.label:
            shape = "right"
        out = []
        if shape in ("right", "left", "both", "square", "square_edge", "cube", "square_and_linear"):
            tc, base = closure(rng.random() < 0.2)
            out.append(base)
            if rng.random() < 0.15:  # a second base rule: every start of an edge reaches itself
                out.append(Clause(tc, [X, X], [e(X, ANON)]))
            if shape in ("right", "both", "square_and_linear"):
                out.append(Clause(tc, [X, Y], [e(X, Z), at(tc, Z, Y)]))
            if shape in ("left", "both"):
                out.append(Clause(tc, [X, Y], [at(tc, X, Z), e(Z, Y)]))
            if shape in ("square", "square_and_linear"):
                out.append(Clause(tc, [X, Y], [at(tc, X, Z), at(tc, Z, Y)]))
            if shape == "square_edge":
                body = [at(tc, X, Z), at(tc, Z, Y), e(X, Z)]
                rng.shuffle(body)
                out.append(Clause(tc, [X, Y], body))
            if shape == "cube":
                out.append(Clause(tc, [X, Y], [at(tc, X, Z), at(tc, Z, W), at(tc, W, Y)]))
        elif shape == "reach":
            r = define([nk])
            out.append(rng.choice([Clause(r, [node()]),
                                   Clause(r, [Y], [e(node(), Y)]),
                                   Clause(r, [X], [e(X, ANON), Cmp("=", X, node(), False)])]))
            if rng.random() < 0.5:
                out.append(Clause(r, [Y], [at(r, X), e(X, Y)]))
            else:  # backwards
                out.append(Clause(r, [X], [e(X, Y), at(r, Y)]))
        elif shape == "sg":
            sg = define([nk, nk])
            out.append(Clause(sg, [X, Y], [e(A, X), e(A, Y)]))
            out.append(Clause(sg, [X, Y], [e(A, X), at(sg, A, B), e(B, Y)]))
        elif shape == "label":
            k_kind = rng.choice([NUM, TEXT])
            k = self.const(k_kind)
            lab = define([nk, k_kind])
            out.append(Clause(lab, [X, k], [e(X, ANON)]))
            if rng.random() < 0.5:
                out.append(Clause(lab, [Y, W], [at(lab, X, W), e(X, Y)]))
            else:  # constants in the recursive atom and the head
                out.append(Clause(lab, [Y, self.const(k_kind)], [at(lab, X, k), e(X, Y)]))
        elif shape == "same_label":  # paths whose edges all have one label
            lp = define([nk, nk, self.kind_of(edge.label)])
            out.append(Clause(lp, [X, Y, W], [Atom(edge.table.name, [X, Y, W])]))
            out.append(Clause(lp, [X, Y, W], [at(lp, X, Z, W), Atom(edge.table.name, [Z, Y, W])]))
        elif shape == "empty":  # no rule without recursion: nothing holds
            p = define([nk, nk])
            out.append(Clause(p, [X, Y], [e(X, Y), at(p, Y, X)]))
        elif shape == "zero":
            z = define([])
            if rng.random() < 0.7:
                out.append(Clause(z, [], [e(node(), ANON)]))
            out.append(Clause(z, [], [at(z), e(ANON, node())]))
        elif shape == "even_odd":
            od = define([nk, nk])
            ev = define([nk, nk])
            out.append(Clause(od, [X, Y], [e(X, Y)]))
            out.append(Clause(ev, [X, Y], [e(X, Z), at(od, Z, Y)]))
            out.append(Clause(od, [X, Y], [e(X, Z), at(ev, Z, Y)]))
        elif shape == "p_q":
            p = define([nk])
            q = define([nk])
            out.append(rng.choice([Clause(p, [node()]), Clause(p, [Y], [e(node(), Y)])]))
            out.append(Clause(q, [Y], [at(p, X), e(X, Y)]))
            out.append(Clause(p, [Y], [at(q, X), e(X, Y)]))
        elif shape == "ring":
            a = define([nk, nk])
            b = define([nk, nk])
            c = define([nk, nk])
            out.append(Clause(a, [X, Y], [e(X, Y)]))
            out.append(Clause(b, [X, Y], [at(a, X, Y)]))
            out.append(Clause(c, [X, Y], [at(b, X, Z), e(Z, Y)]))
            out.append(Clause(a, [X, Y], [at(c, X, Y)]))
        elif shape == "zero_pair":
            a = define([])
            b = define([])
            out.append(Clause(a, [], [e(node(), ANON)]))
            out.append(Clause(b, [], [at(a), e(ANON, node())]))
            out.append(Clause(a, [], [at(b)]))
        elif shape == "points_to":  # v = &o, v = w, v = *p, *p = w over one edge table
            pt = define([nk, nk])
            hp = define([nk, nk])
            O, P, Q = X, Z, W
            out.append(Clause(pt, [Y, O], [e(Y, O)]))
            out.append(Clause(pt, [Y, O], [e(Y, A), at(pt, A, O)]))
            load = [e(Y, P), at(pt, P, Q), at(hp, Q, O)]
            store = [e(P, B), at(pt, P, Q), at(pt, B, O)]
            rng.shuffle(load)
            rng.shuffle(store)
            out.append(Clause(pt, [Y, O], load))
            out.append(Clause(hp, [Q, O], store))
        elif shape == "square_pair":
            p = define([nk, nk])
            q = define([nk, nk])
            out.append(Clause(p, [X, Y], [e(X, Y)]))
            out.append(Clause(q, [X, Y], [at(p, X, Z), at(p, Z, Y)]))
            out.append(Clause(p, [X, Y], [at(q, X, Y)]))

        # A fact of a member; negation, comparisons and SUBTOTAL over the
        # lower strata in the rules.
        if rng.random() < 0.15:
            m = rng.choice(members)
            out.append(Clause(m, [node() if k == nk else self.const(k) for k in prog.kinds[m]]))
        for clause in out:
            if clause.body is not None and rng.random() < 0.45:
                self.decorate(prog, clause, available, node, nk)
        if rng.random() < 0.4:  # the first clause may be a recursive one
            rng.shuffle(out)
        prog.derived += members
        return out

    def decorate(self, prog, clause, available, node, nk):
        """Adds a negated atom, a comparison or a SUBTOTAL, over predicates
        of lower strata, to the body of a rule."""
        rng = self.rng
        bound = {}
        for lit in clause.body:
            if isinstance(lit, Atom):
                for t, k in zip(lit.args, prog.kinds[lit.pred]):
                    if isinstance(t, Var):
                        bound[t.name] = k
        pool = [v for v in VARIABLE_NAMES if v not in bound]
        rng.shuffle(pool)
        what = rng.choice(["not", "not", "compare", "compare", "subtotal"])
        if what == "not" or (what == "compare" and not bound):
            p = rng.choice(available)
            args = []
            for ty in prog.coltypes[p]:
                same = [v for v, k in bound.items() if k == self.kind_of(ty)]
                r = rng.random()
                if same and r < 0.6:
                    args.append(Var(rng.choice(sorted(same))))
                elif r < 0.85:
                    args.append(ANON)
                else:
                    args.append(self.const(ty))
            lit = Neg(Atom(p, args), rng.choice(NEGATION_KEYWORDS))
        elif what == "compare":
            left = rng.choice(sorted(bound))
            k = bound[left]
            others = [v for v, kk in bound.items() if kk == k and v != left]
            if others and rng.random() < 0.4:
                right = Var(rng.choice(sorted(others)))
            else:
                right = node() if k == nk and rng.random() < 0.7 else self.const(k)
            op = rng.choice(["<", "<=", "=", "=>", ">"]) if k == NUM else "="
            lit = Cmp(op, Var(left), right, rng.random() < 0.4)
        else:
            numeric = [p for p in available if NUM in prog.kinds[p]]
            lit = self.subtotal(prog, rng.choice(numeric or available), bound, pool.pop)
            if lit is None:
                return
            if rng.random() < 0.5:
                target = lit.aggs[0][2]
                clause.body.insert(rng.randint(0, len(clause.body)),
                                   Cmp(rng.choice(["<", "<=", "=>", ">"]), Var(target),
                                       self.const(NUM), False))
        clause.body.insert(rng.randint(0, len(clause.body)), lit)

    def derived_fact(self, prog, name):
        arity = prog.arity[name]
        if name not in prog.kinds:
            prog.kinds[name] = [self.rng.choice([NUM, TEXT]) for _ in range(arity)]
            prog.coltypes[name] = list(prog.kinds[name])
        return Clause(name, [self.const(k) for k in prog.kinds[name]])

    # -- one rule ------------------------------------------------------------

    def rule(self, prog, name, available):
        rng = self.rng
        fresh_pool = list(VARIABLE_NAMES)
        rng.shuffle(fresh_pool)
        used = set()
        counter = [0]

        def fresh():
            while fresh_pool:
                n = fresh_pool.pop()
                if n not in used:
                    used.add(n)
                    return n
            counter[0] += 1
            n = f"V{counter[0]}"
            used.add(n)
            return n

        bound = {}  # variable -> NUM | TEXT, bound by a plain atom or a SUBTOTAL
        body = []
        positives = []

        def pick_pred(prefer_numeric=False):
            cands = available
            if prefer_numeric:
                numeric = [p for p in available if NUM in prog.kinds[p]]
                if numeric:
                    cands = numeric
            # Derived predicates are picked more often, so that the strata stack up.
            weights = [1.0 if p in prog.derived else 0.7 for p in cands]
            return rng.choices(cands, weights=weights)[0]

        n_subtotals = 0
        if rng.random() < 0.3:
            n_subtotals = 2 if rng.random() < 0.1 else 1
        n_pos = rng.choices([0, 1, 2, 3], weights=[4, 40, 40, 16])[0]
        if n_subtotals and rng.random() < 0.35:
            n_pos = 0

        for _ in range(n_pos):
            if positives and rng.random() < 0.25:
                p = rng.choice(positives)  # a self-join
            else:
                p = pick_pred()
            args = []
            for ty in prog.coltypes[p]:
                k = self.kind_of(ty)
                same = [v for v, kk in bound.items() if kk == k]
                r = rng.random()
                if same and r < 0.3:
                    args.append(Var(rng.choice(same)))
                elif r < 0.45:
                    args.append(ANON)
                elif r < 0.55:
                    args.append(self.const(ty))
                else:
                    v = fresh()
                    bound[v] = k
                    args.append(Var(v))
            body.append(Atom(p, args))
            positives.append(p)

        for _ in range(n_subtotals):
            st = self.subtotal(prog, pick_pred(prefer_numeric=True), bound, fresh)
            if st is not None:
                body.insert(rng.randint(0, len(body)), st)

        # Comparisons between bound variables and constants.
        for _ in range(rng.choices([0, 1, 2], weights=[45, 40, 15])[0]):
            if not bound or rng.random() < 0.04:
                # Now and then one of two constants, which holds or not.
                kind = rng.choice([NUM, NUM, TEXT])
                op = rng.choice(["<", "<=", "=", "=>", ">"]) if kind == NUM else "="
                body.insert(rng.randint(0, len(body)),
                            Cmp(op, self.const(kind), self.const(kind), rng.random() < 0.3))
                continue
            left = rng.choice(sorted(bound))
            k = bound[left]
            others = [v for v, kk in bound.items() if kk == k and v != left]
            if others and rng.random() < 0.4:
                right = Var(rng.choice(others))
            else:
                right = self.const(NUM if k == NUM else TEXT)
            op = rng.choice(["<", "<=", "=", "=>", ">"]) if k == NUM else "="
            negated = rng.random() < 0.3
            lhs, rhs = Var(left), right
            if rng.random() < 0.2:
                lhs, rhs = rhs, lhs
            body.insert(rng.randint(0, len(body)), Cmp(op, lhs, rhs, negated))

        # Negated atoms: bound variables, constants, '_' and variables free
        # in the one literal.
        n_neg = rng.choices([0, 1, 2], weights=[45, 38, 17])[0]
        if not body:
            n_neg = max(n_neg, 1)
        for _ in range(n_neg):
            if positives and rng.random() < 0.35:
                p = rng.choice(positives)  # the same predicate plain and negated
            else:
                p = pick_pred()
            args = []
            free = {}
            for ty in prog.coltypes[p]:
                k = self.kind_of(ty)
                same = [v for v, kk in bound.items() if kk == k]
                r = rng.random()
                if same and r < 0.45:
                    args.append(Var(rng.choice(same)))
                elif r < 0.6:
                    args.append(ANON)
                elif r < 0.72:
                    args.append(self.const(ty))
                else:
                    again = [v for v, kk in free.items() if kk == k]
                    if again and rng.random() < 0.4:
                        args.append(Var(rng.choice(again)))
                    else:
                        v = fresh()
                        free[v] = k
                        args.append(Var(v))
            body.insert(rng.randint(0, len(body)), Neg(Atom(p, args), rng.choice(NEGATION_KEYWORDS)))

        # The head.
        arity = prog.arity[name]
        head = []
        kinds = prog.kinds.get(name)
        new_kinds = []
        for i in range(arity):
            if kinds is None:
                if bound and rng.random() < 0.85:
                    v = rng.choice(sorted(bound))
                    head.append(Var(v))
                    new_kinds.append(bound[v])
                else:
                    c = self.const(rng.choice([NUM, TEXT]))
                    head.append(c)
                    new_kinds.append(c.kind)
            else:
                cands = [v for v, kk in bound.items() if kk == kinds[i]]
                if cands and rng.random() < 0.85:
                    head.append(Var(rng.choice(sorted(cands))))
                else:
                    head.append(self.const(kinds[i]))
        if kinds is None:
            prog.kinds[name] = new_kinds
            prog.coltypes[name] = list(new_kinds)
        return Clause(name, head, body)

    def subtotal(self, prog, p, bound, fresh):
        """SUBTOTAL(p(...), [groups], [F(S, T)]...); binds the group
        variables and the targets in `bound`."""
        rng = self.rng
        coltypes = prog.coltypes[p]
        if not coltypes:
            return None
        local = {}
        args = []
        for ty in coltypes:
            k = self.kind_of(ty)
            r = rng.random()
            again = [v for v, kk in local.items() if kk == k]
            if r < 0.12:
                args.append(ANON)
            elif r < 0.2:
                args.append(self.const(ty))
            elif again and r < 0.27:
                args.append(Var(rng.choice(again)))
            else:
                v = fresh()
                local[v] = k
                args.append(Var(v))
        if not local:
            v = fresh()
            local[v] = self.kind_of(coltypes[0])
            args[0] = Var(v)
        names = list(local)
        groups = rng.sample(names, min(len(names), rng.choice([0, 0, 1, 1, 1, 2])))
        # A group item may be a variable that the rest of the body binds too.
        renamed = {}
        for g in groups:
            outer = [v for v, kk in bound.items() if kk == local[g] and v not in renamed.values()]
            if outer and rng.random() < 0.3:
                renamed[g] = rng.choice(sorted(outer))
        if renamed:
            args = [Var(renamed.get(a.name, a.name)) if isinstance(a, Var) else a for a in args]
            local = {renamed.get(v, v): k for v, k in local.items()}
            groups = [renamed.get(g, g) for g in groups]
        aggs = []
        for _ in range(2 if rng.random() < 0.25 else 1):
            func = rng.choice(["sum", "min", "max", "count"])
            numeric = [v for v, k in local.items() if k == NUM]
            if func != "count" and not numeric:
                func = "count"
            # The source is mostly no group item, but may be one.
            sources = numeric if func != "count" else list(local)
            plain = [v for v in sources if v not in groups]
            source = rng.choice(plain if plain and rng.random() < 0.9 else sources)
            # The target is mostly new, but may be a number the rest of the
            # body binds: then it is compared with the aggregate.
            # (The translator wants the targets of one SUBTOTAL distinct.)
            outer = [v for v, k in bound.items()
                     if k == NUM and v not in local and v not in (a[2] for a in aggs)]
            if outer and rng.random() < 0.1:
                target = rng.choice(sorted(outer))
            else:
                target = fresh()
            spelling = rng.choice([func, func.upper(), func.capitalize()])
            aggs.append((func, source, target, spelling))
        for g in groups:
            bound[g] = local[g]
        for _, _, target, _ in aggs:
            bound[target] = NUM
        return Subtotal(Atom(p, args), groups, aggs)


# ---------------------------------------------------------------------------
# Writing the program: rules file, schema, SQL tables, ASP
# ---------------------------------------------------------------------------


def term_text(t):
    if isinstance(t, Var):
        return t.name
    if t is ANON:
        return "_"
    return t.spelling


def atom_text(a, in_body=True):
    if not a.args:
        return a.pred + "()" if in_body else a.pred
    return a.pred + "(" + ", ".join(term_text(t) for t in a.args) + ")"


def literal_text(lit):
    if isinstance(lit, Atom):
        return atom_text(lit)
    if isinstance(lit, Neg):
        return lit.keyword + " " + atom_text(lit.atom)
    if isinstance(lit, Cmp):
        text = f"{term_text(lit.left)} {lit.op} {term_text(lit.right)}"
        return f"not({text})" if lit.negated else text
    if isinstance(lit, Subtotal):
        groups = "[" + ", ".join(lit.groups) + "]"
        aggs = ", ".join(f"[{sp}({s}, {t})]" for _, s, t, sp in lit.aggs)
        return f"SUBTOTAL({atom_text(lit.atom)}, {groups}, {aggs})"
    raise TypeError(lit)


def rules_text(prog, rng, clauses=None):
    """The rules file, with comments, clauses over several lines and CR LF
    line ends now and then; and where each clause is: ((line, column) of
    its first byte, (line, column) of its final '.'). `clauses` are the
    program's clauses, or those of them that go to the file."""
    text = "% generated"
    offsets = []
    for c in prog.clauses if clauses is None else clauses:
        head = atom_text(Atom(c.head, c.args), in_body=False)
        if rng.random() < 0.08:
            text += "\n% " + rng.choice(["next", "a comment: p(X) :- q(X).", "%%"])
        prefix = "/* a block\ncomment */ " if rng.random() < 0.04 else ""
        text += "\n" + prefix
        start = len(text)
        if c.body is None:
            text += head + "."
        else:
            text += head + " :-"
            for i, lit in enumerate(c.body):
                sep = " " if i == 0 else ("," if rng.random() < 0.85 else " ,")
                text += sep + ("\n    " if rng.random() < 0.12 else " " if i else "") + literal_text(lit)
            text += "." if rng.random() < 0.9 else " ."
        offsets.append((start, len(text) - 1))

    def place(offset):
        return (text.count("\n", 0, offset) + 1, offset - text.rfind("\n", 0, offset))

    end = "\r\n" if rng.random() < 0.2 else "\n"
    return end.join(text.split("\n")) + end, [(place(a), place(b)) for a, b in offsets]


def schema_text(prog, rng):
    end = "\r\n" if rng.random() < 0.2 else "\n"
    return "".join(f"{t.name}({', '.join(c for c, _ in t.columns)}){end}" for t in prog.tables)


def quote_ident(name):
    return '"' + name.replace('"', '""') + '"'


SQL_TYPES = {"int": "integer", "dec": "numeric", "text": "text"}


def create_tables_sql(prog):
    return "".join(
        f"CREATE TABLE {quote_ident(t.name)} ("
        + ", ".join(f"{quote_ident(c)} {SQL_TYPES[ty]}" for c, ty in t.columns) + ");\n"
        for t in prog.tables)


class AspWriter:
    """The program as ASP for clingo. Numbers are times 10 (clingo has no
    decimals); every other constant is a string."""

    def __init__(self, prog):
        self.prog = prog
        self.extra = []
        self.n = 0

    @staticmethod
    def pred(name):
        return asp_name(name)

    @staticmethod
    def term(t):
        if isinstance(t, Var):
            return "V" + t.name
        if t is ANON:
            return "_"
        if t.kind == NUM:
            return str(t.value)
        return '"' + t.value + '"'

    def atom(self, a):
        if not a.args:
            return self.pred(a.pred)
        return self.pred(a.pred) + "(" + ",".join(self.term(t) for t in a.args) + ")"

    def aux(self, head_vars, body):
        self.n += 1
        name = f"aux_{self.n}"
        head = name + ("(" + ",".join("V" + v for v in head_vars) + ")" if head_vars else "")
        self.extra.append(f"{head} :- {body}.")
        return head

    def body(self, lits):
        bound = set()
        for lit in lits:
            if isinstance(lit, Atom):
                bound.update(var_names(lit.args))
            elif isinstance(lit, Subtotal):
                bound.update(lit.groups)
                bound.update(t for _, _, t, _ in lit.aggs)
        out = []
        for lit in lits:
            if isinstance(lit, Atom):
                out.append(self.atom(lit))
            elif isinstance(lit, Neg):
                # Variables free in the literal are projected away first.
                keep = []
                for v in var_names(lit.atom.args):
                    if v in bound and v not in keep:
                        keep.append(v)
                out.append("not " + self.aux(keep, self.atom(lit.atom)))
            elif isinstance(lit, Cmp):
                op = {"<": "<", "<=": "<=", "=": "=", "=>": ">=", ">": ">"}[lit.op]
                if lit.negated:
                    op = {"<": ">=", "<=": ">", "=": "!=", ">=": "<", ">": "<="}[op]
                out.append(f"{self.term(lit.left)} {op} {self.term(lit.right)}")
            elif isinstance(lit, Subtotal):
                inner = self.atom(lit.atom)
                # The domain: the groups that have some binding (or, with no
                # group item, that the literal has a binding at all).
                out.append(self.aux(lit.groups, inner))
                everything = []
                for v in var_names(lit.atom.args):
                    if v not in everything:
                        everything.append(v)
                tuple_ = ",".join("V" + v for v in everything)
                for func, source, target, _ in lit.aggs:
                    if func == "count":
                        self.n += 1
                        c = f"Cnt{self.n}"
                        out.append(f"{c} = #count{{{tuple_} : {inner}}}")
                        out.append(f"V{target} = {c}*10")
                    else:
                        out.append(f"V{target} = #{func}{{V{source},{tuple_} : {inner}}}")
        return out

    def program(self):
        lines = []
        for c in self.prog.clauses:
            head = self.atom(Atom(c.head, c.args))
            if c.body is None:
                lines.append(head + ".")
            else:
                lines.append(head + " :- " + ", ".join(self.body(c.body)) + ".")
        for name in self.prog.derived:
            lines.append(f"#show {self.pred(name)}/{self.prog.arity[name]}.")
        return "\n".join(self.extra + lines) + "\n"


# ---------------------------------------------------------------------------
# Strata
# ---------------------------------------------------------------------------


@dataclass
class Strata:
    order: list  # the derived predicates: each cycle after what it reads, ties in file order
    refused: list  # the cycles that a script cannot hold, mutual or non-linear, in file order


def strata(prog):
    """The derived predicates of a program in the order in which --run
    prints them: the cycles of predicates that read each other (one
    predicate alone, unless it reads itself, is no cycle), each after every
    cycle it reads; among those ready the one with the first clause
    earliest in the file comes first, and so do the predicates of a cycle."""
    clauses = prog.clauses
    schema = {t.name for t in prog.tables}
    first = {}
    for i, c in enumerate(clauses):
        if c.head not in schema:
            first.setdefault(c.head, i)
    reads = {p: set() for p in first}
    for c in clauses:
        for lit in c.body or []:
            atom = lit.atom if isinstance(lit, (Neg, Subtotal)) else lit
            if isinstance(atom, Atom) and atom.pred in first:
                reads[c.head].add(atom.pred)

    def reachable(p):
        seen, todo = set(), [p]
        while todo:
            for q in reads[todo.pop()]:
                if q not in seen:
                    seen.add(q)
                    todo.append(q)
        return seen

    reach = {p: reachable(p) for p in first}
    part = {p: frozenset([p] + [q for q in reach[p] if p in reach[q]]) for p in first}
    parts = set(part.values())
    waiting = {s: {part[q] for p in s for q in reads[p]} - {s} for s in parts}
    ready = [(min(first[p] for p in s), sorted(s)) for s in parts if not waiting[s]]
    heapq.heapify(ready)
    order = []
    while ready:
        _, members = heapq.heappop(ready)
        done = part[members[0]]
        order += sorted(members, key=first.get)
        for s in parts:
            if done in waiting[s]:
                waiting[s].discard(done)
                if not waiting[s]:
                    heapq.heappush(ready, (min(first[p] for p in s), sorted(s)))
    refused = []
    for s in sorted(parts, key=lambda s: min(first[p] for p in s)):
        members = sorted(s, key=first.get)
        twice = any(c.head in s and sum(isinstance(lit, Atom) and lit.pred in s for lit in c.body or []) > 1
                    for c in clauses)
        if len(s) > 1 or twice:
            refused.append(members)
    return Strata(order, refused)


# ---------------------------------------------------------------------------
# Rows
# ---------------------------------------------------------------------------


def asp_name(name):
    """A predicate's name for clingo, which takes ASCII names only."""
    if name.isascii():
        return "p_" + name
    return "px_" + name.encode("utf-8").hex()


def parse_clingo_atom(text):
    m = re.fullmatch(r"(p_\w+?|px_[0-9a-f]+)(?:\((.*)\))?", text, re.ASCII)
    if not m:
        raise ValueError(f"unexpected atom in clingo's answer: {text}")
    name, args = m.group(1), m.group(2)
    name = name[2:] if name.startswith("p_") else bytes.fromhex(name[3:]).decode("utf-8")
    if args is None:
        return name, ()
    values = []
    for a in args.split(","):
        values.append(a[1:-1] if a.startswith('"') else int(a))
    return name, tuple(values)


def run_clingo(clingo, asp):
    proc = subprocess.run([clingo, "--outf=2", "-Wnone"], input=asp, capture_output=True,
                          encoding="utf-8", timeout=60)
    if proc.returncode not in (10, 30):
        raise RuntimeError(f"clingo exited {proc.returncode}: {proc.stderr.strip()}")
    answer = json.loads(proc.stdout)
    witnesses = answer["Call"][-1].get("Witnesses", [])
    if len(witnesses) != 1:
        raise RuntimeError(f"clingo gave {len(witnesses)} answer sets")
    rows = {}
    for atom in witnesses[0]["Value"]:
        name, values = parse_clingo_atom(atom)
        rows.setdefault(name, set()).add(values)
    return rows


def sql_value(value, kind):
    """A value read from an engine, in the form of clingo's: numbers times
    10 as int, texts as str. Anything else stays tagged and so differs."""
    if kind == NUM:
        if isinstance(value, bool) or value is None:
            return ("not a number", value)
        if isinstance(value, int):
            return value * 10
        if isinstance(value, float):
            scaled = value * 10
            if abs(scaled - round(scaled)) < 1e-6:
                return int(round(scaled))
            return ("not tenths", value)
        if isinstance(value, decimal.Decimal):
            scaled = value * 10
            if scaled == scaled.to_integral_value():
                return int(scaled)
            return ("not tenths", str(value))
        return ("not a number", value)
    if isinstance(value, str):
        return value
    return ("not a text", value)


def convert_rows(raw_rows, kinds):
    """Rows of a view as a list of tuples in clingo's form. A view without
    arguments has the one column holds: its row (1) becomes ()."""
    out = []
    for row in raw_rows:
        if not kinds:
            if len(row) == 1 and sql_value(row[0], NUM) == 10:
                out.append(())
            else:
                out.append(("holds is not 1",) + tuple(row))
            continue
        if len(row) != len(kinds):
            out.append(("wrong column count",) + tuple(row))
            continue
        out.append(tuple(sql_value(v, k) for v, k in zip(row, kinds)))
    return out


def show_rows(rows):
    def key(r):
        return tuple((0, x) if isinstance(x, int) else (1, str(x)) for x in r)
    return "{" + ", ".join(
        "(" + ", ".join(repr(x) for x in r) + ")" for r in sorted(rows, key=key)) + "}"


def value_text(value):
    """A value as --run prints it: a symbol bare when it is a plain
    lower-case name, else quoted with \\" and \\\\; a number as an integer when
    it has no fraction, else in its shortest form."""
    if isinstance(value, int):
        sign = "-" if value < 0 else ""
        whole, tenth = divmod(abs(value), 10)
        return f"{sign}{whole}" + (f".{tenth}" if tenth else "")
    if re.fullmatch(r"[a-z][A-Za-z0-9_]*", value, re.ASCII):
        return value
    return '"' + value.replace("\\", "\\\\").replace('"', '\\"') + '"'


def row_key(row):
    """The order of --run's lines: numbers by value before symbols, symbols
    by their UTF-8 bytes, position by position."""
    return tuple((0, v) if isinstance(v, int) else (1, v.encode("utf-8")) for v in row)


def facts_to_files(prog, clauses, rng):
    """The facts of schema tables among `clauses` as the lines of files of
    facts, by table, and the clauses that stay in the rules file: the
    others, and facts that a tab-separated field cannot hold."""
    table_of = {t.name: t for t in prog.tables}
    facts, kept = {}, []
    for c in clauses:
        if c.head in table_of and c.body is None and all(map(fits_tsv, c.args)) and (
                c.args and not (len(c.args) == 1 and c.args[0].value == "")):
            facts.setdefault(c.head, []).append("\t".join(tsv_field(a, rng) for a in c.args))
        else:
            kept.append(c)
    return facts, kept


def write_facts(folder, facts):
    """The files of facts in `folder`/facts; the folder, and the files as
    bytes by name."""
    directory = os.path.join(folder, "facts")
    os.makedirs(directory, exist_ok=True)
    files = {}
    for name, lines in facts.items():
        data = "".join(line + "\n" for line in lines).encode("utf-8")
        with open(os.path.join(directory, name + ".facts"), "wb") as f:
            f.write(data)
        files[f"facts/{name}.facts"] = data
    return directory, files


CLASSIC_NUMBER = re.compile(r"[+-]?\d+([.,]\d+)?")


def fits_tsv(const):
    """Whether a field of a file of facts reads back as the constant: a
    number, or a text that reads as no number and holds no tab or line
    break."""
    if const.kind == NUM:
        return True
    return not CLASSIC_NUMBER.fullmatch(const.value) and not any(c in const.value for c in "\t\n\r")


def tsv_field(const, rng):
    """A constant as a field of a file of facts: a number with a decimal
    point or comma, now and then with zeros before it; a text as it is."""
    if const.kind != NUM:
        return const.value
    text = value_text(const.value)
    if rng.random() < 0.3:
        text = text.replace(".", ",")
    if rng.random() < 0.2 and not text.startswith("-"):
        text = "00" + text
    return text


def tsv_lines(name, rows):
    """The lines --run --format tsv prints for a predicate with these rows:
    its name, then each row's values separated by tabs."""
    def field(value):
        return value_text(value) if isinstance(value, int) else value
    return ["# " + name] + ["\t".join(field(v) for v in row) for row in sorted(rows, key=row_key)]


def answer_lines(name, rows):
    """The lines --run prints for a predicate with these rows."""
    return [name + ("(" + ", ".join(value_text(v) for v in row) + ")" if row else "") + "."
            for row in sorted(rows, key=row_key)]


RUN_LINE = re.compile(r"([^\s(.]+)(?:\((.*)\))?\.")
RUN_VALUE = re.compile(r'"((?:[^"\\]|\\.)*)"|(-?\d+(?:\.\d+)?)|([a-z][A-Za-z0-9_]*)')


def parse_run_line(line):
    """(predicate, row) of a line that --run printed, the row in clingo's
    form; None when the line is none of its form."""
    m = RUN_LINE.fullmatch(line)
    if not m:
        return None
    if m.group(2) is None:
        return m.group(1), ()
    values, text = [], m.group(2)
    pos = 0
    while True:
        v = RUN_VALUE.match(text, pos)
        if not v:
            return None
        if v.group(1) is not None:
            values.append(re.sub(r"\\(.)", r"\1", v.group(1)))
        elif v.group(2) is not None:
            tenths = decimal.Decimal(v.group(2)) * 10
            values.append(int(tenths) if tenths == tenths.to_integral_value() else ("not tenths", v.group(2)))
        else:
            values.append(v.group(3))
        pos = v.end()
        if pos == len(text):
            return m.group(1), tuple(values)
        if not text.startswith(", ", pos):
            return None
        pos += 2


# ---------------------------------------------------------------------------
# Engines
# ---------------------------------------------------------------------------


class EngineError(Exception):
    pass


def table_counts_sql(prog):
    """One row per schema table: its name and how many rows it holds."""
    return " UNION ALL ".join(f"SELECT '{t.name}', count(*) FROM {quote_ident(t.name)}"
                              for t in prog.tables)


def run_sqlite(prog, script, twice=False, create=True):
    """The script on a fresh database (with `create`, whose schema tables
    are made first); `twice`: run once more, which must succeed and leave
    the schema tables' rows as they were."""
    con = sqlite3.connect(":memory:")
    try:
        if create:
            con.executescript(create_tables_sql(prog))
        try:
            con.executescript(script)
            if twice:
                counts = con.execute(table_counts_sql(prog)).fetchall()
                con.executescript(script)
                again = con.execute(table_counts_sql(prog)).fetchall()
                if again != counts:
                    raise EngineError(f"SQLite: the second run changed the tables: {counts} -> {again}")
        except sqlite3.Error as e:
            raise EngineError(f"SQLite{' (second run)' if twice else ''}: {e}")
        result = {}
        for name in prog.derived:
            try:
                cur = con.execute(f"SELECT * FROM {quote_ident(name)}")
            except sqlite3.Error as e:
                raise EngineError(f"SQLite, reading {name}: {e}")
            result[name] = cur.fetchall()
        return result
    finally:
        con.close()


def find_pg_bin(tool):
    path = shutil.which(tool)
    if path:
        return path
    found = sorted(glob.glob(f"/usr/lib/postgresql/*/bin/{tool}"))
    return found[-1] if found else None


# Run as: python3 -c WATCHDOG BASE WORKDIR PG_CTL DATA [runuser -u postgres --],
# with a pipe as stdin whose other end only the test holds: the end of the
# input means that the test is over, however it ended.
WATCHDOG = """
import shutil, subprocess, sys
base, workdir, pg_ctl, data, as_user = sys.argv[1], sys.argv[2], sys.argv[3], sys.argv[4], sys.argv[5:]
sys.stdin.read()
subprocess.run(as_user + [pg_ctl, "-D", data, "-m", "immediate", "-w", "stop"],
               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
shutil.rmtree(base, ignore_errors=True)
shutil.rmtree(workdir, ignore_errors=True)
"""


class PostgresServer:
    """A throwaway server: its data folder and socket in one temporary
    folder, no TCP, run by user postgres when we are root."""

    USER = "d2s"

    def __init__(self, workdir):
        self.workdir = workdir  # the test's own files, for the watchdog
        self.base = None
        self.data = None
        self.pg_ctl = None
        self.as_user = []
        self.started = False
        self.watchdog = None

    @staticmethod
    def missing():
        for tool in ("psql", "initdb", "pg_ctl"):
            if find_pg_bin(tool) is None:
                return f"'{tool}' not found (Debian package postgresql)"
        if os.geteuid() == 0:
            if shutil.which("runuser") is None:
                return "running as root, and 'runuser' is missing"
            try:
                pwd.getpwnam("postgres")
            except KeyError:
                return "running as root, and there is no user 'postgres' to run the server"
        return None

    def start(self):
        self.psql = find_pg_bin("psql")
        initdb = find_pg_bin("initdb")
        self.pg_ctl = find_pg_bin("pg_ctl")
        self.base = tempfile.mkdtemp(prefix="d2s-pg-")
        self.data = os.path.join(self.base, "data")
        if os.geteuid() == 0:
            pw = pwd.getpwnam("postgres")
            os.chown(self.base, pw.pw_uid, pw.pw_gid)
            self.as_user = ["runuser", "-u", "postgres", "--"]
        subprocess.run(self.as_user + [initdb, "-D", self.data, "-U", self.USER, "--auth=trust",
                                       "--no-locale", "-E", "UTF8", "--no-sync"],
                       check=True, capture_output=True, text=True, cwd=self.base)
        with open(os.path.join(self.data, "postgresql.conf"), "a") as conf:
            conf.write("\nlisten_addresses = ''\n"
                       f"unix_socket_directories = '{self.base}'\n"
                       "port = 5432\nfsync = off\nsynchronous_commit = off\n"
                       "full_page_writes = off\n"
                       # The tables have no statistics, so the planner's
                       # guesses make deep views look costly enough to JIT
                       # compile: seconds per query on a dozen rows.
                       "jit = off\n")
        self.started = True
        # Should this process be killed outright (a test timeout sends
        # SIGKILL), the watchdog stops the server and removes its folder.
        self.watchdog = subprocess.Popen(
            [sys.executable, "-c", WATCHDOG, self.base, self.workdir, self.pg_ctl, self.data]
            + self.as_user,
            start_new_session=True, stdin=subprocess.PIPE, stdout=subprocess.DEVNULL,
            stderr=subprocess.DEVNULL)
        subprocess.run(self.as_user + [self.pg_ctl, "-D", self.data, "-w", "-t", "60",
                                       "-l", os.path.join(self.base, "server.log"), "start"],
                       check=True, capture_output=True, text=True, cwd=self.base)

    def stop(self):
        if self.started:
            subprocess.run(self.as_user + [self.pg_ctl, "-D", self.data, "-m", "immediate", "-w",
                                           "stop"], capture_output=True, text=True, cwd=self.base)
            self.started = False
        if self.watchdog is not None:
            self.watchdog.stdin.close()  # it finds the server stopped
            self.watchdog.wait()
            self.watchdog = None
        if self.base:
            shutil.rmtree(self.base, ignore_errors=True)
            self.base = None

    def log_tail(self):
        try:
            with open(os.path.join(self.base, "server.log")) as f:
                return f.read()[-3000:]
        except OSError:
            return ""

    def run(self, prog, script, number, twice=False, create=True):
        """The script in a schema of its own (with `create`, whose schema
        tables are made first); `twice`: run once more, which must leave the
        schema tables' rows as they were."""
        schema = f"prog_{number}"
        parts = [f"CREATE SCHEMA {schema};", f"SET search_path TO {schema};",
                 create_tables_sql(prog) if create else "", "\\o /dev/null", script, "\\o"]
        if twice:
            parts += ["\\echo @@counts", table_counts_sql(prog) + ";",
                      "\\o /dev/null", script, "\\o", "\\echo @@counts", table_counts_sql(prog) + ";"]
        for i, name in enumerate(prog.derived):
            parts.append(f"\\echo @@view {i}")
            parts.append(f"SELECT * FROM {quote_ident(name)};")
        parts.append(f"\\echo @@end")
        parts.append("SET search_path TO public;")
        parts.append(f"DROP SCHEMA {schema} CASCADE;")
        proc = subprocess.run(
            [self.psql, "-X", "-q", "-A", "-t", "-F", "|", "-v", "ON_ERROR_STOP=1",
             "-h", self.base, "-p", "5432", "-U", self.USER, "-d", "postgres"],
            input="\n".join(parts) + "\n", capture_output=True, encoding="utf-8",
            env=dict(os.environ, PGCLIENTENCODING="UTF8"), timeout=120)
        if proc.returncode != 0 or "@@end" not in proc.stdout:
            raise EngineError(f"PostgreSQL (psql exit {proc.returncode}): {proc.stderr.strip()}")
        if twice:
            counts = proc.stdout.split("@@counts\n")
            if len(counts) < 3 or counts[1] != counts[2].split("@@view")[0]:
                raise EngineError("PostgreSQL: the second run changed the tables: "
                                  + " -> ".join(c.split("@@view")[0].strip() for c in counts[1:]))
        result = {}
        current = None
        for line in proc.stdout.split("\n"):
            if line.startswith("@@view "):
                current = prog.derived[int(line.split()[1])]
                result[current] = []
                continue
            if line == "@@end":
                break
            if current is None or line == "":
                continue
            result[current].append(line.split("|"))
        return result


def pg_row(cells, kinds):
    """The cells that psql printed as values: a number column's cells as
    Decimal, a text column's as they are ('007' stays a text)."""
    row = []
    for i, cell in enumerate(cells):
        kind = kinds[i] if i < len(kinds) else NUM
        if kind == NUM:
            row.append(decimal.Decimal(cell) if re.fullmatch(r"-?\d+(\.\d+)?", cell)
                       else ("not a number", cell))
        else:
            row.append(cell)
    return row


# ---------------------------------------------------------------------------
# The differential run
# ---------------------------------------------------------------------------

MODES = ("sqlite", "postgres", "run")


@dataclass
class Outcome:
    title: str
    failed: bool
    lines: list = field(default_factory=list)  # what to print when it failed
    files: dict = field(default_factory=dict)  # file name -> bytes, for --save-failures


def decode_messages(raw):
    """stderr as text: UTF-8 when it is that, else Windows-1250 (the bytes
    of names from the input files)."""
    try:
        return raw.decode("utf-8")
    except UnicodeDecodeError:
        return raw.decode("cp1250", errors="replace")


def names_word(word, text):
    return re.search(r"(?<![\w])" + re.escape(word) + r"(?![\w])", text) is not None


def file_state(path):
    """The bytes' digest of a file (None when there is none) and the names
    in its folder, to see that a run left both as they were."""
    try:
        with open(path, "rb") as f:
            digest = hashlib.sha256(f.read()).hexdigest()
    except FileNotFoundError:
        digest = None
    return digest, sorted(os.listdir(os.path.dirname(path)))


def make_database(path, tables):
    """A SQLite file holding `tables`: (name, [(column, "int" | "dec" |
    "text")], rows); the columns typed as create_tables_sql types them."""
    con = sqlite3.connect(path)
    try:
        for name, columns, rows in tables:
            con.execute(f"CREATE TABLE {quote_ident(name)} ("
                        + ", ".join(f"{quote_ident(c)} {SQL_TYPES.get(ty, ty)}" for c, ty in columns) + ")")
            con.executemany(f"INSERT INTO {quote_ident(name)} VALUES ("
                            + ", ".join("?" * len(columns)) + ")", rows)
        con.commit()
    finally:
        con.close()


def database_text(tables):
    out = []
    for name, columns, rows in tables:
        out.append(f"CREATE TABLE {quote_ident(name)} ("
                   + ", ".join(f"{quote_ident(c)} {SQL_TYPES.get(ty, ty)}" for c, ty in columns) + ");")
        out += [f"  {tuple(r)!r}" for r in rows]
    return out


class Runner:
    def __init__(self, args):
        self.args = args
        self.cli = args.cli
        self.clingo = args.clingo
        self.workdir = tempfile.mkdtemp(prefix="d2s-diff-")
        self.dumped = {}  # the calls dumped so far, by the name of their folder
        self.dump_lock = threading.Lock()

    def folder(self, name):
        path = os.path.join(self.workdir, name)
        os.makedirs(path, exist_ok=True)
        return path

    def call(self, folder, schema, rules, options):
        """Runs datalog2sql on the two files, written in Windows-1250.
        Returns the process (stdout and stderr as bytes) and the rules
        file's path."""
        sp = os.path.join(folder, "databazy.txt")
        rp = os.path.join(folder, "dotazy.txt")
        with open(sp, "wb") as f:
            f.write(schema.encode("cp1250"))
        with open(rp, "wb") as f:
            f.write(rules.encode("cp1250"))
        options = options + ["--schema", sp, "--rules", rp]
        self.dump(folder, options)
        proc = subprocess.run([self.cli] + options, capture_output=True, timeout=60)
        return proc, rp

    def dump(self, folder, options, stdin=None):
        """With --dump DIR, a copy of the call's folder as it is before the
        call, DIR/<folder>-<n> (n counts the calls in that folder), holding
        `args`: the options, NUL-terminated, with the paths inside the
        folder made relative to it; and `stdin`, the standard input, where
        there is one. Another build run there with those options reads the
        same input."""
        if not self.args.dump:
            return
        name = os.path.relpath(folder, self.workdir).replace(os.sep, "_")
        with self.dump_lock:
            number = self.dumped[name] = self.dumped.get(name, 0) + 1
        case = os.path.join(self.args.dump, f"{name}-{number}")
        shutil.copytree(folder, case, dirs_exist_ok=True)
        inside = os.path.join(folder, "")
        with open(os.path.join(case, "args"), "wb") as f:
            for option in options:
                if option.startswith(inside):
                    option = option[len(inside):]
                f.write(option.encode("utf-8", errors="surrogateescape") + b"\0")
        if stdin is not None:
            with open(os.path.join(case, "stdin"), "wb") as f:
                f.write(stdin)

    @staticmethod
    def failure(title, schema, rules, output, lines, files=None):
        text = ["--- databazy.txt (schema)", schema.rstrip("\r\n"),
                "--- dotazy.txt (rules)", rules.rstrip("\r\n")]
        if output:
            text += ["--- stdout", output.rstrip("\n")]
        saved = {"databazy.txt": schema.encode("cp1250"), "dotazy.txt": rules.encode("cp1250")}
        saved.update(files or {})
        return Outcome(title, True, text + lines, saved)

    # -- scripts -------------------------------------------------------------

    def check_program(self, dialect, number, pg=None):
        seed = f"{self.args.seed}:{dialect}:{number}"
        rng = random.Random(seed)
        prog = Generator(rng).program(dialect)
        schema = schema_text(prog, rng)
        # A fifth of the scripts stand alone: they create the tables, and the
        # facts of the schema tables come from files (-F).
        facts = None
        if number % 5 == 3 and not strata(prog).refused:
            facts, kept = facts_to_files(prog, prog.clauses, rng)
            rules, spans = rules_text(prog, rng, kept)
        else:
            rules, spans = rules_text(prog, rng)
        # A third of the scripts keep the derived predicates as tables.
        materialize = number % 3 == 2
        title = (f"{dialect} program {number} (seed {seed}){', --materialize' if materialize else ''}"
                 f"{', --create-tables -F' if facts is not None else ''}")
        folder = self.folder(f"{dialect}-{number}")
        try:
            return self.check_script(title, dialect, number, pg, prog, schema, rules, spans, folder,
                                     materialize, facts)
        finally:
            shutil.rmtree(folder, ignore_errors=True)

    def check_script(self, title, dialect, number, pg, prog, schema, rules, spans, folder,
                     materialize=False, facts=None):
        # Python's sqlite3 runs SQL only, not the commands of the sqlite3 shell.
        options = (["--dialect", dialect] + (["--materialize"] if materialize else [])
                   + (["--sql-only"] if dialect == "sqlite" else []))
        if facts is not None:
            directory, _ = write_facts(folder, facts)
            options += ["--create-tables", "-F", directory]
        proc, rp = self.call(folder, schema, rules, options)
        stderr = decode_messages(proc.stderr)
        try:
            script = proc.stdout.decode("utf-8")
        except UnicodeDecodeError as e:
            return self.failure(title, schema, rules, proc.stdout.decode("utf-8", errors="replace"),
                                [f"the script is no UTF-8: {e}"])
        refused = strata(prog).refused
        if refused:
            problems = refusal_problems(rp, proc.returncode, script, stderr, prog.clauses, spans, refused)
            if problems:
                return self.failure(title, schema, rules, script,
                                    ["--- refused cycles: " + "; ".join(", ".join(c) for c in refused),
                                     "--- stderr", stderr.rstrip()] + problems)
            return Outcome(title, False)
        if proc.returncode != 0 or stderr:
            return self.failure(title, schema, rules, script or None,
                                [f"datalog2sql exited {proc.returncode}", "--- stderr", stderr.rstrip()])
        asp = AspWriter(prog).program()
        try:
            expected = run_clingo(self.clingo, asp)
        except (RuntimeError, ValueError, subprocess.TimeoutExpired) as e:
            return self.failure(title, schema, rules, script,
                                [f"clingo failed on the reference program: {e}", "--- ASP", asp])
        try:
            # A quarter of the scripts run twice, as a user runs a script again.
            twice = number % 4 == 1
            create = facts is None
            if dialect == "sqlite":
                actual_raw = run_sqlite(prog, script, twice, create)
            else:
                actual_raw = pg.run(prog, script, number, twice, create)
        except (EngineError, subprocess.TimeoutExpired) as e:
            return self.failure(title, schema, rules, script, [str(e)])
        lines = []
        for name in prog.derived:
            kinds = prog.kinds[name]
            raw = actual_raw.get(name, [])
            if dialect == "postgres":
                raw = [pg_row(row, kinds) for row in raw]
            got_list = convert_rows(raw, kinds)
            got = set(got_list)
            want = expected.get(name, set())
            if got != want or len(got_list) != len(got):
                lines.append(f"--- predicate {name}/{len(kinds)} ({', '.join(kinds) or 'holds'})")
                lines.append(f"  clingo:  {show_rows(want)}")
                lines.append(f"  {dialect}: {show_rows(got)}")
                if len(got_list) != len(got):
                    lines.append(f"  the view returned {len(got_list)} rows, {len(got)} distinct")
                lines += row_differences(want, got)
        if lines:
            if self.args.show_asp:
                lines += ["--- ASP", asp]
            return self.failure(title, schema, rules, script, lines)
        return Outcome(title, False)

    # -- --run -----------------------------------------------------------------

    def check_run(self, number):
        seed = f"{self.args.seed}:run:{number}"
        rng = random.Random(seed)
        prog = Generator(rng).program("run")
        schema = schema_text(prog, rng)
        order = strata(prog).order
        # Mostly a database that holds some of the facts (some of them also
        # in the rules file) and not every table; sometimes also a table
        # named as a derived predicate, which the program does not read.
        database = None
        written = prog.clauses
        filled = set()
        if rng.random() < 0.7:
            table_of = {t.name: t for t in prog.tables}
            rows = {t.name: [] for t in prog.tables}
            written = []
            for c in prog.clauses:
                r = rng.random()
                if c.head in table_of and r < 0.55:
                    rows[c.head].append(db_row(c.args, table_of[c.head].columns, rng))
                if c.head not in table_of or r >= 0.45:
                    written.append(c)
            database = [(t.name, t.columns, rows[t.name]) for t in prog.tables
                        if rows[t.name] or rng.random() < 0.7]
            if order and rng.random() < 0.1:
                name = rng.choice(order)
                database.append((name, [(f"c{i + 1}", "text") for i in range(max(1, prog.arity[name]))],
                                 [("junk",) * max(1, prog.arity[name])]))
            rng.shuffle(database)
            filled = {name for name, _, rows in database if rows}
        # Now and then the facts of schema tables come from a folder of
        # files (-F), each value as it is; those that a tab-separated field
        # cannot hold stay in the rules file. The answers are then read as
        # TSV.
        facts = None
        if rng.random() < 0.3:
            facts, written = facts_to_files(prog, written, rng)
            filled |= set(facts)
        filled |= {c.head for c in written if c.body is None}
        rules, _ = rules_text(prog, rng, written)
        queries = []
        if order and rng.random() < 0.25:
            queries = rng.sample(order, rng.randint(1, min(3, len(order))))
            if rng.random() < 0.2:
                queries.append(queries[0])
        atoms = bool(order) and rng.random() < 0.3
        title = f"run program {number} (seed {seed})"
        folder = self.folder(f"run-{number}")
        try:
            return self.run_program(title, prog, schema, rules, order, database, queries, folder,
                                    rng if atoms else None, filled, facts)
        finally:
            shutil.rmtree(folder, ignore_errors=True)

    def run_program(self, title, prog, schema, rules, order, database, queries, folder, atom_rng=None,
                    filled=None, facts=None):
        asp = AspWriter(prog).program()
        try:
            expected = run_clingo(self.clingo, asp)
        except (RuntimeError, ValueError, subprocess.TimeoutExpired) as e:
            return self.failure(title, schema, rules, "", [f"clingo failed on the reference program: {e}",
                                                           "--- ASP", asp])
        # The rows that each query atom asks for, by predicate.
        matches = {}
        if atom_rng is not None:
            for name in atom_rng.sample(order, atom_rng.randint(1, min(2, len(order)))):
                text, match = query_atom(name, prog.arity[name], expected.get(name, set()), atom_rng)
                queries = queries + [text]
                matches.setdefault(name, []).append(match)
        options = ["--run"]
        files = {}
        setting = ["--- options: " + " ".join(["--run"] + (["--db FILE"] if database is not None else [])
                                              + [f"--query {q}" for q in queries])]
        if database is not None:
            path = os.path.join(self.folder(os.path.join(os.path.basename(folder), "db")), "base.db")
            make_database(path, database)
            before = file_state(path)
            options += ["--db", path]
            with open(path, "rb") as f:
                files["base.db"] = f.read()
            setting += ["--- the database"] + database_text(database)
        for q in queries:
            options += ["--query", q]
        if facts is not None:
            directory, written = write_facts(folder, facts)
            files.update(written)
            options += ["-F", directory, "--format", "tsv"]
            setting[0] += " -F facts --format tsv"
        proc, _ = self.call(folder, schema, rules, options)
        lines = []
        if database is not None and file_state(path) != before:
            lines.append("the database file or its folder changed: "
                         f"{before} -> {file_state(path)}")
        stderr = decode_messages(proc.stderr)
        try:
            out = proc.stdout.decode("utf-8")
        except UnicodeDecodeError as e:
            out = proc.stdout.decode("utf-8", errors="replace")
            lines.append(f"the output is no UTF-8: {e}")
        if proc.returncode != 0 or (filled is None and without_warnings(stderr)):
            lines += [f"datalog2sql exited {proc.returncode}", "--- stderr", stderr.rstrip()]
        shown = [p for p in order if not queries or p in queries or p in matches]

        def rows(p):
            every = expected.get(p, set())
            if p in queries or p not in matches:
                return every
            return {row for row in every if any(match(row) for match in matches[p])}

        lines_of = tsv_lines if facts is not None else answer_lines
        want = "".join(line + "\n" for p in shown for line in lines_of(p, rows(p)))
        if out != want and proc.returncode == 0:
            lines += output_differences(want, out, shown, prog.derived)
        if filled is not None and proc.returncode == 0:
            nothing = not any(rows(p) for p in shown)
            problems = warning_problems(stderr, prog, filled, bool(queries), nothing, database)
            if problems:
                lines += problems + ["--- stderr", stderr.rstrip()]
        if lines:
            if self.args.show_asp:
                lines += ["--- ASP", asp]
            return self.failure(title, schema, rules, out, setting + lines, files)
        return Outcome(title, False)

    # -- the fixed cases ---------------------------------------------------------

    def check_error_case(self, case):
        title = f"error case: {case.title}"
        folder = self.folder("error-case")
        problems = []
        try:
            for mode in MODES:
                options = ["--run"] if mode == "run" else ["--dialect", mode]
                proc, rp = self.call(folder, ERROR_SCHEMA, case.rules, options)
                problems += [f"{mode}: {p}" for p in case.check(rp, proc, mode)]
        finally:
            shutil.rmtree(folder, ignore_errors=True)
        if problems:
            return self.failure(title, ERROR_SCHEMA, case.rules, None, problems)
        return Outcome(title, False)

    def check_run_case(self, case):
        title = f"run case: {case.title}"
        folder = self.folder("run-case")
        try:
            options = ["--run"] + case.options
            path = os.path.join(self.folder("run-case/db"), "base.db")
            if case.database is not None:
                make_database(path, case.database)
            elif case.file_bytes is not None:
                with open(path, "wb") as f:
                    f.write(case.file_bytes)
            if case.database is not None or case.file_bytes is not None or case.missing_db:
                options += ["--db", path]
            before = file_state(path)
            proc, _ = self.call(folder, case.schema, case.rules, options)
            after = file_state(path)
        finally:
            shutil.rmtree(folder, ignore_errors=True)
        out = proc.stdout.decode("utf-8", errors="replace")
        stderr = decode_messages(proc.stderr)
        problems = []
        if proc.returncode != case.status:
            problems.append(f"exit status {proc.returncode}, expected {case.status}")
        if after != before:
            problems.append(f"the database file or its folder changed: {before} -> {after}")
        if case.status == 0:
            if without_warnings(stderr):
                problems.append(f"stderr not empty: {stderr.rstrip()!r}")
            if out != case.stdout:
                problems += output_differences(case.stdout, out, None, None)
        else:
            if out:
                problems.append(f"stdout not empty: {out[:300]!r}")
            if len(stderr.splitlines()) != 1:
                problems.append(f"expected one line on stderr: {stderr!r}")
        if problems:
            shown = ["--run"] + (["--db FILE"] if "--db" in options else []) + case.options
            return self.failure(title, case.schema, case.rules, out, ["--- options: " + " ".join(shown)]
                                + (database_text(case.database) if case.database else []) + problems)
        return Outcome(title, False)


EMPTY_TABLE = re.compile(r"'(.*)' has no rows: (.*)")
NOTHING_PRINTED = "nothing to print: "


def without_warnings(stderr):
    """stderr without the warnings of a run about what is empty."""
    return "".join(line + "\n" for line in stderr.splitlines()
                   if not EMPTY_TABLE.fullmatch(line) and not line.startswith(NOTHING_PRINTED))


def warning_problems(stderr, prog, filled, queried, printed_nothing, database):
    """The warnings of a run: a line for each schema table that nothing
    fills (every such table when nothing is queried; with queries, only
    such tables), and one that says that nothing is printed when nothing
    is."""
    problems = []
    lines = stderr.splitlines()
    empty = [t.name for t in prog.tables if t.name not in filled]
    warned = []
    for line in lines:
        m = EMPTY_TABLE.fullmatch(line)
        if m:
            warned.append(m.group(1))
            if database is not None and not m.group(2).startswith(("not in ", "empty in ")):
                problems.append(f"the warning does not name the database: {line!r}")
    if warned != [t for t in empty if t in warned] or (not queried and warned != empty):
        problems.append(f"warned of {warned} as empty, the empty tables are {empty}")
    told = [line for line in lines if line.startswith(NOTHING_PRINTED)]
    if len(told) != (1 if printed_nothing else 0):
        problems.append(f"{len(told)} lines say that nothing is printed, and "
                        f"{'nothing' if printed_nothing else 'something'} is")
    others = without_warnings(stderr)
    if others:
        problems.append(f"stderr holds more than warnings: {others!r}")
    return problems


def db_row(args, columns, rng):
    """A fact's constants as the values of a database row: integers,
    decimals as floats (now and then as text, which a numeric column
    converts), texts as str."""
    row = []
    for c, (_, ty) in zip(args, columns):
        if c.kind == TEXT:
            row.append(c.value)
        elif c.value % 10 == 0:
            row.append(c.value // 10)
        elif rng.random() < 0.2:
            row.append(str(decimal.Decimal(c.value) / 10))
        else:
            row.append(c.value / 10)
    return row


def query_atom(name, arity, rows, rng):
    """A query atom of predicate `name` as the rules file writes it, and the
    test of the rows it matches: some arguments bound to the values of one
    of its rows (or, now and then, to a value it lacks), the others
    variables, "_" or a variable twice."""
    row = rng.choice(sorted(rows, key=row_key)) if rows and rng.random() < 0.85 else None
    args, bound, seen = [], {}, []
    for k in range(arity):
        value = row[k] if row is not None else rng.choice([7, 990, "zz", "ann"])
        spellable = isinstance(value, int) or re.fullmatch(r"[a-z][a-z0-9]*", value) is not None
        r = rng.random()
        if spellable and r < 0.55:
            args.append(number_spelling(value, value % 10 != 0) if isinstance(value, int) else value)
            bound[k] = value
        elif seen and r < 0.65:
            args.append(f"V{seen[0]}")
            bound[k] = ("same", seen[0])
        elif r < 0.8:
            args.append("_")
        else:
            args.append(f"V{k}")
            seen.append(k)
    if rng.random() < 0.1 and arity:
        k = rng.randrange(arity)
        args[k], bound[k] = "990", 990
    def match(r):
        return all(r[k] == r[v[1]] if isinstance(v, tuple) else r[k] == v for k, v in bound.items())
    return name + ("(" + ", ".join(args) + ")" if arity else ""), match


def row_differences(want, got):
    lines = []
    if want - got:
        lines.append(f"  missing: {show_rows(want - got)}")
    if got - want:
        lines.append(f"  extra:   {show_rows(got - want)}")
    return lines


def output_differences(want, out, shown, derived):
    """What differs between the lines --run should print and those it
    printed: rows per predicate, lines of no known form, predicates that
    should not print, and else the first line out of place."""
    lines = ["--- expected stdout", want.rstrip("\n"), "--- the differences"]
    if out and not out.endswith("\n"):
        lines.append("the output does not end with a line break")
    rows_of = {}
    for text in want.splitlines():
        name, row = parse_run_line(text)
        rows_of.setdefault(name, set()).add(row)
    got_of = {}
    for i, text in enumerate(out.splitlines()):
        parsed = parse_run_line(text)
        if parsed is None:
            lines.append(f"line {i + 1} is of no known form: {text!r}")
            continue
        got_of.setdefault(parsed[0], []).append(parsed[1])
    for name in sorted(set(rows_of) | set(got_of)):
        want_rows, got_list = rows_of.get(name, set()), got_of.get(name, [])
        got_rows = set(got_list)
        if shown is not None and name not in shown and name in (derived or []) and got_list:
            lines.append(f"--- predicate {name} should not print")
        if want_rows != got_rows or len(got_list) != len(got_rows):
            lines.append(f"--- predicate {name}")
            if len(got_list) != len(got_rows):
                lines.append(f"  printed {len(got_list)} lines, {len(got_rows)} distinct rows")
            lines += row_differences(want_rows, got_rows)
    want_lines, got_lines = want.splitlines(), out.splitlines()
    for i, (w, g) in enumerate(zip(want_lines, got_lines)):
        if w != g:
            lines.append(f"first difference at line {i + 1}: expected {w!r}, got {g!r}")
            break
    else:
        if len(want_lines) != len(got_lines):
            lines.append(f"{len(got_lines)} lines, expected {len(want_lines)}")
    return lines


def refusal_problems(path, status, script, stderr, clauses, spans, refused):
    """What is wrong with the refusal of a program whose cycles `refused` a
    script cannot hold: exit status 1, no script, every message at a clause
    of such a cycle, and each cycle named whole by a message in one of its
    clauses."""
    problems = []
    if status != 1:
        problems.append(f"exit status {status}, expected 1")
    if script:
        problems.append("a script was written")
    lines = stderr.splitlines()
    if not lines:
        problems.append("no message")
    named = set()
    for line in lines:
        m = re.match(re.escape(path) + r":(\d+):(\d+): (.+)$", line)
        if not m:
            problems.append(f"the message is not '{path}:LINE:COL: ...': {line!r}")
            continue
        at = (int(m.group(1)), int(m.group(2)))
        cycles = [i for i, cycle in enumerate(refused)
                  if any(c.head in cycle and a <= at <= b for c, (a, b) in zip(clauses, spans))]
        if not cycles:
            problems.append(f"the message at {at[0]}:{at[1]} is in no clause of a refused cycle: {line!r}")
        for i in cycles:
            if all(names_word(name, m.group(3)) for name in refused[i]):
                named.add(i)
    for i, cycle in enumerate(refused):
        if i not in named:
            problems.append(f"no message in a clause of the cycle {', '.join(cycle)} names all of it")
    return problems


# ---------------------------------------------------------------------------
# Fixed cases
# ---------------------------------------------------------------------------


def locate(rules, line, token, nth=1):
    """(line, column) of the nth whole-word `token` on a line (from 1)."""
    text = rules.split("\n")[line - 1]
    found = [m.start() + 1 for m in re.finditer(r"(?<![\w])" + re.escape(token) + r"(?![\w])", text)]
    return (line, found[nth - 1])


ERROR_SCHEMA = "t(a, b)\nu(c, d, e)\n"


class ErrorCase:
    def __init__(self, title, rules, where, names, alternatives=None, refused_by=MODES, run_output=""):
        """`where`: one (line, token, nth) per expected message, in order,
        or a line number: any column of that line; `names`: per message,
        the words it must contain; `alternatives`: per message, other places
        that are as good. The modes `refused_by` must refuse the program;
        the others accept it, and --run then prints `run_output`."""
        self.title = title
        self.rules = rules
        self.where = [self.place(w) for w in where]
        self.alternatives = [[self.place(a) for a in alts] for alts in (alternatives or [[]] * len(where))]
        self.names = names
        self.refused_by = refused_by
        self.run_output = run_output

    def place(self, w):
        return w if isinstance(w, int) else locate(self.rules, *w)

    def check(self, path, proc, mode):
        stdout = proc.stdout.decode("utf-8", errors="replace")
        stderr = decode_messages(proc.stderr)
        problems = []
        if mode not in self.refused_by:
            if proc.returncode != 0 or (mode == "run" and without_warnings(stderr)) or (
                    mode != "run" and stderr):
                problems.append(f"not accepted: exit status {proc.returncode}, stderr {stderr!r}")
            if mode == "run" and stdout != self.run_output:
                problems.append(f"printed {stdout!r}, expected {self.run_output!r}")
            if mode != "run" and "CREATE VIEW" not in stdout:
                problems.append(f"no views in the script: {stdout[:300]!r}")
            return problems
        if proc.returncode != 1:
            problems.append(f"exit status {proc.returncode}, expected 1")
        if stdout:
            problems.append(f"stdout not empty: {stdout[:300]!r}")
        lines = stderr.splitlines()
        if len(lines) != len(self.where):
            problems.append(f"{len(lines)} lines on stderr, expected {len(self.where)}: {stderr!r}")
        for i, line in enumerate(lines[:len(self.where)]):
            m = re.match(re.escape(path) + r":(\d+):(\d+): (.+)$", line)
            if not m:
                problems.append(f"message {i + 1} is not '{path}:LINE:COL: ...': {line!r}")
                continue
            at = (int(m.group(1)), int(m.group(2)))
            good = [self.where[i]] + self.alternatives[i]
            if at not in good and at[0] not in good:
                problems.append(f"message {i + 1} at {at[0]}:{at[1]}, expected "
                                + " or ".join(f"{g}:*" if isinstance(g, int) else f"{g[0]}:{g[1]}"
                                              for g in good) + f": {line!r}")
            for word in self.names[i]:
                if not names_word(word, m.group(3)):
                    problems.append(f"message {i + 1} does not name {word!r}: {line!r}")
        return problems


SCRIPTS = ("sqlite", "postgres")

ERROR_CASES = [
    ErrorCase("a head variable bound by no positive literal",
              "% the head's Yv is only in a negated literal\nr(Xa, Yv) :- t(Xa, _), not u(Yv, _, _).\n",
              [(2, "Yv", 1)], [["Yv"]]),
    ErrorCase("a comparison variable bound by none",
              "r(Xa) :- t(Xa, Bb),\n    Cc < 3.\n",
              [(2, "Cc", 1)], [["Cc"]]),
    ErrorCase("a variable only in negated literals, in two of them",
              "r(Aa) :- t(Aa, _), not t(Aa, Free), not u(Free, _, _).\n",
              [(1, "Free", 2)], [["Free"]], [[(1, "Free", 1)]]),
    ErrorCase("a fact with a variable",
              "t(a, b).\nt(c, Xv).\n",
              [(2, "Xv", 1)], [["Xv"]]),
    ErrorCase("an atom with another number of arguments than its table",
              "r(Aa) :- t(Aa, Bb),\n  u(Aa, Bb).\n",
              [(2, "u", 1)], [["u"]]),
    ErrorCase("a head with another number of arguments than the first head",
              "r(Aa) :- t(Aa, _).\n\n  r(Aa, Bb) :- t(Aa, Bb).\n",
              [(3, "r", 1)], [["r"]]),
    ErrorCase("an unknown predicate",
              "r(Aa) :- t(Aa, _), nothere(Aa).\n",
              [(1, "nothere", 1)], [["nothere"]]),
    ErrorCase("a rule whose head is a schema table",
              "r(Aa) :- t(Aa, _).\nu(Aa, Bb, Cc) :- t(Aa, Bb), t(Bb, Cc).\n",
              [(2, "u", 1)], [["u"]]),
    ErrorCase("a SUBTOTAL's inner variable in the head",
              "r(Dd, Nn) :- SUBTOTAL(t(Nn, Dd), [Dd], [count(Nn, Cc)]).\n",
              [(1, "Nn", 1)], [["Nn"]]),
    ErrorCase("a SUBTOTAL's inner variable in a comparison",
              "r(Dd, Cc) :- SUBTOTAL(t(Nn, Dd), [Dd], [count(Nn, Cc)]), Nn = x.\n",
              [(1, "Nn", 3)], [["Nn"]]),
    ErrorCase("three problems, reported in the order of the file",
              "r(Aa) :- t(Aa, _), gone(Aa).\nt(Bv, c).\nw(Aa) :- t(Bb, _).\n",
              [(1, "gone", 1), (2, "Bv", 1), (3, "Aa", 1)], [["gone"], ["Bv"], ["Aa"]]),
    # Recursion: --run evaluates any stratified program; a script holds
    # linear recursion only; negation or SUBTOTAL through a cycle has no
    # meaning anywhere. A message about a cycle is at one of its clauses.
    ErrorCase("a cycle of two predicates: mutual recursion",
              "% p and q read each other\np :- q().\nq :- p().\n",
              [2], [["p", "q"]], [[3]], refused_by=SCRIPTS),
    ErrorCase("a predicate that reads itself once and has no other rule: linear",
              "ok(Xx) :- t(Xx, _).\nss(Xx) :- t(Xx, _), ss(Xx).\nt(a, b).\n",
              [], [], refused_by=(), run_output="ok(a).\n"),
    ErrorCase("a rule that reads its predicate twice: non-linear",
              "t(1, 2).\nt(2, 3).\ntc(Xx, Yy) :- t(Xx, Yy).\ntc(Xx, Yy) :- tc(Xx, Zz), tc(Zz, Yy).\n",
              [4], [["tc"]], [[3]], refused_by=SCRIPTS,
              run_output="tc(1, 2).\ntc(1, 3).\ntc(2, 3).\n"),
    ErrorCase("mutual recursion of three predicates, one of them also linear",
              "aa(X) :- t(X, _).\naa(Y) :- aa(X), t(X, Y).\nbb(X) :- aa(X).\ncc(X) :- bb(X).\n"
              "aa(X) :- cc(X).\nt(1, 2).\n",
              [1], [["aa", "bb", "cc"]], [[2, 3, 4, 5]], refused_by=SCRIPTS,
              run_output="aa(1).\naa(2).\nbb(1).\nbb(2).\ncc(1).\ncc(2).\n"),
    ErrorCase("a cycle through negation",
              "aa(Xx) :- t(Xx, _), not bb(Xx).\nbb(Xx) :- aa(Xx).\n",
              [1], [["aa", "bb"]], [[2]]),
    ErrorCase("a negation through recursion",
              "p(X) :- t(X, _), not q(X).\nq(X) :- t(X, _), p(X).\n",
              [1], [["p", "q"]], [[2]]),
    ErrorCase("a predicate that reads its own negation",
              "ok(X) :- t(X, _).\nss(X) :- t(X, _), not ss(X).\n",
              [2], [["ss"]]),
    ErrorCase("a SUBTOTAL through recursion",
              "p(X) :- t(X, _).\np(X) :- t(X, Y), SUBTOTAL(q(Y, Z), [Y], [count(Z, N)]), N < 2.\n"
              "q(X, Y) :- p(X), t(X, Y).\n",
              [2], [["p", "q"]], [[1, 3]]),
]


@dataclass
class RunCase:
    title: str
    schema: str
    rules: str
    stdout: str = ""
    database: list = None  # (table, [(column, type)], rows) for --db
    options: list = field(default_factory=list)
    status: int = 0
    file_bytes: bytes = None  # a file that is no database, for --db
    missing_db: bool = False  # --db names no file


VALUES_SCHEMA = "t(name, val)\nh(key, amount)\n"
VALUES_DB = [("t", [("name", "text"), ("val", "dec")],
              [("ok", 1.0), ('a"b', 2.75), ("c\\d", -0.5), ("two words", 10), ("Ann", 3),
               ("x_Y9", 0.1), ("", 100), ("čaj", 2), ("x1", 1)])]
VALUES_RULES = """t(abc, 1,5).
t("007", 007).
h(a, 0,5). h(a, 2,5). h(b, 0,1). h(b, 0,2).
h(c, -0,5). h(c, 0,5). h(d, -0,1). h(d, -0,2). h(d, 0,3).
r(X, Y) :- t(X, Y).
n(Y) :- t(_, Y).
m(X) :- t(X, _).
m(Y) :- t(_, Y), Y > 2.
s(K, S) :- SUBTOTAL(h(K, V), [K], [sum(V, S)]).
yes :- t(ok, 1).
no :- t(ok, 2).
"""
VALUES_OUTPUT = """r("", 100).
r("007", 7).
r("Ann", 3).
r("a\\"b", 2.75).
r(abc, 1.5).
r("c\\\\d", -0.5).
r(ok, 1).
r("two words", 10).
r(x1, 1).
r(x_Y9, 0.1).
r("čaj", 2).
n(-0.5).
n(0.1).
n(1).
n(1.5).
n(2).
n(2.75).
n(3).
n(7).
n(10).
n(100).
m(2.75).
m(3).
m(7).
m(10).
m(100).
m("").
m("007").
m("Ann").
m("a\\"b").
m(abc).
m("c\\\\d").
m(ok).
m("two words").
m(x1).
m(x_Y9).
m("čaj").
s(a, 3).
s(b, 0.3).
s(c, 0).
s(d, 0).
yes.
"""
CHAIN_RULES = """g(1, 2). g(2, 3). g(3, 4).
t(X, Y) :- g(X, Y).
t(X, Y) :- t(X, Z), t(Z, Y), g(X, Z).
"""
CYCLE_RULES = """e(a, b). e(b, c). e(c, a). e(c, d).
od(X, Y) :- e(X, Y).
od(X, Y) :- e(X, Z), ev(Z, Y).
ev(X, Y) :- e(X, Z), od(Z, Y).
far(X, Y) :- e(X, _), e(_, Y), not od(Y, X).
"""

RUN_CASES = [
    RunCase("values: symbols bare or quoted, numbers in their shortest form, rows sorted",
            VALUES_SCHEMA, VALUES_RULES, VALUES_OUTPUT, database=VALUES_DB),
    RunCase("the same without the database, its rows as facts",
            VALUES_SCHEMA, "t(ok, 1). t(\"Ann\", 3). t(x1, 0,1).\nyes :- t(ok, 1).\nn(Y) :- t(_, Y).\n",
            "yes.\nn(0.1).\nn(1).\nn(3).\n"),
    RunCase("a schema table missing in the database is empty; facts of the rules file are added",
            "t(name, val)\nu(key)\n", "u(z).\nr(X) :- u(X).\nw(X) :- t(X, _), not u(X).\n",
            "r(z).\nw(y).\n", database=[("t", [("name", "text"), ("val", "int")], [("z", 1), ("y", 2)])]),
    RunCase("a database table whose columns have the schema's names, beyond ASCII",
            "zamestnanéc(méno, Výška)\n", "zamestnanéc(1, 2).\nr(X, Y) :- zamestnanéc(X, Y).\n",
            "r(1, 2).\nr(5, 6).\n",
            database=[("zamestnanéc", [("méno", "int"), ("Výška", "int")], [(5, 6)])]),
    RunCase("--query prints only the named predicates, in dependency order",
            "t(name, val)\n",
            "late(X) :- early(X), mid(X).\nearly(X) :- t(X, _).\nmid(X) :- t(X, 1).\nt(a, 1). t(b, 2).\n",
            "early(a).\nearly(b).\nlate(a).\n", options=["--query", "late", "--query", "early"]),
    RunCase("dependency order: each predicate after those it reads, ties in file order",
            "t(name, val)\n",
            "late(X) :- early(X), mid(X).\nearly(X) :- t(X, _).\nmid(X) :- t(X, 1).\nt(a, 1).\n",
            "early(a).\nmid(a).\nlate(a).\n"),
    RunCase("two recursive atoms and an edge: the chain 1->2->3->4",
            "g(a, b)\n", CHAIN_RULES,
            "t(1, 2).\nt(1, 3).\nt(1, 4).\nt(2, 3).\nt(2, 4).\nt(3, 4).\n"),
    RunCase("mutual recursion over a cycle a->b->c->a, and a negation of it one stratum up",
            "e(a, b)\n", CYCLE_RULES,
            "od(a, a).\nod(a, b).\nod(a, c).\nod(a, d).\nod(b, a).\nod(b, b).\nod(b, c).\nod(b, d).\n"
            "od(c, a).\nod(c, b).\nod(c, c).\nod(c, d).\n"
            "ev(a, a).\nev(a, b).\nev(a, c).\nev(a, d).\nev(b, a).\nev(b, b).\nev(b, c).\nev(b, d).\n"
            "ev(c, a).\nev(c, b).\nev(c, c).\nev(c, d).\nfar(a, d).\nfar(b, d).\nfar(c, d).\n"),
    RunCase("a database file that does not exist", "t(name, val)\n", "r(X) :- t(X, _).\n",
            status=2, missing_db=True),
    RunCase("a file that is no database", "t(name, val)\n", "r(X) :- t(X, _).\n",
            status=2, file_bytes=b"this is no SQLite database\n" * 200),
    RunCase("a table with another number of columns than the schema", "t(name, val)\n",
            "r(X) :- t(X, _).\n", status=2,
            database=[("t", [("name", "text"), ("val", "int"), ("more", "int")], [("a", 1, 2)])]),
]


# ---------------------------------------------------------------------------


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--cli", default=os.path.join(here, "..", "..", "build", "bin", "datalog2sql"),
                        help="the datalog2sql program")
    parser.add_argument("--clingo", default="clingo")
    parser.add_argument("--run", type=int, default=500, metavar="N", help="programs through --run")
    parser.add_argument("--sqlite", type=int, default=500, metavar="N", help="programs on SQLite")
    parser.add_argument("--postgres", type=int, default=200, metavar="M", help="programs on PostgreSQL")
    parser.add_argument("--seed", default="1")
    parser.add_argument("--jobs", type=int, default=max(2, os.cpu_count() or 1), metavar="J",
                        help="programs checked at the same time")
    parser.add_argument("--max-details", type=int, default=None,
                        help="print the program and output of at most this many failures")
    parser.add_argument("--save-failures", metavar="DIR",
                        help="write the schema, rules (and database) of each failing program under DIR")
    parser.add_argument("--show-asp", action="store_true", help="print the ASP of failing programs")
    parser.add_argument("--no-errors", action="store_true", help="skip the fixed cases")
    parser.add_argument("--dump", metavar="DIR",
                        help="also copy the input and options of every call of datalog2sql into DIR")
    args = parser.parse_args()
    sys.stdout.reconfigure(encoding="utf-8", errors="backslashreplace")

    if shutil.which(args.clingo) is None:
        print(f"SKIPPED: '{args.clingo}' not found (Debian package gringo)")
        print("0 passed, 0 failed")
        return SKIP
    if not os.access(args.cli, os.X_OK):
        print(f"datalog2sql not found: {args.cli}")
        print("0 passed, 1 failed")
        return 1

    started = time.monotonic()
    runner = Runner(args)
    pg = None
    skipped_reason = None
    counts = {"passed": 0, "failed": 0, "shown": 0}
    failures = []
    times = {}

    def record(outcome):
        if not outcome.failed:
            counts["passed"] += 1
            return
        counts["failed"] += 1
        failures.append(outcome.title)
        if args.max_details is not None and counts["shown"] >= args.max_details:
            print(f"FAIL {outcome.title} (details left out: --max-details)")
        else:
            counts["shown"] += 1
            print(f"===== FAIL {outcome.title}")
            for line in outcome.lines:
                print(line)
            print("=====", flush=True)
        if args.save_failures:
            folder = os.path.join(args.save_failures, re.sub(r"[^\w.-]+", "_", outcome.title))
            os.makedirs(folder, exist_ok=True)
            for name, data in outcome.files.items():
                with open(os.path.join(folder, name), "wb") as f:
                    f.write(data)

    def batch(label, check, count):
        t0 = time.monotonic()
        pool = concurrent.futures.ThreadPoolExecutor(max_workers=max(1, args.jobs))
        try:
            for outcome in pool.map(check, range(count)):
                record(outcome)
        finally:  # on a signal, the programs not started are left
            pool.shutdown(wait=True, cancel_futures=True)
        times[label] = time.monotonic() - t0

    def on_signal(signum, frame):
        raise SystemExit(f"stopped by signal {signum}")

    signal.signal(signal.SIGTERM, on_signal)
    signal.signal(signal.SIGINT, on_signal)
    try:
        if not args.no_errors:
            for case in ERROR_CASES:
                record(runner.check_error_case(case))
            for case in RUN_CASES:
                record(runner.check_run_case(case))
        batch("--run", runner.check_run, args.run)
        batch("SQLite", lambda i: runner.check_program("sqlite", i), args.sqlite)
        if args.postgres > 0:
            skipped_reason = PostgresServer.missing()
            if skipped_reason is None:
                pg = PostgresServer(runner.workdir)
                try:
                    pg.start()
                except subprocess.CalledProcessError as e:
                    print(f"the PostgreSQL server did not start: {e}\n{e.stdout}\n{e.stderr}")
                    print(pg.log_tail())
                    record(Outcome("PostgreSQL server start", True))
                else:
                    batch("PostgreSQL", lambda i: runner.check_program("postgres", i, pg), args.postgres)
    finally:
        if pg is not None:
            pg.stop()
        shutil.rmtree(runner.workdir, ignore_errors=True)

    elapsed = time.monotonic() - started
    print(f"time: {elapsed:.1f} s (" + ", ".join(f"{k} programs {v:.1f} s" for k, v in times.items()) + ")")
    if failures:
        print("failed: " + "; ".join(failures))
    if skipped_reason:
        print(f"SKIPPED the PostgreSQL programs: {skipped_reason}")
    print(f"{counts['passed']} passed, {counts['failed']} failed")
    if counts["failed"]:
        return 1
    return SKIP if skipped_reason else 0


if __name__ == "__main__":
    sys.exit(main())
