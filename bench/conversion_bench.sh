#!/usr/bin/env bash
# Times whole conversions against their floor: a plain program (floor_writer)
# that writes the same number of bytes in the converter's 512 KiB writes and
# commits them as the converter does (fsync, rename over the previous file, a
# previous file over 64 MiB dropped in the background, directory fsync).
# Runs alternate converter, floor, converter, floor, ... so both see the same
# machine, and no run starts while a background release of an earlier one
# still holds its old file. Per input: input and output sizes, the median and
# p25-p75 of both (ms), the converter's extra milliseconds over the floor,
# the ratio of the medians, and the converter's peak memory (maximum
# resident set size). The first case, an empty input, is the fixed cost.
#   bench/conversion_bench.sh [BUILD_DIR] [BIG_MIB] [RUNS]
# BIG_MIB (default 64; 1024 for the 1 GiB case) sizes the largest input, which
# holds meshes at the limits; peak memory should not grow with it. RUNS
# (default 41) is the number of interleaved pairs per input, fewer for
# outputs of 8 MB and more. Scratch files go to a temporary folder that is
# removed afterwards.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=${1:-build}
big_mib=${2:-64}
runs=${3:-41}
gen="$build/tools/make_large_3ds"
exe="$build/meshvane"
floor="$build/bench/floor_writer"
[ -x "$gen" ] && [ -x "$exe" ] && [ -x "$floor" ] || { echo "build first: cmake --build $build" >&2; exit 1; }

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
mkdir -p "$scratch/root/boot/beos/etc" "$scratch/root/boot/beos/apps" "$scratch/floor"
export MESHVANE_BEOS_ROOT="$scratch/root"
data="$scratch/root/boot/beos/etc/teapot.data"

# An object of 65535 vertices and faces is 1310868 bytes.
big_objects=$(( big_mib * 1048576 / 1310868 + 1 ))
# name, then "sample" or the generator's OBJECTS VERTICES FACES [SPACING].
# "wide" is "twenty" with its positions in the hundreds, as in real models;
# the others' numbers are all below ten.
cases=(
  "empty    empty"
  "teapot   sample"
  "city     1 36521 56000"
  "many     2000 150 200"
  "twenty   20 12120 25200"
  "wide     20 12120 25200 5"
  "big      $big_objects 65535 65535"
)

# Wall time of one run in microseconds; bash's own clock, so no process of
# the timing itself is counted.
elapsed() {
  local start=$EPOCHREALTIME
  "$@" >/dev/null
  local end=$EPOCHREALTIME
  echo $(( ${end/./} - ${start/./} ))
}
# "median p25 p75" of the microseconds read, in ms.
quartiles() {
  sort -n | awk '{ v[NR] = $1 } END {
    printf "%.2f %.2f %.2f\n", v[int((NR + 1) / 2)] / 1000, v[int((NR - 1) / 4) + 1] / 1000, v[int(3 * (NR - 1) / 4) + 1] / 1000 }'
}
# Waits until no process holds a file of the scratch folder whose name is
# gone: a background release still freeing an old data file.
wait_releases() {
  while find /proc/[0-9]*/fd -lname "$scratch/*(deleted)" -print -quit 2>/dev/null | grep -q .; do
    sleep 0.01
  done
}

echo "cores: $(nproc)"
printf '%-8s %9s %9s %5s %22s %22s %9s %6s %8s\n' case input_MB output_MB pairs \
  "converter_ms(p25-p75)" "floor_ms(p25-p75)" extra_ms ratio peak_MiB
for spec in "${cases[@]}"; do
  read -r name objects vertices faces spacing <<<"$spec"
  if [ "$objects" = sample ]; then
    input="$here/../samples/teapot.3ds"
  elif [ "$objects" = empty ]; then
    input="$scratch/empty.3ds"
    : >"$input"
  else
    input="$scratch/$name.3ds"
    "$gen" "$input" "$objects" "$vertices" "$faces" $spacing >/dev/null
  fi
  # One unmeasured run each, so both replace a previous file of their size.
  /usr/bin/time -f %M -o "$scratch/rss" "$exe" "$input" >/dev/null
  out_bytes=$(stat -c %s "$data")
  "$floor" "$scratch/floor/teapot.data" "$out_bytes"
  pairs=$runs
  if [ "$out_bytes" -ge 8000000 ]; then
    pairs=$(( runs < 11 ? runs : 11 ))
    [ "$big_mib" -ge 256 ] && [ "$name" = big ] && pairs=$(( runs < 3 ? runs : 3 ))
  fi
  : >"$scratch/conv.times"
  : >"$scratch/floor.times"
  for ((run = 0; run < pairs; ++run)); do
    wait_releases
    elapsed "$exe" "$input" >>"$scratch/conv.times"
    wait_releases
    elapsed "$floor" "$scratch/floor/teapot.data" "$out_bytes" >>"$scratch/floor.times"
  done
  read -r conv conv25 conv75 < <(quartiles <"$scratch/conv.times")
  read -r flo flo25 flo75 < <(quartiles <"$scratch/floor.times")
  in_bytes=$(stat -c %s "$input")
  printf '%-8s %9.2f %9.2f %5d %22s %22s %9.2f %6.2f %8.1f\n' "$name" \
    "$(echo "$in_bytes/1000000" | bc -l)" "$(echo "$out_bytes/1000000" | bc -l)" "$pairs" \
    "$conv ($conv25-$conv75)" "$flo ($flo25-$flo75)" "$(echo "$conv-$flo" | bc -l)" \
    "$(echo "if ($flo > 0) $conv/$flo else 0" | bc -l)" "$(echo "$(cat "$scratch/rss")/1024" | bc -l)"
  [ "$objects" = sample ] || rm -f "$input"
  rm -f "$data" "$scratch/floor/teapot.data"
done
