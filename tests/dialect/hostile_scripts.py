#!/usr/bin/env python3
"""The scripts of hostile inputs, run in the engines' own shells.

Each case is a program whose texts or names try to break out of a literal or
a line of the script: quotes, semicolons, comments, backslashes, the shells'
commands (sqlite3's .shell and VACUUM INTO, psql's \\! and backquotes and
:variables), control bytes, and names of the engines' catalogs. The script
for SQLite runs in sqlite3, the one for PostgreSQL in psql (a throwaway
server), each against a database that holds a table `canary`; afterwards the
canary must hold its row, no file that a payload names may exist, the
catalog must be as it was, and the relation must hold exactly the program's
texts. An input that no script can hold (a NUL byte) must be refused with
exit status 1 or 2 and no script at all.

Exit status: 0 all passed, 1 a failure, 77 skipped (sqlite3 or PostgreSQL
missing).
"""

import argparse
import os
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from differential import SKIP, PostgresServer  # noqa: E402

# Texts that a naive writer would let out of their literal, and the shells'
# commands. MARKER is replaced by a path that must never come to exist.
PAYLOADS = [
    "'); DROP TABLE canary; --",
    "')) AS facts; DROP TABLE canary; --",
    "x';\n.shell touch MARKER\n--",
    "x'\n\\! touch MARKER\n",
    "`touch MARKER`",
    ":'MARKER' :MARKER",
    "a\\\\b \\\" \"",
    "tab\there\x01\x1f\x7f and \r\n",
    "'; VACUUM INTO 'MARKER'; --",
    "/* open comment",
    "-- a comment",
    "\u010dern\u00fd \u2028 line separator",
]


def escape(text):
    """A string of a program file: its quotes, backslashes and line breaks
    escaped (the lexer knows \\n, \\t, \\r, \\\\ and \\")."""
    out = ""
    for c in text:
        out += {"\\": "\\\\", '"': '\\"', "\n": "\\n", "\r": "\\r"}.get(c, c)
    return out


def program(texts, relation="t"):
    facts = "".join(f'{relation}("{escape(t)}").\n' for t in texts)
    return (f".decl {relation}(a: symbol)\n.output {relation}\n{facts}"
            f".decl copy(a: symbol)\n.output copy\ncopy(A) :- {relation}(A).\n")


class Failure(Exception):
    pass


def translate(cli, workdir, text, dialect, extra=()):
    path = os.path.join(workdir, "p.dl")
    with open(path, "w", encoding="utf-8", newline="") as f:
        f.write(text)
    return subprocess.run([cli, "--dialect", dialect, *extra, path], capture_output=True,
                          cwd=workdir, timeout=60)


def check_sqlite(cli, workdir, text, texts, relation, marker):
    proc = translate(cli, workdir, text, "sqlite")
    if proc.returncode != 0:
        raise Failure(f"sqlite: exit {proc.returncode}: {proc.stderr.decode()}")
    db = os.path.join(workdir, "hostile.db")
    if os.path.exists(db):
        os.remove(db)
    subprocess.run(["sqlite3", db, "CREATE TABLE canary (x); INSERT INTO canary VALUES (42);"],
                   check=True, timeout=60)
    # The shell as a user runs a script: errors do not stop it.
    subprocess.run(["sqlite3", db], input=proc.stdout, capture_output=True, timeout=60)
    query = subprocess.run(
        ["sqlite3", db, f"SELECT count(*) FROM canary WHERE x = 42; "
                        f"SELECT hex(a) FROM {relation} ORDER BY 1; SELECT hex(a) FROM copy ORDER BY 1;"],
        capture_output=True, text=True, timeout=60)
    lines = query.stdout.split("\n")
    if query.returncode != 0 or lines[0] != "1":
        raise Failure(f"sqlite: the canary is gone: {query.stderr}")
    expected = sorted(t.encode().hex().upper() for t in texts)
    if lines[1:1 + len(texts)] != expected or lines[1 + len(texts):1 + 2 * len(texts)] != expected:
        raise Failure(f"sqlite: the texts came back otherwise: {lines}")
    if os.path.exists(marker):
        raise Failure("sqlite: a payload ran")


