#!/usr/bin/env bash
# The program as a user of an installed copy meets it: installed with
# `cmake --install` into a scratch prefix and run with a scratch HOME and no
# MESHVANE_BEOS_ROOT, then a build-tree binary copied out of its tree; and
# every example of the installed manuals, run as written (with /usr as the
# scratch prefix) by a user with the installed bin on PATH.
#   installed_program_test.sh CMAKE BUILD_DIR SOURCE_DIR WITH_VIEWER(0|1) DEBIAN_PACKAGE(0|1)
set -euo pipefail
cmake=$1 build=$2 source=$3 with_viewer=$4 debian_package=$5
scratch=$(mktemp -d "${TMPDIR:-/tmp}/meshvane-install-XXXXXX")
trap 'rm -rf "$scratch"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
sample=$source/samples/teapot.3ds

"$cmake" --install "$build" --prefix "$scratch/prefix" >/dev/null
prefix=$scratch/prefix
expected=(bin/meshvane share/man/man1/meshvane.1.gz share/doc/meshvane/README.md
          share/doc/meshvane/examples/teapot.3ds share/mime/packages/meshvane.xml
          share/metainfo/example.c_seed_3a8a2661.meshvane.metainfo.xml share/bash-completion/completions/meshvane)
# The package's build leaves the licence and the changelogs to debhelper.
[ "$debian_package" = 1 ] || expected+=(share/doc/meshvane/copyright share/doc/meshvane/changelog.gz)
[ "$with_viewer" = 1 ] && expected+=(bin/GLTeapot share/man/man1/GLTeapot.1.gz share/applications/meshvane.desktop
                                     share/thumbnailers/meshvane.thumbnailer libexec/meshvane/meshvane-thumbnailer
                                     share/bash-completion/completions/GLTeapot)
for f in "${expected[@]}"; do [ -e "$prefix/$f" ] || fail "not installed: $f"; done

# The data file the build's own program makes, in a root named for it.
mkdir -p "$scratch/named/boot/beos/etc"
MESHVANE_BEOS_ROOT=$scratch/named "$build/meshvane" "$sample" >/dev/null
reference=$scratch/named/boot/beos/etc/teapot.data

# Runs PROGRAM on the sample with HOME=$1 and nothing else pointing at a root.
run_as_user() {
  local home=$1 program=$2
  mkdir -p "$home"
  env -u MESHVANE_BEOS_ROOT -u XDG_DATA_HOME -u DISPLAY HOME="$home" \
    "$program" "$sample" >"$scratch/out" 2>"$scratch/err" || fail "$program: status $? $(cat "$scratch/err")"
  [ ! -s "$scratch/err" ] || fail "$program wrote to standard error: $(cat "$scratch/err")"
}

echo "installed program, first run"
run_as_user "$scratch/home" "$prefix/bin/meshvane"
root=$scratch/home/.local/share/meshvane/beos-root
cmp "$root/boot/beos/etc/teapot.data" "$reference" || fail "installed program: wrong data file"
# The viewer runs in the background, headless: wait for its whole picture.
wait_for_picture() {
  [ "$with_viewer" = 1 ] || return 0
  local picture=$root/boot/beos/etc/teapot.png
  for _ in $(seq 300); do
    [ -s "$picture" ] && tail -c 8 "$picture" | grep -q IEND && return 0
    sleep 0.1
  done
  fail "the installed viewer drew no picture"
}
wait_for_picture
if [ "$with_viewer" = 1 ]; then
  [ "$(readlink "$root/boot/beos/apps/GLTeapot")" = "$prefix/bin/GLTeapot" ] ||
    fail "viewer link: $(ls -l "$root/boot/beos/apps")"
fi

echo "installed program, second run in the same root"
rm -f "$root/boot/beos/etc/teapot.data" "$root/boot/beos/etc/teapot.png"
run_as_user "$scratch/home" "$prefix/bin/meshvane"
cmp "$root/boot/beos/etc/teapot.data" "$reference" || fail "second run: wrong data file"
wait_for_picture

