#!/usr/bin/env bash
# Runs the command line of two builds over one corpus and reports every
# input whose stdout, stderr or exit status differs between them.
#
#   bash bench/compare_builds.sh [--seeds "S..."] [--keep DIR] OLD_BUILD_DIR NEW_BUILD_DIR
#
# The corpus, made in a temporary folder (or DIR with --keep, which stays):
# - every folder of examples/: the classic pair with no option, --dialect
#   sqlite and postgres (also with --materialize, and the standalone
#   --create-tables, --temp), --run, and --run --query NAME for each head of
#   its rules; each *.dl file in the same modes, with --query NAME for each
#   .output; the lines of its cases.txt; and a few usage errors;
# - the generated programs of datalog2sql-bench (--write and
#   --write-program) at 1,000, 10,000 and 100,000 rules in the same modes
#   but --query, their stdout compared by its SHA-256; the generators of
#   the two builds must write the same bytes;
# - every call of datalog2sql that tests/dialect/differential.py and
#   program_differential.py make (random programs and fixed cases), written
#   by their --dump with NEW's program, for seed 1 and two fresh seeds
#   (printed; --seeds gives the list instead).
#
# Each input is run by OLD and by NEW in the same folder with the same
# arguments, four at a time. The last line is "N inputs, M differ"; the
# exit status is 1 when one differs, 2 when the corpus cannot be made.
# Needs python3 and, for the random programs, what the differential tests
# need (clingo; PostgreSQL for its programs, else they are left out).
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
seeds="1 $((RANDOM * 32768 + RANDOM)) $((RANDOM * 32768 + RANDOM))"
keep=
while (($#)); do
  case $1 in
    --seeds) seeds=${2:?--seeds needs a list}; shift 2 ;;
    --keep) keep=${2:?--keep needs DIR}; shift 2 ;;
    *) break ;;
  esac
