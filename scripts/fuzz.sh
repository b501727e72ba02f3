#!/usr/bin/env bash
# Builds the libFuzzer target with clang (AddressSanitizer and UBSan) and runs
# it for SECONDS (default 60) on a corpus seeded from examples/ (classic pairs,
# program files and files of facts). A crash, a
# line break in an output line or message, or output beyond its bound ends
# the run with a non-zero status and the input that did it in build/fuzz/.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
dir=build/fuzz
CC=clang CXX=clang++ cmake -S . -B "$dir" -G Ninja -DDATALOG2SQL_FUZZ=ON \
  -DDATALOG2SQL_TESTS=OFF -DDATALOG2SQL_GUI=OFF -DDATALOG2SQL_BENCH=OFF >/dev/null
cmake --build "$dir" --target translate_fuzzer
corpus=$dir/corpus
mkdir -p "$corpus"
for folder in examples/*/; do
  name=$(basename "$folder")
  if [ -f "$folder/program.dl" ]; then
    for writer in 3 4; do
      { printf "\\$(printf '%03o' "$writer")"; cat "$folder/program.dl"; } >"$corpus/$name-$writer"
    done
    continue
  fi
  [ -f "$folder/databazy.txt" ] || continue
  for writer in 0 1 2; do
    { printf "\\$(printf '%03o' "$writer")"; cat "$folder/databazy.txt"; printf '\0'; cat "$folder/dotazy.txt"; } \
      >"$corpus/$name-$writer"
  done
done
# Files of facts: tab-separated of three fields (writer byte 227), and CSV
# with quotes and a header (255).
for file in examples/*/*.facts examples/*/*/*.facts examples/*/*.csv examples/*/*/*.csv; do
  [ -f "$file" ] || continue
  for writer in 227 255; do
    { printf "\\$(printf '%03o' "$writer")"; cat "$file"; } >"$corpus/$(echo "$file" | tr / -)-$writer"
  done
done
# Hostile seeds: long chains and deep nesting, NUL and other control bytes,
# names that the engines or their shells keep for themselves.
decls='.decl t(a: number)\n.decl r(a: number)\n.output r\nt(1).\n'
chain=$(printf 'Y%.0s' 1; for _ in $(seq 400); do printf '+1'; done)
counts=Y
for k in 1 2 3 4 5 6 7 8; do counts="count : { t(Q$k), Q$k < $counts }"; done
seed() { # NAME WRITER BYTES (printf format)
  { printf "\\$(printf '%03o' "$2")"; printf "$3"; } >"$corpus/hostile-$1-$2"
}
for writer in 3 4; do
  seed chain $writer "${decls}r(X) :- t(Y), X = $chain.\n"
  seed right $writer "${decls}r(X) :- t(Y), X = $(for _ in $(seq 30); do printf '1-('; done)Y$(printf ')%.0s' $(seq 30)).\n"
  seed counts $writer "${decls}r(X) :- t(Y), X = $counts.\n"
  seed controls $writer '.decl s(a: symbol)\n.output s\ns("a\0b").\ns("tab\there\001\177").\ns("\\\\n").\n'
  seed names $writer '.decl pg_class(a: symbol)\n.decl sqlite_master(a: symbol)\n.decl text(a: symbol)\n.output pg_class\npg_class(x) :- sqlite_master(x), text(x).\n'
done
for writer in 0 1 2; do
  seed backquote $writer 't(a)\r\n\0`id`(X) :- t(X).\r\n"x"(X) :- `id`(X).\r\n'
done
seed facts 227 'a\tb\tc\nd\0\te\tf\n'

# The target works in a folder of its own: the corpus and what it finds are
# named from here.
(cd "$dir" && ./bin/translate_fuzzer -max_total_time="$seconds" -max_len=16384 -timeout=10 \
  -rss_limit_mb=2048 -print_final_stats=1 -artifact_prefix="$PWD/" "$PWD/corpus")
