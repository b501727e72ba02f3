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
(cd "$dir" && ./bin/translate_fuzzer -max_total_time="$seconds" -max_len=16384 -timeout=10 \
  -rss_limit_mb=2048 -print_final_stats=1 corpus)