done
(($# == 2)) || { echo "usage: bash bench/compare_builds.sh [--seeds \"S...\"] [--keep DIR] OLD_BUILD_DIR NEW_BUILD_DIR" >&2; exit 2; }
old=$(realpath "$1/bin/datalog2sql")
new=$(realpath "$2/bin/datalog2sql")
for program in "$old" "$new" "$1/bin/datalog2sql-bench" "$2/bin/datalog2sql-bench"; do
  [ -x "$program" ] || { echo "compare_builds: $program: not found" >&2; exit 2; }
done
if [ -n "$keep" ]; then
  mkdir -p "$keep"
  work=$(realpath "$keep")
else
  work=$(mktemp -d)
  trap 'rm -rf "$work"' EXIT
fi
cases=$work/cases
mkdir -p "$cases" "$work/results"
count=0

# CASE_NAME CWD ARGS...: a case run in CWD with ARGS; its folder holds
# `args` (NUL-terminated), `cwd` and `name`.
add_case() {
  local name=$1 cwd=$2 dir
  shift 2
  count=$((count + 1))
  dir=$cases/$count
  mkdir -p "$dir"
  if (($#)); then printf '%s\0' "$@" >"$dir/args"; else : >"$dir/args"; fi
  printf '%s' "$cwd" >"$dir/cwd"
  printf '%s' "$name" >"$dir/name"
}

# The modes of a translation: INPUT_ARGS is what names the input (nothing
# for the pair of files in the folder, or the program file).
each_mode() { # NAME CWD INPUT_ARGS...
  local name=$1 cwd=$2
  shift 2
  add_case "$name" "$cwd" "$@"
  local dialect
  for dialect in sqlite postgres; do
    add_case "$name --dialect $dialect" "$cwd" --dialect "$dialect" "$@"
    add_case "$name --dialect $dialect --materialize" "$cwd" --dialect "$dialect" --materialize "$@"
  done
  add_case "$name --run" "$cwd" --run "$@"
}

# --- examples/
cp -r "$here/examples" "$work/examples"
for folder in "$work"/examples/*/; do
  folder=${folder%/}
  label=examples/$(basename "$folder")
  if [ -f "$folder/databazy.txt" ] || [ -f "$folder/dotazy.txt" ]; then
    each_mode "$label" "$folder"
    add_case "$label --dialect sqlite --create-tables" "$folder" --dialect sqlite --create-tables
    add_case "$label --dialect postgres --create-tables --temp" "$folder" --dialect postgres --create-tables --temp
    if [ -f "$folder/dotazy.txt" ]; then
      for head in $(grep -aoE '^[[:space:]]*[A-Za-z_][A-Za-z0-9_]*' "$folder/dotazy.txt" | tr -d ' \t' | sort -u); do
        add_case "$label --run --query $head" "$folder" --run --query "$head"
      done
    fi
  fi
  for file in "$folder"/*.dl; do
    [ -f "$file" ] || continue
    base=$(basename "$file")
    each_mode "$label $base" "$folder" "$base"
    add_case "$label --dialect sqlite --create-tables $base" "$folder" --dialect sqlite --create-tables "$base"
    for output in $(grep -aoE '^\.output[[:space:]]+[A-Za-z_][A-Za-z0-9_]*' "$file" | awk '{ print $2 }' | sort -u); do
      add_case "$label --run --query $output $base" "$folder" --run --query "$output" "$base"
    done
  done
  if [ -f "$folder/cases.txt" ]; then
    while IFS= read -r line; do
      [[ -z $line || $line == \#* ]] && continue
      mapfile -d '' words < <(printf '%s\n' "$line" | xargs printf '%s\0')
      add_case "$label ${words[0]}: ${words[*]:2}" "$folder" "${words[@]:2}"
    done <"$folder/cases.txt"
  fi
done
usage_errors=(
  "--dialect oracle" "--query rich" "--nosuch" "--schema missing.txt" "missing.dl"
  "--format csv" "a.dl b.dl" "--run --max-memory 1" "--run --query p(" "--run -F missing"
  "--dialect sqlite --temp" "-h" "--version"
)
for words in "${usage_errors[@]}"; do
  read -ra split <<<"$words"
  add_case "usage: $words" "$work/examples/worked" "${split[@]}"
done

# --- the bench programs
bench_old=$(realpath "$1/bin/datalog2sql-bench")
bench_new=$(realpath "$2/bin/datalog2sql-bench")
generators=0
for rules in 1000 10000 100000; do
  tables=$((rules / 40 < 50 ? 50 : (rules / 40 > 5000 ? 5000 : rules / 40)))
  dir=$work/bench/$rules
  mkdir -p "$dir/old"
  "$bench_new" --write "$rules" "$tables" "$dir"
  "$bench_new" --write-program "$rules" "$tables" "$dir/program.dl"
  "$bench_old" --write "$rules" "$tables" "$dir/old"
  "$bench_old" --write-program "$rules" "$tables" "$dir/old/program.dl"
  for file in databazy.txt dotazy.txt program.dl; do
    if ! cmp -s "$dir/$file" "$dir/old/$file"; then
      echo "differs: datalog2sql-bench writes another $file at $rules rules"
      generators=$((generators + 1))
    fi
  done
  rm -rf "$dir/old"
  first=$((count + 1))
  each_mode "bench $rules rules" "$dir"
  each_mode "bench $rules rules" "$dir" program.dl
  for ((c = first; c <= count; c++)); do touch "$cases/$c/hash"; done
done

# --- the random programs and fixed cases of the differential tests
if command -v python3 >/dev/null; then
  for seed in $seeds; do
    for test in differential program_differential; do
      dump=$work/dump/$test-$seed
      summary=$(python3 "$here/tests/dialect/$test.py" --cli "$new" --seed "$seed" --jobs 4 \
        --dump "$dump" 2>&1 | tail -1) || true
      echo "$test.py --seed $seed with NEW: $summary"
      [ -d "$dump" ] || continue
      for call in "$dump"/*/; do
        call=${call%/}
        count=$((count + 1))
        mkdir -p "$cases/$count"
        cp "$call/args" "$cases/$count/args"
        [ -f "$call/stdin" ] && ln -s "$call/stdin" "$cases/$count/stdin"
        printf '%s' "$call" >"$cases/$count/cwd"
        printf '%s' "$test seed $seed: $(basename "$call")" >"$cases/$count/name"
      done
    done
  done
fi

# Runs one case with OLD and NEW; a difference leaves RESULTS/N.diff, which
# says what differs and shows the first lines of each.
run_case() {
  local dir=$1 n out side program
  out=$2/$(basename "$1")
  local -a args
  mapfile -d '' args <"$dir/args"
  for side in old new; do
    program=$old
    [ "$side" = new ] && program=$new
    local input=/dev/null
    [ -e "$dir/stdin" ] && input=$dir/stdin
    local status=0
    if [ -e "$dir/hash" ]; then
      (cd "$(cat "$dir/cwd")" && "$program" "${args[@]}" <"$input" 2>"$out.$side.err" || echo $? >"$out.$side.status") \
        | sha256sum >"$out.$side.out"
      [ -f "$out.$side.status" ] && status=$(cat "$out.$side.status")
    else
      (cd "$(cat "$dir/cwd")" && exec "$program" "${args[@]}" <"$input" >"$out.$side.out" 2>"$out.$side.err") || status=$?
    fi
    echo "$status" >"$out.$side.status"
  done
  local what=()
  cmp -s "$out.old.out" "$out.new.out" || what+=(stdout)
  cmp -s "$out.old.err" "$out.new.err" || what+=(stderr)
  cmp -s "$out.old.status" "$out.new.status" || what+=("exit status $(cat "$out.old.status") -> $(cat "$out.new.status")")
  if ((${#what[@]})); then
    {
      local IFS=,
      printf 'differs: %s (in %s: datalog2sql%s): %s\n' "$(cat "$dir/name")" "$(cat "$dir/cwd")" \
        "$(printf ' %q' "${args[@]}")" "${what[*]}"
      for n in out err; do
        cmp -s "$out.old.$n" "$out.new.$n" ||
          diff --label "OLD std$n" --label "NEW std$n" -u "$out.old.$n" "$out.new.$n" | head -12 | cut -c1-300 | sed 's/^/    /'
      done
    } >"$out.diff"
  fi
  rm -f "$out".{old,new}.{out,err,status}
}
export -f run_case
export old new

find "$cases" -mindepth 1 -maxdepth 1 -type d -print0 | sort -zV |
  xargs -0 -P 4 -I{} bash -c 'run_case "$1" "$2"' _ {} "$work/results"
differ=$generators
for file in $(find "$work/results" -name '*.diff' | sort -V); do
  cat "$file"
  differ=$((differ + 1))
done
echo "$count inputs, $differ differ"
((differ == 0))
