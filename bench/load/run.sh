#!/usr/bin/env bash
# Loading a file of facts beside sqlite3's .import of the same file: a
# tab-separated file of ROWS rows (default 1,000,000) of three columns (an
# integer, a text, an integer), read by `datalog2sql --run -F DIR` into the
# run's table of a schema table (with its key, which keeps each row once)
# and by sqlite3's `.import` into a table of an in-memory database. The
# program computes one fact and reads nothing of the table, so that the
# run's time is its loading.
#
#   bash bench/load/run.sh BUILD_DIR
#
# Needs sqlite3 (Debian `sqlite3`), hyperfine and python3.
set -euo pipefail
build=${1:?usage: run.sh BUILD_DIR}
cli=$(realpath "$build/bin/datalog2sql")
rows=${ROWS:-1000000}
command -v sqlite3 >/dev/null || { echo "sqlite3 not found (apt-get install sqlite3)" >&2; exit 2; }
command -v hyperfine >/dev/null || { echo "hyperfine not found (apt-get install hyperfine)" >&2; exit 2; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/data"
python3 - "$work/data/t.facts" "$rows" <<'PY'
import random, sys
rng = random.Random(1)
with open(sys.argv[1], "w", newline="\n") as f:
    for i in range(int(sys.argv[2])):
        f.write(f"{i}\tname{rng.randrange(100000)}\t{rng.randrange(1000000)}\n")
PY
printf 't(a, b, c)\n' >"$work/databazy.txt"
printf 'done(1).\n' >"$work/dotazy.txt"
printf 'CREATE TABLE t (a, b, c);\n.mode tabs\n.import data/t.facts t\n' >"$work/import.sql"
cd "$work"
echo "$(wc -l <data/t.facts) rows, $(du -m data/t.facts | cut -f1) MB; load average: $(cut -d' ' -f1-3 /proc/loadavg)"
# Both must have read every row.
[[ $("$cli" --run -F data --query t | wc -l) == "$rows" ]] || { echo "datalog2sql lost rows" >&2; exit 1; }
[[ $(sqlite3 :memory: -init import.sql "SELECT count(*) FROM t" 2>/dev/null) == "$rows" ]] ||
  { echo "sqlite3 lost rows" >&2; exit 1; }
hyperfine -w 1 -r 5 -N "$cli --run -F data" "sqlite3 :memory: -init import.sql .quit"
