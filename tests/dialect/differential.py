#!/usr/bin/env python3
"""Differential test of the scripts that `datalog2sql --dialect` writes.

Random non-recursive, stratified, safe Datalog programs (schema, facts and
rules) are made from a fixed seed. Each one is translated for SQLite or
PostgreSQL, the script is run on that engine, and the rows of every derived
predicate's view are compared with the answer that clingo gives for the same
program written as ASP. A fixed list of faulty rules files checks the
messages of the translator's checks (file:line:col, exit status 1, no SQL).

The last line of the output is `N passed, N failed` (programs and error
cases). Exit status: 0 all passed, 1 a difference or an error, 77 skipped
(clingo missing, or PostgreSQL missing while PostgreSQL programs were asked
for and everything else passed).
"""

import argparse
import decimal
import glob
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
        value = rng.choice(TEXT_VALUES[:4] if rng.random() < 0.7 else TEXT_VALUES)
        bare = re.fullmatch(r"[a-z][a-z0-9]*", value) is not None
        spelling = value if (bare and rng.random() < 0.6) or not value.isascii() else f'"{value}"'
        return Const(TEXT, value, spelling)

    @staticmethod
    def kind_of(coltype):
        return TEXT if coltype == TEXT or coltype == "text" else NUM

    # -- the whole program -------------------------------------------------

    def program(self):
        rng = self.rng
        tables = []
        for name in rng.sample(TABLE_NAMES, rng.randint(2, 4)):
            cols = []
            for c in rng.sample(COLUMN_NAMES, len(COLUMN_NAMES)):
                if c.lower() not in (x.lower() for x in cols):
                    cols.append(c)
            cols = cols[:rng.randint(1, 4)]
            tables.append(Table(name, [(c, rng.choice(["int", "dec", "text", "text"])) for c in cols]))
        prog = Program(tables=tables, derived=[], kinds={}, coltypes={}, clauses=[])
        for t in tables:
            prog.coltypes[t.name] = [ty for _, ty in t.columns]
            prog.kinds[t.name] = [self.kind_of(ty) for _, ty in t.columns]
            prog.arity[t.name] = len(t.columns)

        facts = []
        for t in tables:
            # Now and then a table without rows.
            for _ in range(0 if rng.random() < 0.08 else rng.randint(2, 7)):
                facts.append(Clause(t.name, [self.const(ty) for _, ty in t.columns]))
            if rng.random() < 0.3 and facts:  # a repeated fact
                facts.append(facts[-1])

        derived_names = rng.sample(DERIVED_NAMES, rng.randint(3, 6))
        rules = []
        for name in derived_names:
            arity = rng.choices([0, 1, 2, 3], weights=[12, 35, 35, 18])[0]
            prog.arity[name] = arity
            available = [t.name for t in tables] + list(prog.derived)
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


def rules_text(prog, rng):
    """The rules file, with comments, clauses over several lines and CR LF
    line ends now and then."""
    lines = ["% generated"]
    for c in prog.clauses:
        head = atom_text(Atom(c.head, c.args), in_body=False)
        if rng.random() < 0.08:
            lines.append("% " + rng.choice(["next", "a comment: p(X) :- q(X).", "%%"]))
        prefix = "/* a block\ncomment */ " if rng.random() < 0.04 else ""
        if c.body is None:
            lines.append(prefix + head + ".")
        else:
            text = head + " :-"
            for i, lit in enumerate(c.body):
                sep = " " if i == 0 else ("," if rng.random() < 0.85 else " ,")
                text += sep + ("\n    " if rng.random() < 0.12 else " " if i else "") + literal_text(lit)
            lines.append(prefix + text + ("." if rng.random() < 0.9 else " ."))
    end = "\r\n" if rng.random() < 0.2 else "\n"
    return end.join("\n".join(lines).split("\n")) + end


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


# ---------------------------------------------------------------------------
# Engines
# ---------------------------------------------------------------------------


class EngineError(Exception):
    pass


