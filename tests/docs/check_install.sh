#!/usr/bin/env bash
# Installs a build into a scratch prefix and checks what a user gets there:
# every program answers --help and --version with status 0, every manual page
# renders with man -l without a warning and names the version the programs
# tell, and the user manual is in share/doc.
#
#   check_install.sh BUILD_DIR SOURCE_DIR PROGRAM...
set -uo pipefail
build=$1 src=$2
shift 2
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
bad=0
problem() { echo "install check: $*" >&2; bad=1; }

if ! cmake --install "$build" --prefix "$prefix" >"$prefix/install.log" 2>&1; then
  cat "$prefix/install.log" >&2
  echo "install check: cmake --install failed" >&2
  exit 1
fi
command -v man >/dev/null || { echo "install check: man is not installed (scripts/install-deps installs it)" >&2; exit 1; }

man1=$prefix/share/man/man1
for p in "$@"; do
  exe=$prefix/bin/$p
  [ -x "$exe" ] || { problem "$p is not installed in bin/"; continue; }
  out=$(cd "$prefix" && "$exe" --help) || problem "$p --help ended with status $?"
  grep -q "^Usage: $p " <<<"$out" || problem "$p --help shows no usage line"
  grep -q "man $p" <<<"$out" || problem "$p --help does not point to its manual page"
  version=$(cd "$prefix" && "$exe" --version) || problem "$p --version ended with status $?"
  [ -f "$man1/$p.1" ] || { problem "no manual page $p.1 in share/man/man1"; continue; }
  number=${version##* }
  grep -q "^\.TH .*\"groundwater_inputs $number\"" "$man1/$p.1" ||
    problem "$p.1 does not name the version $number that $p --version tells"
done

# arraytool's export runs in arraytool-export, installed beside it.
for p in "$@"; do
  [ "$p" = arraytool ] || continue
  err=$("$prefix/bin/arraytool" export 2>&1 >/dev/null)
  status=$?
  [ "$status" -eq 2 ] && grep -q "export" <<<"$err" && ! grep -q "cannot run the export program" <<<"$err" ||
    problem "arraytool export in the installed tree does not reach arraytool-export (status $status: $err)"
done

# Every installed page, also those of the tools, renders without a warning.
for page in "$src"/docs/man/*.1; do
  name=$(basename "$page")
  [ -f "$man1/$name" ] || { problem "$name is not installed"; continue; }
  err=$(MANWIDTH=80 man --warnings -l "$man1/$name" 2>&1 >/dev/null) || problem "man -l $name failed"
  [ -z "$err" ] || problem "man -l $name warns: $err"
done

doc=$prefix/share/doc/groundwater_inputs
for page in "$src"/docs/*.md; do
  [ -f "$doc/$(basename "$page")" ] || problem "$(basename "$page") is not installed in share/doc"
done
[ "$bad" -eq 0 ] && echo "install check: $# programs, their manual pages and the manual installed and answering"
exit "$bad"