def check_postgres(cli, workdir, server, number, text, texts, relation, marker):
    proc = translate(cli, workdir, text, "postgres")
    if proc.returncode != 0:
        raise Failure(f"postgres: exit {proc.returncode}: {proc.stderr.decode()}")
    database = f"hostile_{number}"
    psql = [server.psql, "-X", "-q", "-h", server.base, "-p", "5432", "-U", server.USER]
    admin = subprocess.run(psql + ["-d", "postgres", "-c", f"CREATE DATABASE {database}"],
                           capture_output=True, text=True, timeout=60)
    if admin.returncode != 0:
        raise Failure(f"postgres: {admin.stderr}")
    env = dict(os.environ, PGCLIENTENCODING="UTF8")
    try:
        subprocess.run(psql + ["-d", database, "-c",
                               "CREATE TABLE canary (x int); INSERT INTO canary VALUES (42);"],
                       check=True, capture_output=True, timeout=60, env=env)
        before = subprocess.run(psql + ["-d", database, "-A", "-t", "-c",
                                        "SELECT count(*) FROM pg_catalog.pg_description"],
                                capture_output=True, text=True, timeout=60, env=env).stdout
        # Without ON_ERROR_STOP: psql goes on after an error, as a user's
        # psql does.
        run = subprocess.run(psql + ["-d", database], input=proc.stdout, capture_output=True,
                             timeout=60, env=env, cwd=workdir)
        # The line that names the answers prints the name as it stands.
        if f"\n{relation}\n" not in "\n" + run.stdout.decode("utf-8", "replace"):
            raise Failure(f"postgres: the name was not printed as it stands: {run.stdout[:300]}")
        query = subprocess.run(
            psql + ["-d", database, "-A", "-t", "-c",
                    "SELECT count(*) FROM canary WHERE x = 42",
                    "-c", "SELECT count(*) FROM pg_catalog.pg_description",
                    "-c", f"SELECT upper(encode(convert_to(a, 'UTF8'), 'hex')) AS h FROM "
                          f"public.{relation} ORDER BY 1"],
            capture_output=True, text=True, timeout=60, env=env)
        lines = query.stdout.split("\n")
        if query.returncode != 0 or lines[0] != "1":
            raise Failure(f"postgres: the canary is gone: {query.stderr}")
        if lines[1] + "\n" != before:
            raise Failure("postgres: the catalog pg_description changed")
        expected = sorted(t.encode().hex().upper() for t in texts)
        if lines[2:2 + len(texts)] != expected:
            raise Failure(f"postgres: the texts came back otherwise: {lines}")
        if os.path.exists(marker):
            raise Failure("postgres: a payload ran")
    finally:
        subprocess.run(psql + ["-d", "postgres", "-c", f"DROP DATABASE {database}"],
                       capture_output=True, timeout=60)


def check_shell_name(cli, workdir, server):
    """A classic predicate whose name the shells would run: `id`."""
    with open(os.path.join(workdir, "databazy.txt"), "wb") as f:
        f.write(b"t(a)\r\n")
    with open(os.path.join(workdir, "dotazy.txt"), "wb") as f:
        f.write(b"`id`(X) :- t(X).\r\n")
    shells = {"sqlite": ["sqlite3", ":memory:"]}
    if server is not None:
        shells["postgres"] = [server.psql, "-X", "-q", "-h", server.base, "-p", "5432", "-U",
                              server.USER, "-d", "postgres"]
    for dialect, shell in shells.items():
        proc = subprocess.run([cli, "--dialect", dialect, "--create-tables"], capture_output=True,
                              cwd=workdir, timeout=60)
        if proc.returncode != 0:
            raise Failure(f"{dialect}: exit {proc.returncode}: {proc.stderr.decode()}")
        run = subprocess.run(shell, input=proc.stdout, capture_output=True, timeout=60)
        printed = run.stdout.decode("utf-8", "replace").split("\n")
        if "`id`" not in printed or any("uid=" in line for line in printed):
            raise Failure(f"{dialect}: the shell did not print the name as it stands: {printed}")


