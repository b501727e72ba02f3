#!/usr/bin/env bash
# The figures of bench/run.sh for two or more builds side by side: for the
# view output, --dialect sqlite and --program, the translation speed (MB/s,
# best of three) and peak memory at RULES rules, and callgrind's
# instructions per input byte at 10,000 rules.
#
#   bash bench/compare_figures.sh [--rules RULES] BUILD_DIR...
#
# Default: 100000 rules. The builds are measured one after the other, never
# at the same time. Needs what bench/run.sh needs (/usr/bin/time, valgrind).
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
rules=100000
if [[ ${1:-} == --rules ]]; then
  rules=${2:?--rules needs a number}
  shift 2
fi
(($#)) || { echo "usage: bash bench/compare_figures.sh [--rules RULES] BUILD_DIR..." >&2; exit 2; }
command -v valgrind >/dev/null || { echo "compare_figures: valgrind not found (apt-get install valgrind)" >&2; exit 2; }

printf '%-16s %-28s %9s %9s %12s\n' mode build "MB/s" "peak MB" "instr/byte"
for mode in classic sqlite program; do
  case $mode in
    classic) options=() ;;
    sqlite) options=(--dialect sqlite) ;;
    program) options=(--program) ;;
  esac
  for build in "$@"; do
    figures=$(bash "$here/run.sh" "${options[@]}" "$build" "$rules")
    # The row of RULES rules: rules, input MB, seconds, MB/s, peak MB, ...;
    # then "callgrind, 10000 rules: N instructions, X per input byte".
    read -r speed peak < <(awk -v r="$rules" '$1 == r { print $4, $5 }' <<<"$figures")
    perbyte=$(awk '/^callgrind/ { print $(NF-3) }' <<<"$figures")
    printf '%-16s %-28s %9s %9s %12s\n' "$mode" "$build" "$speed" "$peak" "$perbyte"
  done
done
