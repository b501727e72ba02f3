#!/usr/bin/env bash
# Peak memory of the command line on hostile inputs, against the bound of
# 10 times the input plus 50 MiB.
#
# Hostile bytes, each with the default output and with --dialect sqlite: CR
# bytes, "(" bytes, "a." repeated, "p:-b()." repeated (a problem of the
# checks in every clause) and random bytes as the rules file (with a small
# schema), then "(" and CR bytes as the schema file (with a small rules
# file).
#
# Many relations and long chains, each with --dialect sqlite, --dialect
# postgres and --run, in both syntaxes: RELATIONS relations with a fact
# each (the classic pair's rules file "p0(a). p1(a). ...", a program file's
# ".decl pN(x: number)" and "pN(1)."), and a chain of RULES rules, each
# predicate read by the next ("p1(X) :- p0(X).", ..., with the fact p0(a),
# or p0(1) and a declaration of each in a program file).
#
#   bash bench/memory.sh [BUILD_DIR] [MiB] [RELATIONS] [RULES]
#
# Default: build/release, 100, 1000000, 1000000; a size of 0 leaves its
# rows out.
#
# Needs /usr/bin/time (Debian `time`). The files are made in a temporary
# folder and removed at the end; the exit status is 1 when a run is over, or
# ends with another status than it should (shown in the last column): 0,
# and 1 for the hostile bytes, whose messages it reports.
set -euo pipefail
build=${1:-build/release}
mib=${2:-100}
relations=${3:-1000000}
rules=${4:-1000000}
cli=$(realpath "$build/bin/datalog2sql")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
size=$((mib * 1048576))

over=0
printf '%-24s %-9s %10s %10s %10s %8s  %s\n' input output "input MiB" "peak MiB" "bound MiB" seconds result
measure() { # NAME OUTPUT BYTES STATUS ARGS...: one row, the command line run with ARGS,
  # which must exit with STATUS at most
  local name=$1 output=$2 bytes=$3 most=$4 status=0
  shift 4
  /usr/bin/time -o "$work/time" -f '%M %e' "$cli" "$@" >/dev/null 2>&1 || status=$?
  local kib secs verdict
  read -r kib secs < <(tail -1 "$work/time")
  verdict=$(awk -v k="$kib" -v b="$bytes" 'BEGIN {
    print (k * 1024 <= 10 * b + 50 * 1048576) ? "ok" : "over" }')
  ((status <= most)) || verdict="exit $status"
  [ "$verdict" = ok ] || over=1
  awk -v n="$name" -v o="$output" -v b="$bytes" -v k="$kib" -v s="$secs" -v v="$verdict" 'BEGIN {
    printf "%-24s %-9s %10.1f %10.1f %10.1f %8.2f  %s\n", n, o, b / 1048576, k / 1024,
      (10 * b + 50 * 1048576) / 1048576, s, v }'
}
bytes_of() { # FILE...: their bytes together
  local total=0 f
  for f in "$@"; do total=$((total + $(stat -c %s "$f"))); done
  echo "$total"
}
hostile() { # NAME SCHEMA RULES
  local bytes
  bytes=$(bytes_of "$2" "$3")
  measure "$1" classic "$bytes" 1 --schema "$2" --rules "$3"
  measure "$1" sqlite "$bytes" 1 --schema "$2" --rules "$3" --dialect sqlite
}
each_output() { # NAME FILES ARGS...: the scripts and the run of the input ARGS, FILES its files
  local name=$1 bytes
  bytes=$(bytes_of $2)
  shift 2
  measure "$name" sqlite "$bytes" 0 --dialect sqlite "$@"
  measure "$name" postgres "$bytes" 0 --dialect postgres "$@"
  measure "$name" run "$bytes" 0 --run "$@"
}

if ((size > 0)); then
  make_bytes() { # BYTE FILE: `size` copies of one byte
    head -c "$size" /dev/zero | tr '\0' "$1" >"$2"
  }
  make_bytes '\r' "$work/cr.txt"
  make_bytes '(' "$work/paren.txt"
  # yes and tr end on a broken pipe once head has its bytes.
  yes a. | tr -d '\n' | head -c "$size" >"$work/facts.txt" || true
  yes 'p:-b().' | tr -d '\n' | head -c "$size" >"$work/problems.txt" || true
  head -c "$size" /dev/urandom >"$work/random.txt"
  printf 't(x, y)\n' >"$work/schema.txt"
  printf 'p(X) :- t(X, Y).\n' >"$work/rules.txt"
  hostile "rules: CR bytes" "$work/schema.txt" "$work/cr.txt"
  hostile "rules: ( bytes" "$work/schema.txt" "$work/paren.txt"
  hostile "rules: a. repeated" "$work/schema.txt" "$work/facts.txt"
  hostile "rules: p:-b(). repeated" "$work/schema.txt" "$work/problems.txt"
  hostile "rules: random bytes" "$work/schema.txt" "$work/random.txt"
  hostile "schema: ( bytes" "$work/paren.txt" "$work/rules.txt"
  hostile "schema: CR bytes" "$work/cr.txt" "$work/rules.txt"
  rm -f "$work"/*.txt
fi

: >"$work/empty.txt"
if ((relations > 0)); then
  awk -v n="$relations" 'BEGIN { for (i = 0; i < n; i++) printf "p%d(a).\n", i }' >"$work/facts.txt"
  each_output "relations: classic" "$work/empty.txt $work/facts.txt" \
    --schema "$work/empty.txt" --rules "$work/facts.txt"
  awk -v n="$relations" 'BEGIN {
    for (i = 0; i < n; i++) printf ".decl p%d(x: number)\np%d(1).\n", i, i }' >"$work/facts.dl"
  each_output "relations: program file" "$work/facts.dl" "$work/facts.dl"
  rm -f "$work/facts.txt" "$work/facts.dl"
fi
if ((rules > 0)); then
  awk -v n="$rules" 'BEGIN {
    print "p0(a).";
    for (i = 1; i <= n; i++) printf "p%d(X) :- p%d(X).\n", i, i - 1 }' >"$work/chain.txt"
  each_output "chain: classic" "$work/empty.txt $work/chain.txt" \
    --schema "$work/empty.txt" --rules "$work/chain.txt"
  awk -v n="$rules" 'BEGIN {
    for (i = 0; i <= n; i++) printf ".decl p%d(x: number)\n", i;
    print "p0(1).";
    for (i = 1; i <= n; i++) printf "p%d(x) :- p%d(x).\n", i, i - 1 }' >"$work/chain.dl"
  each_output "chain: program file" "$work/chain.dl" "$work/chain.dl"
fi
exit "$over"