def run_sqlite(prog, script):
    con = sqlite3.connect(":memory:")
    try:
        con.executescript(create_tables_sql(prog))
        try:
            con.executescript(script)
        except sqlite3.Error as e:
            raise EngineError(f"SQLite: {e}")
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

    def run(self, prog, script, number):
        schema = f"prog_{number}"
        parts = [f"CREATE SCHEMA {schema};", f"SET search_path TO {schema};",
                 create_tables_sql(prog), "\\o /dev/null", script, "\\o"]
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


class Runner:
    def __init__(self, args):
        self.args = args
        self.cli = args.cli
        self.clingo = args.clingo
        self.workdir = tempfile.mkdtemp(prefix="d2s-diff-")
        self.passed = 0
        self.failed = 0
        self.details_shown = 0
        self.failures = []

    def translate(self, schema, rules, dialect):
        sp = os.path.join(self.workdir, "databazy.txt")
        rp = os.path.join(self.workdir, "dotazy.txt")
        # The input files are Windows-1250; the script is UTF-8.
        with open(sp, "wb") as f:
            f.write(schema.encode("cp1250"))
        with open(rp, "wb") as f:
            f.write(rules.encode("cp1250"))
        proc = subprocess.run([self.cli, "--dialect", dialect, "--schema", sp, "--rules", rp],
                              capture_output=True, timeout=60)
        proc.stderr = proc.stderr.decode("cp1250", errors="replace")
        try:
            proc.stdout = proc.stdout.decode("utf-8")
        except UnicodeDecodeError as e:
            proc.stderr += f"\n(the script is no UTF-8: {e})"
            proc.stdout = proc.stdout.decode("utf-8", errors="replace")
            proc.returncode = proc.returncode or -1
        return proc

    def report(self, title, prog, schema, rules, script, lines):
        self.failed += 1
        self.failures.append(title)
        if self.args.max_details is not None and self.details_shown >= self.args.max_details:
            print(f"FAIL {title} (details left out: --max-details)")
            return
        self.details_shown += 1
        print(f"===== FAIL {title}")
        print("--- databazy.txt (schema)")
        print(schema, end="")
        print("--- dotazy.txt (rules)")
        print(rules, end="")
        if script is not None:
            print("--- SQL")
            print(script, end="")
        for line in lines:
            print(line)
        print("=====")
        if self.args.save_failures:
            folder = os.path.join(self.args.save_failures, title.replace(" ", "_"))
            os.makedirs(folder, exist_ok=True)
            with open(os.path.join(folder, "databazy.txt"), "wb") as f:
                f.write(schema.encode("cp1250"))
            with open(os.path.join(folder, "dotazy.txt"), "wb") as f:
                f.write(rules.encode("cp1250"))

    def check_program(self, dialect, number, pg=None):
        seed = f"{self.args.seed}:{dialect}:{number}"
        rng = random.Random(seed)
        prog = Generator(rng).program()
        schema, rules = schema_text(prog, rng), rules_text(prog, rng)
        title = f"{dialect} program {number} (seed {seed})"
        proc = self.translate(schema, rules, dialect)
        if proc.returncode != 0 or proc.stderr:
            self.report(title, prog, schema, rules, proc.stdout or None,
                        [f"datalog2sql exited {proc.returncode}", "--- stderr", proc.stderr.rstrip()])
            return
        script = proc.stdout
        asp = AspWriter(prog).program()
        try:
            expected = run_clingo(self.clingo, asp)
        except (RuntimeError, ValueError, subprocess.TimeoutExpired) as e:
            self.report(title, prog, schema, rules, script,
                        [f"clingo failed on the reference program: {e}", "--- ASP", asp])
            return
        try:
            if dialect == "sqlite":
                actual_raw = run_sqlite(prog, script)
            else:
                actual_raw = pg.run(prog, script, number)
        except (EngineError, subprocess.TimeoutExpired) as e:
            self.report(title, prog, schema, rules, script, [str(e)])
            return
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
                if want - got:
                    lines.append(f"  missing: {show_rows(want - got)}")
                if got - want:
                    lines.append(f"  extra:   {show_rows(got - want)}")
        if lines:
            if self.args.show_asp:
                lines += ["--- ASP", asp]
            self.report(title, prog, schema, rules, script, lines)
        else:
            self.passed += 1

    # -- the fixed error cases ------------------------------------------------

    def check_errors(self):
        schema = "t(a, b)\nu(c, d, e)\n"
        for case in ERROR_CASES:
            title = f"error case: {case.title}"
            rules = case.rules
            rp = os.path.join(self.workdir, "dotazy.txt")
            sp = os.path.join(self.workdir, "databazy.txt")
            with open(sp, "w") as f:
                f.write(schema)
            with open(rp, "w") as f:
                f.write(rules)
            problems = []
            for dialect in ("sqlite", "postgres"):
                proc = subprocess.run([self.cli, "--dialect", dialect, "--schema", sp, "--rules", rp],
                                      capture_output=True, encoding="cp1250", errors="replace",
                                      timeout=60)
                problems += [f"{dialect}: {p}" for p in case.check(rp, proc)]
            if problems:
                self.failed += 1
                self.failures.append(title)
                print(f"===== FAIL {title}")
                print("--- schema")
                print(schema, end="")
                print("--- rules")
                print(rules, end="")
                for p in problems:
                    print(p)
                print("=====")
            else:
                self.passed += 1


