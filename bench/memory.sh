#!/usr/bin/env bash
# Peak memory of the command line on hostile inputs, against the bound of
# 10 times the input plus 50 MiB: CR bytes, "(" bytes, "a." repeated,
# "p:-b()." repeated (a problem of the checks in every clause) and random
# bytes as the rules file (with a small schema), then "(" and CR bytes as the
# schema file (with a small rules file). Each runs with the default output
# and with --dialect sqlite.
#
#   bash bench/memory.sh [BUILD_DIR] [MiB]     default: build/release, 100
#
# Needs /usr/bin/time (Debian `time`). The files are made in a temporary
# folder and removed at the end; the exit status is 1 when a run is over.
set -euo pipefail
build=${1:-build/release}
mib=${2:-100}
cli=$(realpath "$build/bin/datalog2sql")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
size=$((mib * 1048576))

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

over=0
printf '%-24s %-9s %10s %10s %10s %8s  %s\n' input output "input MiB" "peak MiB" "bound MiB" seconds result
run() { # NAME SCHEMA RULES
  local bytes=$(($(stat -c %s "$2") + $(stat -c %s "$3")))
  for output in classic sqlite; do
    local flags=()
    [ "$output" = sqlite ] && flags=(--dialect sqlite)
    /usr/bin/time -o "$work/time" -f '%M %e' "$cli" --schema "$2" --rules "$3" "${flags[@]}" \
      >/dev/null 2>&1 || true
    local kib secs
    read -r kib secs < <(tail -1 "$work/time")
    local verdict
    verdict=$(awk -v k="$kib" -v b="$bytes" 'BEGIN {
      print (k * 1024 <= 10 * b + 50 * 1048576) ? "ok" : "over" }')
    [ "$verdict" = ok ] || over=1
    awk -v n="$1" -v o="$output" -v b="$bytes" -v k="$kib" -v s="$secs" -v v="$verdict" 'BEGIN {
      printf "%-24s %-9s %10.1f %10.1f %10.1f %8.2f  %s\n", n, o, b / 1048576, k / 1024,
        (10 * b + 50 * 1048576) / 1048576, s, v }'
  done
}
run "rules: CR bytes" "$work/schema.txt" "$work/cr.txt"
run "rules: ( bytes" "$work/schema.txt" "$work/paren.txt"
run "rules: a. repeated" "$work/schema.txt" "$work/facts.txt"
run "rules: p:-b(). repeated" "$work/schema.txt" "$work/problems.txt"
run "rules: random bytes" "$work/schema.txt" "$work/random.txt"
run "schema: ( bytes" "$work/paren.txt" "$work/rules.txt"
run "schema: CR bytes" "$work/cr.txt" "$work/rules.txt"
exit "$over"