echo "the build-tree binary in its tree uses the tree's root"
tree=$(cd "$build" && pwd -P)
env -u MESHVANE_BEOS_ROOT HOME="$scratch/home3" "$build/meshvane" --help >"$scratch/help"
grep -qxF "In use now: $tree/beos-root (the build tree's)" "$scratch/help" || fail "build tree: $(grep 'In use' "$scratch/help")"

echo "a build-tree binary copied out of its tree"
mkdir -p "$scratch/copy"
cp "$build/meshvane" "$scratch/copy/meshvane"
run_as_user "$scratch/home2" "$scratch/copy/meshvane"
root2=$scratch/home2/.local/share/meshvane/beos-root
cmp "$root2/boot/beos/etc/teapot.data" "$reference" || fail "copied program: wrong data file"
[ ! -e "$root2/boot/beos/apps/GLTeapot" ] && [ ! -L "$root2/boot/beos/apps/GLTeapot" ] ||
  fail "copied program linked a viewer it does not have"

echo "a per-user root that cannot be made"
touch "$scratch/not-a-dir"
set +e
env -u MESHVANE_BEOS_ROOT -u XDG_DATA_HOME HOME="$scratch/not-a-dir" "$prefix/bin/meshvane" "$sample" >/dev/null 2>"$scratch/err"
status=$?
set -e
[ "$status" = 3 ] || fail "unusable root: status $status"
grep -qF "the emulated BeOS root $scratch/not-a-dir/.local/share/meshvane/beos-root (the per-user root)" "$scratch/err" ||
  fail "unusable root: $(cat "$scratch/err")"
# The examples of an installed manual, each block (.EX to .EE) ended by a
# NUL, the roff escapes undone and /usr made the scratch prefix (quoted, as
# $TMPDIR may hold spaces).
examples_of() {
  gzip -dc "$prefix/share/man/man1/$1.1.gz" | sed 's|/usr/|"$prefix"/|g' | awk '
    /^\.EX/ { inside = 1; next }
    /^\.EE/ { printf "%c", 0; inside = 0; next }
    inside { gsub(/\\-/, "-"); print }'
}

echo "the manuals' examples, as a user with the installed bin on PATH"
pages=(meshvane)
[ "$with_viewer" = 1 ] && pages+=(GLTeapot)
home4=$scratch/home4 work=$scratch/work
mkdir -p "$home4" "$work"
cp "$sample" "$work/a.3ds"
cp "$sample" "$work/b.3ds"
count=0
for page in "${pages[@]}"; do
  while IFS= read -r -d '' block; do
    count=$((count + 1))
    printf '%s' "$block" >"$scratch/example-$count.sh"
    (cd "$work" && env -u MESHVANE_BEOS_ROOT -u XDG_DATA_HOME -u DISPLAY -u MESHVANE_VIEWER HOME="$home4" \
       PATH="$prefix/bin:$PATH" TMPDIR="$scratch" prefix="$prefix" bash -e "$scratch/example-$count.sh" >"$scratch/out" 2>"$scratch/err") ||
      fail "$page(1) example $count: status $?: $(cat "$scratch/example-$count.sh") $(cat "$scratch/err")"
    [ ! -s "$scratch/err" ] || fail "$page(1) example $count wrote to standard error: $(cat "$scratch/err")"
  done < <(examples_of "$page")
done
[ "$count" -ge 3 ] || fail "only $count examples found in the manuals"
echo "$count examples ran"
# The viewers they started draw in the background: let them finish first.
for _ in $(seq 300); do
  pgrep -f -- "$scratch/" >/dev/null || break
  sleep 0.1
done
# What they made: the sample's data file in the per-user root, and one beside each model.
cmp "$home4/.local/share/meshvane/beos-root/boot/beos/etc/teapot.data" "$reference" || fail "examples: wrong data file"
for model in a b; do cmp "$work/$model.data" "$reference" || fail "batch example: $model.data"; done
if [ "$with_viewer" = 1 ]; then
  [ -s "$work/model.png" ] || fail "GLTeapot(1) example drew no model.png"
fi
echo "ok"
