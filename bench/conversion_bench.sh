#!/usr/bin/env bash
# Times the built converter on large generated inputs and reports input MB/s,
# output MB/s and peak memory (maximum resident set size).
#   bench/conversion_bench.sh [BUILD_DIR] [BIG_MIB]
# BIG_MIB (default 64) sizes the largest input; peak memory should not grow
# with it. Scratch files go to a temporary folder that is removed afterwards.
set -euo pipefail
build=${1:-build}
big_mib=${2:-64}
gen="$build/tools/make_large_3ds"
exe="$build/meshvane"
[ -x "$gen" ] && [ -x "$exe" ] || { echo "build first: cmake --build $build" >&2; exit 1; }

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
mkdir -p "$scratch/root/boot/beos/etc" "$scratch/root/boot/beos/apps"
export MESHVANE_BEOS_ROOT="$scratch/root"

# An object of 65535 vertices and faces is 1310868 bytes.
big_objects=$(( big_mib * 1048576 / 1310868 + 1 ))
cases=(
  "limits   1 65535 65535"
  "many     2000 1000 2000"
  "big      $big_objects 65535 65535"
)
echo "cores: $(nproc)"
printf '%-8s %12s %12s %9s %9s %8s %10s\n' case input_MB output_MB seconds in_MB/s out_MB/s peak_MiB
for spec in "${cases[@]}"; do
  read -r name objects vertices faces <<<"$spec"
  input="$scratch/$name.3ds"
  "$gen" "$input" "$objects" "$vertices" "$faces" >/dev/null
  best=""
  for run in 1 2 3; do
    start=$(date +%s.%N)
    /usr/bin/time -f %M -o "$scratch/rss" "$exe" "$input" >/dev/null
    end=$(date +%s.%N)
    t=$(echo "$end - $start" | bc -l)
    if [ -z "$best" ] || [ "$(echo "$t < $best" | bc -l)" = 1 ]; then best=$t; rss=$(cat "$scratch/rss"); fi
  done
  in_bytes=$(stat -c %s "$input")
  out_bytes=$(stat -c %s "$scratch/root/boot/beos/etc/teapot.data")
  printf '%-8s %12.1f %12.1f %9.3f %9.1f %8.1f %10.1f\n' "$name" \
    "$(echo "$in_bytes/1000000" | bc -l)" "$(echo "$out_bytes/1000000" | bc -l)" "$best" \
    "$(echo "$in_bytes/1000000/$best" | bc -l)" "$(echo "$out_bytes/1000000/$best" | bc -l)" \
    "$(echo "$rss/1024" | bc -l)"
  rm -f "$input"
done
