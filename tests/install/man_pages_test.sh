#!/usr/bin/env bash
# The man pages render with man and groff without a single warning, and
# have the sections a reader looks for.
#   man_pages_test.sh PAGE...
set -euo pipefail
command -v groff >/dev/null && command -v man >/dev/null || { echo "man or groff missing"; exit 77; }
fail() { echo "FAIL: $*" >&2; exit 1; }
scratch=$(mktemp -d "${TMPDIR:-/tmp}/meshvane-man-XXXXXX")
trap 'rm -rf "$scratch"' EXIT
for page in "$@"; do
  echo "$page"
  groff -ww -man -Tutf8 -z "$page" 2>"$scratch/groff.err"
  [ ! -s "$scratch/groff.err" ] || fail "$page: groff: $(cat "$scratch/groff.err")"
  LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$page" >"$scratch/page.txt" 2>"$scratch/man.err" || fail "$page: man failed"
  [ ! -s "$scratch/man.err" ] || fail "$page: man: $(cat "$scratch/man.err")"
  for section in NAME SYNOPSIS DESCRIPTION "EXIT STATUS" ENVIRONMENT FILES EXAMPLES; do
    grep -q "^$section\$" "$scratch/page.txt" || fail "$page: no $section section"
  done
done
echo "ok"
