#!/usr/bin/env bash
# End-to-end figures of the command line on generated programs: input MB/s
# with stdout to /dev/null (best of three), peak memory per rule, and beside
# them the floor (reading and tokenising the same bytes); then instructions
# per input byte under callgrind on the 10,000-rule program.
#
#   bash bench/run.sh [--dialect sqlite|postgres | --program] [BUILD_DIR] [RULES...]
#
# Default: the view output, build/release, 10000 100000 1000000 rules; with
# --dialect the script of that dialect (the generated programs pass its
# checks); with --program a program file of the same shape, to its SQLite
# script (no floor column).
#
# Needs /usr/bin/time (Debian `time`) and, for the instruction count,
# valgrind (Debian `valgrind`).
set -euo pipefail
mode=()
program=0
if [[ ${1:-} == --dialect ]]; then
  mode=(--dialect "${2:?--dialect needs sqlite or postgres}")
  shift 2
elif [[ ${1:-} == --program ]]; then
  program=1
  shift
fi
build=${1:-build/release}
shift || true
sizes=("$@")
((${#sizes[@]})) || sizes=(10000 100000 1000000)
cli=$(realpath "$build/bin/datalog2sql")
bench=$(realpath "$build/bin/datalog2sql-bench")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

printf '%9s %9s %9s %9s %12s %13s %11s\n' rules "input MB" seconds "MB/s" "peak MB" "bytes/rule" "floor MB/s"
for rules in "${sizes[@]}"; do
  tables=$((rules / 40 < 50 ? 50 : (rules / 40 > 5000 ? 5000 : rules / 40)))
  dir=$work/p$rules
  if ((program)); then
    mkdir -p "$dir"
    "$bench" --write-program "$rules" "$tables" "$dir/program.dl"
    bytes=$(stat -c %s "$dir/program.dl")
    mode=(program.dl)
  else
    "$bench" --write "$rules" "$tables" "$dir"
    bytes=$(($(stat -c %s "$dir/databazy.txt") + $(stat -c %s "$dir/dotazy.txt")))
  fi
  best=999999
  peak=0
  for _ in 1 2 3; do
    read -r secs kb < <(cd "$dir" && /usr/bin/time -f '%e %M' "$cli" "${mode[@]}" 2>&1 >/dev/null | tail -1)
    best=$(awk -v a="$best" -v b="$secs" 'BEGIN { print (b < a ? b : a) }')
    peak=$((kb > peak ? kb : peak))
  done
  floor=-
  ((program)) || floor=$("$bench" --tokenize "$dir" | awk '{ print $(NF-1) }')
  awk -v r="$rules" -v b="$bytes" -v s="$best" -v k="$peak" -v f="$floor" 'BEGIN {
    printf "%9d %9.2f %9.2f %9.1f %12.1f %13.0f %11s\n", r, b / 1e6, s, b / 1e6 / s, k / 1024, k * 1024 / r, f }'
done

if command -v valgrind >/dev/null; then
  dir=$work/callgrind
  if ((program)); then
    mkdir -p "$dir"
    "$bench" --write-program 10000 250 "$dir/program.dl"
    bytes=$(stat -c %s "$dir/program.dl")
  else
    "$bench" --write 10000 250 "$dir"
    bytes=$(($(stat -c %s "$dir/databazy.txt") + $(stat -c %s "$dir/dotazy.txt")))
  fi
  (cd "$dir" && valgrind --tool=callgrind --callgrind-out-file="$work/cg.out" "$cli" "${mode[@]}" >/dev/null 2>"$work/cg.log")
  refs=$(grep -o 'refs: *[0-9,]*' "$work/cg.log" | tr -dc '0-9')
  awk -v i="$refs" -v b="$bytes" 'BEGIN { printf "callgrind, 10000 rules: %d instructions, %.0f per input byte\n", i, i / b }'
else
  echo "valgrind not found: no instruction count (apt-get install valgrind)"
fi