# ---------------------------------------------------------------------------
# Error cases
# ---------------------------------------------------------------------------


def locate(rules, line, token, nth=1):
    """(line, column) of the nth whole-word `token` on a line (from 1)."""
    text = rules.split("\n")[line - 1]
    found = [m.start() + 1 for m in re.finditer(r"(?<![\w])" + re.escape(token) + r"(?![\w])", text)]
    return (line, found[nth - 1])


class ErrorCase:
    def __init__(self, title, rules, where, names, alternatives=None):
        """`where`: one (line, token, nth) per expected message, in order;
        `names`: per message, the words it must contain; `alternatives`:
        per message, other (line, token, nth) that are as good."""
        self.title = title
        self.rules = rules
        self.where = [locate(rules, *w) for w in where]
        self.alternatives = [[locate(rules, *a) for a in alts] for alts in (alternatives or [[]] * len(where))]
        self.names = names

    def check(self, path, proc):
        problems = []
        if proc.returncode != 1:
            problems.append(f"exit status {proc.returncode}, expected 1")
        if proc.stdout:
            problems.append(f"stdout not empty: {proc.stdout[:300]!r}")
        lines = proc.stderr.splitlines()
        if len(lines) != len(self.where):
            problems.append(f"{len(lines)} lines on stderr, expected {len(self.where)}: {proc.stderr!r}")
        for i, line in enumerate(lines[:len(self.where)]):
            m = re.match(re.escape(path) + r":(\d+):(\d+): (.+)$", line)
            if not m:
                problems.append(f"message {i + 1} is not '{path}:LINE:COL: ...': {line!r}")
                continue
            at = (int(m.group(1)), int(m.group(2)))
            good = [self.where[i]] + self.alternatives[i]
            if at not in good:
                problems.append(f"message {i + 1} at {at[0]}:{at[1]}, expected "
                                + " or ".join(f"{l}:{c}" for l, c in good) + f": {line!r}")
            for word in self.names[i]:
                if not re.search(r"(?<![\w])" + re.escape(word) + r"(?![\w])", m.group(3)):
                    problems.append(f"message {i + 1} does not name {word!r}: {line!r}")
        return problems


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
    ErrorCase("a cycle of two predicates",
              "% p and q read each other\np :- q().\nq :- p().\n",
              [(2, "p", 1)], [["p", "q"]], [[(3, "q", 1)]]),
    ErrorCase("a predicate that reads itself",
              "ok(Xx) :- t(Xx, _).\nss(Xx) :- t(Xx, _), ss(Xx).\n",
              [(2, "ss", 1)], [["ss"]]),
    ErrorCase("a cycle through negation",
              "aa(Xx) :- t(Xx, _), not bb(Xx).\nbb(Xx) :- aa(Xx).\n",
              [(1, "aa", 1)], [["aa", "bb"]], [[(2, "bb", 1)]]),
    ErrorCase("a SUBTOTAL's inner variable in the head",
              "r(Dd, Nn) :- SUBTOTAL(t(Nn, Dd), [Dd], [count(Nn, Cc)]).\n",
              [(1, "Nn", 1)], [["Nn"]]),
    ErrorCase("a SUBTOTAL's inner variable in a comparison",
              "r(Dd, Cc) :- SUBTOTAL(t(Nn, Dd), [Dd], [count(Nn, Cc)]), Nn = x.\n",
              [(1, "Nn", 3)], [["Nn"]]),
    ErrorCase("three problems, reported in the order of the file",
              "r(Aa) :- t(Aa, _), gone(Aa).\nt(Bv, c).\nw(Aa) :- t(Bb, _).\n",
              [(1, "gone", 1), (2, "Bv", 1), (3, "Aa", 1)], [["gone"], ["Bv"], ["Aa"]]),
]


