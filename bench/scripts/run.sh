#!/usr/bin/env bash
# The scripts against the run: for each workload of gen.py, the seconds that
# `datalog2sql --run` takes, and the seconds that sqlite3 and psql take to
# run the SQLite and PostgreSQL scripts (as views, and with --materialize as
# tables) once the base tables hold the facts (loading them is measured
# apart), with the rows each gives; and how many times the run's time each
# script takes.
#
#   bash bench/scripts/run.sh BUILD_DIR [WORKLOAD...]
#
#   workloads: negation tc (default: both)
#   ROWS   rows of each base table of `negation` (default 10000)
#
# Needs python3, sqlite3 (Debian `sqlite3`) and PostgreSQL (`postgresql`: a
# throwaway server is started on a socket under /tmp, as user postgres when
# run as root). Exit status 1 when a script gives another number of rows
# than the run, or fails.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=${1:?usage: run.sh BUILD_DIR [WORKLOAD...]}
shift
cli=$(realpath "$build/bin/datalog2sql")
workloads=("$@")
((${#workloads[@]})) || workloads=(negation tc)
command -v sqlite3 >/dev/null || { echo "sqlite3 not found (apt-get install sqlite3)" >&2; exit 2; }
pgbin=$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -1)
[[ -x $pgbin/initdb ]] || { echo "PostgreSQL not found (apt-get install postgresql)" >&2; exit 2; }

work=$(mktemp -d)
chmod 755 "$work"
as_pg=()
[[ $(id -u) == 0 ]] && { chown postgres "$work"; as_pg=(runuser -u postgres --); }
port=$((20000 + RANDOM % 10000))
cleanup() {
  "${as_pg[@]}" "$pgbin/pg_ctl" -D "$work/pg" -m immediate stop >/dev/null 2>&1 || true
  rm -rf "$work"
}
trap cleanup EXIT
python3 "$here/gen.py" "$work/data" --rows "${ROWS:-10000}"
"${as_pg[@]}" "$pgbin/initdb" -D "$work/pg" -A trust -U postgres >/dev/null
"${as_pg[@]}" "$pgbin/pg_ctl" -D "$work/pg" -l "$work/pg.log" -w \
  -o "-k $work -p $port -c listen_addresses= -c fsync=off" start >/dev/null
psql=(psql -h "$work" -p "$port" -U postgres -X -q -v ON_ERROR_STOP=1)

# seconds CMD...: runs CMD with its output to $work/out; sets secs.
seconds() {
  local start end
  start=$(date +%s.%N)
  "$@" >"$work/out"
  end=$(date +%s.%N)
  secs=$(awk -v a="$start" -v b="$end" 'BEGIN { printf "%.2f", b - a }')
}

fmt='%-9s %-22s %9s %9s %10s\n'
echo "load average: $(cut -d' ' -f1-3 /proc/loadavg), $(nproc) cores"
printf "$fmt" workload how "load s" "s" rows
failed=0
n=0
for name in "${workloads[@]}"; do
  dir=$work/data/$name
  seconds bash -c 'cd "$1" && "$2" --run' _ "$dir" "$cli"
  run=$secs
  rows=$(wc -l <"$work/out")
  printf "$fmt" "$name" "--run" - "$run" "$rows"
  for dialect in sqlite postgres; do
    for form in views materialize; do
      n=$((n + 1))
      options=(--dialect "$dialect")
      [[ $form == materialize ]] && options+=(--materialize)
      (cd "$dir" && "$cli" "${options[@]}") >"$work/script.sql"
      grep '^INSERT INTO .* VALUES' "$work/script.sql" >"$work/facts.sql" || true
      grep -v '^INSERT INTO .* VALUES' "$work/script.sql" >"$work/rest.sql"
      if [[ $dialect == sqlite ]]; then
        db=$work/db$n.sqlite
        seconds bash -c 'cat "$1"; echo "BEGIN;"; cat "$2"; echo "COMMIT;"' _ \
          "$dir/tables.sql" "$work/facts.sql"
        mv "$work/out" "$work/load.sql"
        seconds sqlite3 "$db" ".read $work/load.sql"
        load=$secs
        seconds sqlite3 -bail "$db" ".read $work/rest.sql"
      else
        "${psql[@]}" -d postgres -c "CREATE DATABASE b$n"
        start=$(date +%s.%N)
        "${psql[@]}" -1 -d "b$n" -f "$dir/tables.sql" -f "$work/facts.sql"
        "${psql[@]}" -d "b$n" -c "ANALYZE"
        load=$(awk -v a="$start" -v b="$(date +%s.%N)" 'BEGIN { printf "%.2f", b - a }')
        seconds "${psql[@]}" -d "b$n" -A -t -f "$work/rest.sql"
      fi
      got=$(grep -c . "$work/out" || true)
      printf "$fmt" "" "$dialect $form" "$load" "$secs" "$got" |
        sed "s/\$/  $(awk -v s="$secs" -v r="$run" 'BEGIN { printf "%.2fx --run", (r > 0 ? s / r : 0) }')/"
      if [[ $got != "$rows" ]]; then
        echo "!!! $name, $dialect $form: $got rows, --run gives $rows" >&2
        failed=1
      fi
    done
  done
done
exit "$failed"
