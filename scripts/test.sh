#!/usr/bin/env bash
# Builds everything and runs every test twice: once in a plain build, once
# under AddressSanitizer and UndefinedBehaviorSanitizer (there without the
# differential test of the SQL scripts, whose time is spent in the engines,
# and without gui_optional, which builds the project again without Qt and
# runs the tests that the sanitizer build has just run); then the fuzz
# target for FUZZ_SECONDS (default 60).
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc)

# Each stage says how long it took.
stage() {
  if [ -n "${stage_name:-}" ]; then echo "== $stage_name: $((SECONDS - stage_start)) s"; fi
  stage_name=$1
  stage_start=$SECONDS
  [ -n "$1" ] && echo "== $1"
  return 0
}

stage formatting
files=$(git ls-files '*.cpp' '*.h' 2>/dev/null || find src tests bench fuzz -name '*.cpp' -o -name '*.h')
clang-format --dry-run --Werror $files

for variant in release asan; do
  dir=build/$variant
  # The plain build without debug information, which its tests do not
  # need: it takes a third less time to build, and gives the same code.
  flags=("-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O2 -DNDEBUG")
  skip=()
  if [ "$variant" = asan ]; then
    flags=(-DDATALOG2SQL_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug -DDATALOG2SQL_BENCH=OFF)
    skip+=(-LE differential -E gui_optional)
  fi
  stage "$variant build"
  cmake -S . -B "$dir" -G Ninja "${flags[@]}" >/dev/null
  cmake --build "$dir" -j "$jobs"
  stage "$variant tests"
  ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    ctest --test-dir "$dir" --output-on-failure -j "$jobs" "${skip[@]}"
done

stage fuzzing
bash scripts/fuzz.sh "${FUZZ_SECONDS:-60}"
stage ""
