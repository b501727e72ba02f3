#!/usr/bin/env bash
# The project on a machine without Qt 6: configures the sources with Qt made
# unfindable and checks that the configure step says the window program is
# skipped, that the rest builds and passes its tests and installs, and that
# asking for the window program with -DDATALOG2SQL_GUI=ON fails instead.
#
# Usage: without_qt_test.sh SOURCE_DIR WORK_DIR -- CMAKE_ARGUMENTS...
# The CMAKE_ARGUMENTS (generator, compiler, build type, ...) are those of the
# build that runs this test. WORK_DIR keeps the build between runs.
set -euo pipefail

source_dir=$1
work=$2
[ "$3" = -- ] || { echo "usage: $0 SOURCE_DIR WORK_DIR -- CMAKE_ARGUMENTS..." >&2; exit 2; }
shift 3
arguments=("$@" -DCMAKE_DISABLE_FIND_PACKAGE_Qt6=ON)
mkdir -p "$work"

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

echo "== configure without Qt: the window program is skipped, and says so"
build="$work/build"
cmake -S "$source_dir" -B "$build" "${arguments[@]}" >"$work/configure.log" 2>&1 ||
  fail "configure failed: $(cat "$work/configure.log")"
grep -q "datalog2sql-gui is skipped: Qt 6 Widgets (qt6-base-dev) not found" "$work/configure.log" ||
  fail "configure did not say that the window program is skipped: $(cat "$work/configure.log")"

echo "== build"
cmake --build "$build" >"$work/build.log" 2>&1 || fail "build failed: $(tail -n 50 "$work/build.log")"
[ -x "$build/bin/datalog2sql" ] || fail "no datalog2sql"
[ ! -e "$build/bin/datalog2sql-gui" ] || fail "datalog2sql-gui was built"

echo "== the tests of the rest"
# The differential test of the SQL scripts, whose time is spent in the
# database engines, has nothing to do with Qt: the outer build runs it.
ctest --test-dir "$build" -j "$(nproc)" --output-on-failure -LE differential \
  >"$work/ctest.log" 2>&1 ||
  fail "tests failed: $(tail -n 80 "$work/ctest.log")"
grep -qE '^100% tests passed, 0 tests failed out of [1-9][0-9]*$' "$work/ctest.log" ||
  fail "no tests ran: $(tail -n 20 "$work/ctest.log")"
! grep -q 'gui_' "$work/ctest.log" || fail "window program tests ran"
grep -q ' install \.' "$work/ctest.log" || fail "the install test did not run"
tail -n 1 < <(grep 'tests passed' "$work/ctest.log")

echo "== -DDATALOG2SQL_GUI=ON without Qt fails"
if cmake -S "$source_dir" -B "$work/required" "${arguments[@]}" -DDATALOG2SQL_GUI=ON \
  >"$work/required.log" 2>&1; then
  fail "configure with -DDATALOG2SQL_GUI=ON succeeded without Qt"
fi
# CMake breaks the message into lines.
tr -s ' \n' '  ' <"$work/required.log" |
  grep -q "datalog2sql-gui needs Qt 6 Widgets (qt6-base-dev), which was not found" ||
  fail "the failure does not say what is missing: $(cat "$work/required.log")"
echo "ok"
