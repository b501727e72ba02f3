#!/usr/bin/env bash
# The SQL of a large program shown in the windows beside the command line:
# the generated classic pair of RULES rules (default 100,000) translated to
# its views by `datalog2sql` (stdout to /dev/null), by the form of
# datalog2sql-gui and by its workbench (--workbench), each ended as soon as
# the SQL is shown and painted (datalog2sql-window-bench), on a virtual X
# display of its own (one Xvfb for all runs). Best of three runs each: wall
# seconds and peak memory, and the times of the command line's.
#
#   bash bench/window/run.sh BUILD_DIR [RULES]
#
# Needs Xvfb and /usr/bin/time.
set -euo pipefail
build=$(realpath "${1:?usage: run.sh BUILD_DIR [RULES]}")
rules=${2:-100000}
for tool in Xvfb /usr/bin/time; do
  command -v "$tool" >/dev/null || { echo "$tool not found" >&2; exit 2; }
done
work=$(mktemp -d)
xvfb_pid=
trap 'if [ -n "$xvfb_pid" ]; then kill "$xvfb_pid"; fi; rm -rf "$work"' EXIT
source "$(dirname "${BASH_SOURCE[0]}")/../../tests/app/gui/start_xvfb.sh"
start_xvfb "$work" 1280x1024
"$build/bin/datalog2sql-bench" --write "$rules" $((rules / 40)) "$work" >/dev/null
# Settings and recovery copies of its own: none of the user's.
export XDG_CONFIG_HOME="$work/config"
export XDG_DATA_HOME="$work/data"

# best COMMAND...: the best wall time and its peak memory of three runs.
best() {
  local wall kb best_wall= best_kb=
  for _ in 1 2 3; do
    (cd "$work" && /usr/bin/time -f '%e %M' -o "$work/time" "$@" >/dev/null 2>&1)
    read -r wall kb <"$work/time"
    if [[ -z $best_wall ]] || awk -v a="$wall" -v b="$best_wall" 'BEGIN { exit !(a < b) }'; then
      best_wall=$wall
      best_kb=$kb
    fi
  done
  echo "$best_wall $((best_kb / 1024))"
}

echo "$rules rules, $(du -m "$work/dotazy.txt" | cut -f1) MB; $(nproc) cores, load $(cut -d' ' -f1-3 /proc/loadavg)"
read -r cli_s cli_mb < <(best "$build/bin/datalog2sql")
read -r form_s form_mb < <(best "$build/bin/datalog2sql-window-bench")
read -r bench_s bench_mb < <(best "$build/bin/datalog2sql-window-bench" --workbench)
printf '%-14s %8s %8s %10s %10s\n' "" seconds "MB" "x time" "x memory"
printf '%-14s %8s %8s %10s %10s\n' "command line" "$cli_s" "$cli_mb" 1.00 1.00
for row in "form $form_s $form_mb" "workbench $bench_s $bench_mb"; do
  read -r name s mb <<<"$row"
  printf '%-14s %8s %8s %10s %10s\n' "$name" "$s" "$mb" \
    "$(awk -v a="$s" -v b="$cli_s" 'BEGIN { printf "%.2f", a / b }')" \
    "$(awk -v a="$mb" -v b="$cli_mb" 'BEGIN { printf "%.2f", a / b }')"
done
