#!/usr/bin/env bash
# Installs a build into a fresh prefix, as `cmake --install BUILD --prefix P`
# does for a user, and checks what lands there: each program, runnable, and
# its manual page in man1, which groff formats without a warning, which
# `man NAME` finds in the prefix, and which documents every option that the
# program's --help lists, the exit status, the input files and an example.
#
# Usage: install_test.sh BUILD_DIR PROGRAM...
# Each PROGRAM is a program of the build (its path); the page and the
# installed program are looked for under its file name.
set -euo pipefail

build=$1
shift
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
export LC_ALL=C.UTF-8 MANWIDTH=80

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

command -v groff >/dev/null || fail "groff is not installed (groff-base)"
command -v man >/dev/null || fail "man is not installed (man-db)"

cmake --install "$build" --prefix "$prefix" >"$prefix/install.log" 2>&1 ||
  fail "cmake --install failed: $(cat "$prefix/install.log")"

for built in "$@"; do
  name=$(basename "$built")
  echo "== $name"
  program="$prefix/bin/$name"
  page="$prefix/share/man/man1/$name.1"
  [ -x "$program" ] || fail "$program is not installed"
  [ -f "$page" ] || fail "$page is not installed"

  version=$("$built" --version)
  [ "$("$program" --version)" = "$version" ] || fail "the installed $name says $("$program" --version)"

  # Formatted as plain text; any warning of groff is a fault of the page.
  text=$(groff -man -Tascii -ww -P-cbou "$page" 2>"$prefix/warnings")
  [ ! -s "$prefix/warnings" ] || fail "groff warns about $page: $(cat "$prefix/warnings")"
  # `man NAME` finds the page in the prefix and shows the same text.
  shown=$(MANPATH="$prefix/share/man" MANPAGER=cat man "$name" 2>"$prefix/man.log") ||
    fail "man $name: $(cat "$prefix/man.log")"
  grep -q "^NAME" <<<"$shown" || fail "man $name shows no NAME section"
  grep -qE "^ +$name - " <<<"$shown" || fail "man $name does not name the program"

  for section in NAME SYNOPSIS DESCRIPTION OPTIONS "EXIT STATUS" FILES EXAMPLES "SEE ALSO"; do
    grep -qx "$section" <<<"$text" || fail "$name.1 has no $section section"
  done
  # The footer tells the version of the program.
  grep -q "datalog2sql ${version##* }" <<<"$text" || fail "$name.1 does not say $version"
  grep -qE "^ +\\$ .*$name" <<<"$text" || fail "$name.1 has no example command line"
  for file in databazy.txt dotazy.txt; do
    grep -q "$file" <<<"$text" || fail "$name.1 does not name $file"
  done

  # Every option of --help, in the page's OPTIONS section.
  options=$(sed -n 's/^  \(-[^ ].*\)$/\1/p' < <("$built" --help) | sed 's/   .*//' |
    grep -oE -- '--?[a-z][a-z-]*')
  [ -n "$options" ] || fail "no options found in $name --help"
  option_section=$(sed -n '/^OPTIONS$/,/^[A-Z]/p' <<<"$text")
  for option in $options; do
    grep -qE -- "(^|[^a-z-])$option([^a-z-]|$)" <<<"$option_section" ||
      fail "$name.1 does not describe $option, which $name --help lists"
  done
  echo "options: " $options

  # The exit statuses, each with its meaning.
  exit_section=$(sed -n '/^EXIT STATUS$/,/^[A-Z]/p' <<<"$text")
  case $name in
    datalog2sql) statuses="0 1 2" ;;
    *) statuses="0 2" ;;
  esac
  for status in $statuses; do
    grep -qE "^ +$status +[A-Z]" <<<"$exit_section" || fail "$name.1 does not explain status $status"
  done
done

# Nothing else of the project's programs or pages; with the window program
# its entry in the application menus and its icon.
installed=$(cd "$prefix" && find bin share -type f | sort | tr '\n' ' ')
expected=$(for built in "$@"; do
  name=$(basename "$built")
  printf 'bin/%s\nshare/man/man1/%s.1\n' "$name" "$name"
  if [ "$name" = datalog2sql-gui ]; then
    printf 'share/applications/datalog2sql.desktop\nshare/icons/hicolor/scalable/apps/datalog2sql.svg\n'
  fi
done | sort | tr '\n' ' ')
[ "$installed" = "$expected" ] || fail "installed: $installed; expected: $expected"
if [ -f "$prefix/share/applications/datalog2sql.desktop" ]; then
  desktop=$prefix/share/applications/datalog2sql.desktop
  grep -qx 'Exec=datalog2sql-gui --workbench %f' "$desktop" || fail "the desktop entry runs no workbench"
  grep -qx 'Icon=datalog2sql' "$desktop" || fail "the desktop entry names no icon"
  if command -v desktop-file-validate >/dev/null; then
    desktop-file-validate "$desktop" || fail "the desktop entry does not validate"
  fi
fi
echo "ok"
