#!/usr/bin/env bash
# The README's batch recipes (the blocks of its "Batch use" section), run
# as they stand with the built converter on PATH, over a folder of awkward
# names: upper and mixed case extensions, a name that begins with a dash, a
# space, and a file the converter rejects.
#   batch_recipes_test.sh MESHVANE_DIR SOURCE_DIR
set -euo pipefail
bin=$(cd "$1" && pwd) source=$2
scratch=$(mktemp -d "${TMPDIR:-/tmp}/meshvane-batch-XXXXXX")
trap 'rm -rf "$scratch"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
data=$source/tests/data

# The fenced blocks of the section, each ended by a NUL.
awk '/^## / { inside = ($0 == "## Batch use") } inside && /^```/ { if (block) printf "%c", 0; block = !block; next }
     inside && block { print }' "$source/README.md" >"$scratch/blocks"
mapfile -d '' recipes <"$scratch/blocks"
[ "${#recipes[@]}" = 2 ] || fail "${#recipes[@]} recipes in the README's Batch use, not 2"

# run_recipe N FOLDER: the recipe in FOLDER; its status, and its standard
# error in $scratch/err. Its roots go to a TMPDIR of its own.
run_recipe() {
  rm -rf "$scratch/tmp" && mkdir "$scratch/tmp"
  set +e
  (cd "$2" && env -u MESHVANE_BEOS_ROOT -u DISPLAY PATH="$bin:$PATH" TMPDIR="$scratch/tmp" \
     sh -c "${recipes[$1]}" >"$scratch/out" 2>"$scratch/err")
  status=$?
  set -e
  [ -z "$(ls -A "$scratch/tmp")" ] || fail "recipe $(($1 + 1)) left its roots: $(ls "$scratch/tmp")"
}

for n in 0 1; do
  echo "recipe $((n + 1)): every model, whatever the case of its extension or the look of its name"
  folder=$scratch/models-$n
  rm -rf "$folder" && mkdir "$folder"
  cp "$source/samples/teapot.3ds" "$folder/teapot.3ds"
  cp "$data/scene.3ds" "$folder/SCENE.3DS"
  cp "$data/sphere.3ds" "$folder/-x.3ds"
  cp "$data/sphere.3ds" "$folder/a sphere.3Ds"
  run_recipe "$n" "$folder"
  [ "$status" = 0 ] || fail "recipe $((n + 1)): status $status: $(cat "$scratch/err")"
  [ ! -s "$scratch/err" ] || fail "recipe $((n + 1)) wrote to standard error: $(cat "$scratch/err")"
  cmp "$folder/teapot.data" "$data/teapot.data" || fail "teapot.data"
  cmp "$folder/SCENE.data" "$data/scene.data" || fail "SCENE.data"
  cmp "$folder/-x.data" "$data/sphere.data" || fail "-x.data"
  cmp "$folder/a sphere.data" "$data/sphere.data" || fail "a sphere.data"

  echo "recipe $((n + 1)): a rejected file is named and fails the batch, the others still convert"
  rm -f "$folder"/*.data
  # One byte short of what its Main Chunk says.
  head -c -1 "$source/samples/teapot.3ds" >"$folder/bad.3ds"
  run_recipe "$n" "$folder"
  [ "$status" != 0 ] || fail "recipe $((n + 1)): status 0 with a rejected file"
  grep -qF 'Unable to Translate file: ./bad.3ds' "$scratch/err" || fail "no reason for bad.3ds: $(cat "$scratch/err")"
  grep -q '^not converted:.*\./bad\.3ds' "$scratch/err" || fail "bad.3ds not named at the end: $(cat "$scratch/err")"
  [ ! -e "$folder/bad.data" ] || fail "a data file for the rejected file"
  cmp "$folder/-x.data" "$data/sphere.data" || fail "-x.data beside a rejected file"
  cmp "$folder/SCENE.data" "$data/scene.data" || fail "SCENE.data beside a rejected file"
done

echo "a folder with no model: nothing to do, status 0"
mkdir "$scratch/empty"
for n in 0 1; do
  run_recipe "$n" "$scratch/empty"
  [ "$status" = 0 ] && [ ! -s "$scratch/err" ] || fail "recipe $((n + 1)) in an empty folder: status $status $(cat "$scratch/err")"
done
echo "ok"