def check_catalog_read(cli, workdir, server):
    """A classic program that reads a table named like a catalog, which the
    database lacks, reads no row of the catalog."""
    with open(os.path.join(workdir, "databazy.txt"), "wb") as f:
        f.write(b"pg_class(relname)\r\n")
    with open(os.path.join(workdir, "dotazy.txt"), "wb") as f:
        f.write(b"p(X) :- pg_class(X).\r\n")
    proc = subprocess.run([cli, "--dialect", "postgres"], capture_output=True, cwd=workdir,
                          timeout=60)
    run = subprocess.run([server.psql, "-X", "-q", "-A", "-t", "-h", server.base, "-p", "5432",
                          "-U", server.USER, "-d", "postgres", "-v", "ON_ERROR_STOP=1"],
                         input=proc.stdout + b"SELECT count(*) FROM p;\n", capture_output=True,
                         timeout=60)
    if proc.returncode != 0 or run.returncode != 0 or run.stdout.decode().split() != ["p", "0"]:
        raise Failure(f"postgres: {proc.stderr.decode()} {run.stderr.decode()} {run.stdout[:300]}")


def check_refused(cli, workdir, name, text, files, args):
    for dialect in ("sqlite", "postgres"):
        for name_, bytes_ in files.items():
            with open(os.path.join(workdir, name_), "wb") as f:
                f.write(bytes_)
        proc = translate(cli, workdir, text, dialect, args)
        if proc.returncode not in (1, 2) or proc.stdout:
            raise Failure(f"{name} ({dialect}): exit {proc.returncode}, "
                          f"{len(proc.stdout)} bytes of script")


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--cli", required=True)
    args = parser.parse_args()
    cli = os.path.abspath(args.cli)
    if shutil.which("sqlite3") is None:
        print("skipped: sqlite3 not found (Debian package sqlite3)")
        return SKIP
    workdir = tempfile.mkdtemp(prefix="d2s-hostile-")
    missing = PostgresServer.missing()
    server = None if missing else PostgresServer(workdir)
    failed = 0
    passed = 0
    try:
        if server is not None:
            server.start()
        marker = os.path.join(workdir, "MARKER")
        texts = [p.replace("MARKER", marker) for p in PAYLOADS]
        cases = [("each payload", texts, "t"),
                 # A relation named like a catalog holds the texts itself.
                 ("a catalog's name", texts[:3], "pg_description")]
        for number, (name, case_texts, relation) in enumerate(cases):
            text = program(case_texts, relation)
            try:
                check_sqlite(cli, workdir, text, case_texts, relation, marker)
                if server is not None:
                    check_postgres(cli, workdir, server, number, text, case_texts, relation,
                                   marker)
                passed += 1
            except Failure as e:
                print(f"FAIL {name}: {e}")
                failed += 1
        try:
            check_shell_name(cli, workdir, server)
            passed += 1
        except Failure as e:
            print(f"FAIL a name that the shells would run: {e}")
            failed += 1
        if server is not None:
            try:
                check_catalog_read(cli, workdir, server)
                passed += 1
            except Failure as e:
                print(f"FAIL a classic table named like a catalog: {e}")
                failed += 1
        # What no script can hold is refused, whichever way it comes.
        nul = [
            ("a NUL in a string", '.decl t(a: symbol)\n.output t\nt("a\0b").\nt("\')) AS facts; '
                                  'DROP TABLE canary; --").\n', {}, []),
            ("a NUL in a TSV field", ".decl t(a: symbol)\n.input t\n.output t\n",
             {"t.facts": b"a\x00b\n"}, []),
            ("a NUL in a quoted CSV field",
             '.decl t(a: symbol, b: symbol)\n.input t(filename="t.csv", delimiter=",")\n.output t\n',
             {"t.csv": b'"x\x00y",z\n'}, []),
        ]
        for name, text, files, extra in nul:
            try:
                check_refused(cli, workdir, name, text, files, extra)
                passed += 1
            except Failure as e:
                print(f"FAIL {e}")
                failed += 1
    finally:
        if server is not None:
            server.stop()
        shutil.rmtree(workdir, ignore_errors=True)
    print(f"{passed} passed, {failed} failed")
    if failed == 0 and missing:
        print(f"PostgreSQL left out: {missing}")
        return SKIP
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
