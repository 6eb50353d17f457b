#!/usr/bin/env bash
# The desktop's side of an installed copy: the 3D Studio file type told from
# a Nintendo 3DS ROM by its first bytes, the "open with" entry and the
# AppStream description valid, the thumbnailer's picture (its size, not
# blank, drawn in a private root that it removes), bash completion of both
# commands. With CMAKE and BUILD_DIR it installs into a scratch prefix and
# gives that prefix's type to a scratch MIME database; without them it
# checks the installed system (the package's autopkgtest).
#   desktop_test.sh SOURCE_DIR [CMAKE BUILD_DIR]
# Status 77 (skipped) when a tool it needs is missing.
set -euo pipefail
source=$1
scratch=$(mktemp -d "${TMPDIR:-/tmp}/meshvane-desktop-XXXXXX")
trap 'rm -rf "$scratch"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
for tool in desktop-file-validate appstreamcli update-mime-database xdg-mime gio identify; do
  command -v "$tool" >/dev/null || { echo "skipped: $tool is missing"; exit 77; }
done
completion_lib=/usr/share/bash-completion/bash_completion
[ -r "$completion_lib" ] || { echo "skipped: bash-completion is missing"; exit 77; }
# ImageMagick's own, whatever else PATH holds.
identify=/usr/bin/identify

data=$scratch/data
mkdir -p "$data/mime/packages"
if [ "$#" -ge 3 ]; then
  prefix=$scratch/prefix
  "$2" --install "$3" --prefix "$prefix" >/dev/null
  cp "$prefix/share/mime/packages/meshvane.xml" "$data/mime/packages/"
  XDG_DATA_HOME=$data update-mime-database "$data/mime"
else
  prefix=/usr
fi
share=$prefix/share
[ -e "$prefix/bin/GLTeapot" ] && with_viewer=1 || with_viewer=0

echo "the desktop entry and the AppStream description are valid"
if [ "$with_viewer" = 1 ]; then
  desktop-file-validate "$share/applications/meshvane.desktop" || fail "desktop entry"
  grep -qx 'MimeType=model/x-3ds;image/x-3ds;' "$share/applications/meshvane.desktop" || fail "desktop entry: no model/x-3ds"
fi
appstreamcli validate --no-net "$share/metainfo/example.c_seed_3a8a2661.meshvane.metainfo.xml" || fail "metainfo"

echo "the file type, by name and by the first bytes"
files=$scratch/files
mkdir -p "$files"
sample=$source/samples/teapot.3ds
cp "$sample" "$files/model.3ds"
cp "$sample" "$files/MODEL.3DS"
cp "$sample" "$files/Mixed.3Ds"
cp "$source/tests/data/scene.3ds" "$files/scene.3ds"
cp "$sample" "$files/no-extension"
printf 'not a model\n' >"$files/notes.3ds"
# A Nintendo 3DS ROM: "NCSD" at byte 256.
{ head -c 256 /dev/zero; printf 'NCSD'; head -c 252 /dev/zero; } >"$files/game.3ds"
# The same glob, so the first bytes decide; without them the ROM's glob stands.
while read -r name type; do
  got=$(XDG_DATA_HOME=$data XDG_CURRENT_DESKTOP=GNOME xdg-mime query filetype "$files/$name")
  [ "$got" = "$type" ] || fail "$name: $got, not $type"
done <<'TYPES'
model.3ds model/x-3ds
MODEL.3DS model/x-3ds
Mixed.3Ds model/x-3ds
scene.3ds model/x-3ds
no-extension model/x-3ds
game.3ds application/x-nintendo-3ds-rom
notes.3ds application/x-nintendo-3ds-rom
TYPES

