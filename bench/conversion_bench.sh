#!/usr/bin/env bash
# Times whole conversions against their floor: a plain program (floor_writer)
# that writes the same number of bytes in 64 KiB writes and commits them as the
# converter does (fsync, rename over the previous file, directory fsync).
# Runs alternate converter, floor, converter, floor, ... so both see the same
# machine, and the ratio of the medians is printed per input, with input and
# output sizes and the converter's peak memory (maximum resident set size).
#   bench/conversion_bench.sh [BUILD_DIR] [BIG_MIB] [RUNS]
# BIG_MIB (default 64; 1024 for the 1 GiB case) sizes the largest input, which
# holds meshes at the limits; peak memory should not grow with it. RUNS
# (default 11) is the number of interleaved pairs per input, fewer for the
# largest. Scratch files go to a temporary folder that is removed afterwards.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=${1:-build}
big_mib=${2:-64}
runs=${3:-11}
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
# name, then "sample" or the generator's OBJECTS VERTICES FACES.
cases=(
  "teapot   sample"
  "city     1 36521 56000"
  "many     2000 150 200"
  "twenty   20 12120 25200"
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
median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

echo "cores: $(nproc)"
printf '%-8s %9s %9s %6s %12s %12s %7s %10s\n' case input_MB output_MB pairs converter_ms floor_ms ratio peak_MiB
for spec in "${cases[@]}"; do
  read -r name objects vertices faces <<<"$spec"
  if [ "$objects" = sample ]; then
    input="$here/../samples/teapot.3ds"
  else
    input="$scratch/$name.3ds"
    "$gen" "$input" "$objects" "$vertices" "$faces" >/dev/null
  fi
  pairs=$runs
  [ "$name" = big ] && [ "$big_mib" -ge 256 ] && pairs=$(( runs < 3 ? runs : 3 ))
  # One unmeasured run each, so both replace a previous file of their size.
  /usr/bin/time -f %M -o "$scratch/rss" "$exe" "$input" >/dev/null
  out_bytes=$(stat -c %s "$data")
  "$floor" "$scratch/floor/teapot.data" "$out_bytes"
  : >"$scratch/conv.times"
  : >"$scratch/floor.times"
  for ((run = 0; run < pairs; ++run)); do
    elapsed "$exe" "$input" >>"$scratch/conv.times"
    elapsed "$floor" "$scratch/floor/teapot.data" "$out_bytes" >>"$scratch/floor.times"
  done
  conv=$(median <"$scratch/conv.times")
  flo=$(median <"$scratch/floor.times")
  in_bytes=$(stat -c %s "$input")
  printf '%-8s %9.1f %9.1f %6d %12.1f %12.1f %7.2f %10.1f\n' "$name" \
    "$(echo "$in_bytes/1000000" | bc -l)" "$(echo "$out_bytes/1000000" | bc -l)" "$pairs" \
    "$(echo "$conv/1000" | bc -l)" "$(echo "$flo/1000" | bc -l)" "$(echo "$conv/$flo" | bc -l)" \
    "$(echo "$(cat "$scratch/rss")/1024" | bc -l)"
  [ "$objects" = sample ] || rm -f "$input"
  rm -f "$data" "$scratch/floor/teapot.data"
done
