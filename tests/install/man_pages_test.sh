#!/usr/bin/env bash
# The man pages render with man and groff without a single warning, have
# the sections a reader looks for, and name the project's version, as the
# changelog's latest entry does.
#   man_pages_test.sh VERSION CHANGELOG PAGE...
set -euo pipefail
version=$1 changelog=$2
shift 2
grep -m1 '^## ' "$changelog" | grep -qF "## $version " || { echo "FAIL: $changelog: latest entry is not $version" >&2; exit 1; }
command -v groff >/dev/null && command -v man >/dev/null || { echo "man or groff missing"; exit 77; }
fail() { echo "FAIL: $*" >&2; exit 1; }
scratch=$(mktemp -d "${TMPDIR:-/tmp}/meshvane-man-XXXXXX")
trap 'rm -rf "$scratch"' EXIT
for page in "$@"; do
  echo "$page"
  grep -q "^\.TH .* \"meshvane $version\"" "$page" || fail "$page: .TH does not name meshvane $version"
  groff -ww -man -Tutf8 -z "$page" 2>"$scratch/groff.err"
  [ ! -s "$scratch/groff.err" ] || fail "$page: groff: $(cat "$scratch/groff.err")"
  LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$page" >"$scratch/page.txt" 2>"$scratch/man.err" || fail "$page: man failed"
  [ ! -s "$scratch/man.err" ] || fail "$page: man: $(cat "$scratch/man.err")"
  for section in NAME SYNOPSIS DESCRIPTION "EXIT STATUS" ENVIRONMENT FILES EXAMPLES BUGS AUTHOR; do
    grep -q "^$section\$" "$scratch/page.txt" || fail "$page: no $section section"
  done
done
echo "ok"