if [ "$with_viewer" = 1 ]; then
  echo "the thumbnailer draws the model at the size asked, in a root of its own"
  entry=$share/thumbnailers/meshvane.thumbnailer
  grep -qx 'MimeType=model/x-3ds;image/x-3ds;' "$entry" || fail "thumbnailer entry: no model/x-3ds"
  exec_line=$(sed -n 's/^Exec=//p' "$entry")
  [ "${exec_line% %s %i %o}" = "$prefix/libexec/meshvane/meshvane-thumbnailer" ] || fail "thumbnailer Exec: $exec_line"
  thumbnailer=${exec_line% %s %i %o}
  home=$scratch/home tmp=$scratch/tmp
  mkdir -p "$home" "$tmp"
  # A name the converter takes for its option, given relative.
  cp "$sample" "$files/--help"
  for size in 96 256; do
    rm -f "$scratch/thumb.png"
    (cd "$files" && env -u MESHVANE_BEOS_ROOT -u XDG_DATA_HOME HOME="$home" TMPDIR="$tmp" \
       "$thumbnailer" "$size" --help "$scratch/thumb.png") || fail "thumbnailer: status $?"
    read -r width height colours <<<"$("$identify" -format '%w %h %k' "$scratch/thumb.png")"
    [ "$width x $height" = "$size x $size" ] || fail "thumbnail of $width x $height, not $size x $size"
    # The teapot's shading gives hundreds of colours; an empty frame has one.
    [ "$colours" -gt 100 ] || fail "the thumbnail is blank: $colours colours"
  done
  [ -z "$(ls -A "$home")" ] || fail "the thumbnailer wrote in HOME: $(find "$home")"
  [ -z "$(ls -A "$tmp")" ] || fail "the thumbnailer left its root: $(ls "$tmp")"
  # Not a model: no thumbnail, so the desktop keeps the type's icon.
  if env HOME="$home" TMPDIR="$tmp" "$thumbnailer" 128 "$files/notes.3ds" "$scratch/none.png" 2>/dev/null; then
    fail "a thumbnail of a file that is no model"
  fi
  [ ! -e "$scratch/none.png" ] || fail "a picture of a file that is no model"
  [ -z "$(ls -A "$tmp")" ] || fail "the failed thumbnailer left its root: $(ls "$tmp")"
fi

echo "bash completes the options and the .3ds files in any case"
mkdir -p "$scratch/models/sub"
touch "$scratch/models/"{a.3ds,B.3DS,c.3Ds,d.txt,e.png,f.data}
# complete_words PROGRAM WORDS...: what the completion offers for the last word.
complete_words() {
  local program=$1
  shift
  (cd "$scratch/models" && bash -c '
    source "$1"; source "$2/share/bash-completion/completions/$3"; shift 3
    COMP_WORDS=("$@"); COMP_CWORD=$(($# - 1)); COMP_LINE="$*"; COMP_POINT=${#COMP_LINE}
    "_${COMP_WORDS[0]}" "${COMP_WORDS[0]}" "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD-1]}"
    [ "${#COMPREPLY[@]}" -eq 0 ] || printf "%s\n" "${COMPREPLY[@]}" | LC_ALL=C sort | tr "\n" " "' sh "$completion_lib" "$prefix" "$program" "$@")
}
expect() {
  local want=$1
  shift
  local got
  got=$(complete_words "$@")
  [ "$got" = "$want" ] || fail "completing '$*': '$got', not '$want'"
}
expect "B.3DS a.3ds c.3Ds sub " meshvane meshvane ""
expect "--help --version -h " meshvane meshvane "-"
expect "--version " meshvane meshvane "--v"
expect "" meshvane meshvane a.3ds ""
if [ "$with_viewer" = 1 ]; then
  expect "--help --png --size --up --version " GLTeapot GLTeapot "--"
  expect "--png --size --up " GLTeapot GLTeapot --up y "--"
  expect "y z " GLTeapot GLTeapot --up ""
  expect "e.png sub " GLTeapot GLTeapot --png ""
  expect "f.data sub " GLTeapot GLTeapot --png p.png ""
  expect "" GLTeapot GLTeapot ""
fi
echo "ok"