# ---------------------------------------------------------------------------


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--cli", default=os.path.join(here, "..", "..", "build", "bin", "datalog2sql"),
                        help="the datalog2sql program")
    parser.add_argument("--clingo", default="clingo")
    parser.add_argument("--sqlite", type=int, default=500, metavar="N", help="programs on SQLite")
    parser.add_argument("--postgres", type=int, default=200, metavar="M", help="programs on PostgreSQL")
    parser.add_argument("--seed", default="1")
    parser.add_argument("--max-details", type=int, default=None,
                        help="print the program and SQL of at most this many failures")
    parser.add_argument("--save-failures", metavar="DIR",
                        help="write the schema and rules of each failing program under DIR")
    parser.add_argument("--show-asp", action="store_true", help="print the ASP of failing programs")
    parser.add_argument("--no-errors", action="store_true", help="skip the fixed error cases")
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

    def on_signal(signum, frame):
        raise SystemExit(f"stopped by signal {signum}")

    signal.signal(signal.SIGTERM, on_signal)
    signal.signal(signal.SIGINT, on_signal)
    try:
        if not args.no_errors:
            runner.check_errors()
        t0 = time.monotonic()
        for i in range(args.sqlite):
            runner.check_program("sqlite", i)
        t_sqlite = time.monotonic() - t0
        t_pg = 0.0
        if args.postgres > 0:
            skipped_reason = PostgresServer.missing()
            if skipped_reason is None:
                pg = PostgresServer(runner.workdir)
                t0 = time.monotonic()
                try:
                    pg.start()
                except subprocess.CalledProcessError as e:
                    print(f"the PostgreSQL server did not start: {e}\n{e.stdout}\n{e.stderr}")
                    print(pg.log_tail())
                    runner.failed += 1
                    runner.failures.append("PostgreSQL server start")
                else:
                    for i in range(args.postgres):
                        runner.check_program("postgres", i, pg)
                t_pg = time.monotonic() - t0
    finally:
        if pg is not None:
            pg.stop()
        shutil.rmtree(runner.workdir, ignore_errors=True)

    elapsed = time.monotonic() - started
    print(f"time: {elapsed:.1f} s (SQLite programs {t_sqlite:.1f} s, PostgreSQL programs {t_pg:.1f} s)")
    if runner.failures:
        print("failed: " + "; ".join(runner.failures))
    if skipped_reason:
        print(f"SKIPPED the PostgreSQL programs: {skipped_reason}")
    print(f"{runner.passed} passed, {runner.failed} failed")
    if runner.failed:
        return 1
    return SKIP if skipped_reason else 0


if __name__ == "__main__":
    sys.exit(main())
