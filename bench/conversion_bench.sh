#!/usr/bin/env bash
# Times whole conversions, as a user sees them, against their floor: a plain
# program (floor_writer) that writes the same number of bytes in the
# converter's 512 KiB writes and commits them as the converter does (fsync,
# rename, directory fsync). Runs alternate converter, floor, converter, ...
# so both see the same machine, and both start alike: no previous data file
# (each is removed first), no background release still running, and a sync
# just before, so neither pays for the other's or anyone's dirty pages.
#
# Per case: input and output sizes, pairs run, wall median and p25-p75 (ms)
# of converter and floor, the converter's extra ms over the floor and the
# ratio of the medians (what the converter costs beyond writing its bytes),
# the mean user+sys CPU ms per run of both (bash's rusage of its children,
# read outside the wall clock: far above the wall means threads, far below
# means waiting on the disk), and the converter's peak resident memory,
# which should not grow with the input. The first case, an empty input, is
# the fixed cost. A ratio under 1 on large outputs is real: the converter
# syncs what it has written while it formats the rest; the floor syncs once. Before the table: the cores it runs on and the page
# cache's write speed (256 MiB from dd in 512 KiB writes into the scratch
# folder, no fsync, median of 5), to compare machines.
#
#   bench/conversion_bench.sh [OPTIONS] [BUILD_DIR] [BIG_MIB] [RUNS]
#     --cores N          pin everything to cores 0..N-1 (taskset)
#     --cores-list LIST  pin to a taskset list, e.g. 2-4
#     --sweep            add single meshes of 8k to 65535 vertices, to show
#                        a step at a size threshold
#     --only A[,B]       run only these cases (e.g. --only big with BIG_MIB 1024)
# BUILD_DIR defaults to build. BIG_MIB (default 64; 1024 for the 1 GiB case)
# sizes the largest input, which holds meshes at the limits. RUNS (default
# 41) is the number of pairs per case, at most 11 for outputs of 8 MB and
# more, and 3 for a big case of 256 MiB and more. Scratch files go to a
# temporary folder that is removed afterwards.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)

usage() { sed -n '2,/^set -euo/{/^set -euo/d;s/^# \{0,1\}//;p}' "$0"; }
fail() { echo "conversion_bench: $*" >&2; exit 2; }

cores_list=
sweep=0
only=
positional=()
while [ $# -gt 0 ]; do
  case $1 in
    --cores)
      [[ ${2:-} =~ ^[1-9][0-9]*$ ]] || fail "--cores needs a count of cores"
      cores_list="0-$(( $2 - 1 ))"; shift 2 ;;
    --cores-list)
      [ -n "${2:-}" ] || fail "--cores-list needs a list, e.g. 2-4"
      cores_list=$2; shift 2 ;;
    --sweep) sweep=1; shift ;;
    --only)
      [ -n "${2:-}" ] || fail "--only needs case names, e.g. big,city"
      only=$2; shift 2 ;;
    -h | --help) usage; exit 0 ;;
    --) shift; positional+=("$@"); break ;;
    -*) fail "unknown option $1 (see --help)" ;;
    *) positional+=("$1"); shift ;;
  esac
done
[ ${#positional[@]} -le 3 ] || fail "at most BUILD_DIR BIG_MIB RUNS (see --help)"
build=${positional[0]:-build}
big_mib=${positional[1]:-64}
runs=${positional[2]:-41}
[[ $big_mib =~ ^[1-9][0-9]*$ && $runs =~ ^[1-9][0-9]*$ ]] || fail "BIG_MIB and RUNS are positive counts"
gen="$build/tools/make_large_3ds"
exe="$build/meshvane"
floor="$build/bench/floor_writer"
if ! [ -x "$gen" ] || ! [ -x "$exe" ] || ! [ -x "$floor" ]; then
  echo "build first: cmake --build $build" >&2
  exit 1
fi

# Pinning this shell pins every program it starts, without the extra exec a
# taskset in front of each run would add to its wall time.
if [ -n "$cores_list" ]; then
  taskset -cp "$cores_list" $$ >/dev/null || fail "cannot pin to cores $cores_list"
fi

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
mkdir -p "$scratch/root/boot/beos/etc" "$scratch/root/boot/beos/apps" "$scratch/floor"
export MESHVANE_BEOS_ROOT="$scratch/root"
data="$scratch/root/boot/beos/etc/teapot.data"
floor_data="$scratch/floor/teapot.data"

# An object of 65535 vertices and faces is 1310868 bytes.
big_objects=$(( big_mib * 1048576 / 1310868 + 1 ))
# name, then "sample", "empty" or the generator's OBJECTS VERTICES FACES
# [SPACING]. "wide" is "twenty" with its positions in the hundreds, as in
# real models; the others' numbers are all below ten.
cases=(
  "empty    empty"
  "teapot   sample"
  "city     1 36521 56000"
  "many     2000 150 200"
  "twenty   20 12120 25200"
  "wide     20 12120 25200 5"
  "big      $big_objects 65535 65535"
)
if [ "$sweep" = 1 ]; then
  for vertices in 8000 10000 11500 12000 14000 16000 24000 32000 48000 65535; do
    faces=$(( vertices * 3 / 2 ))
    cases+=("v$vertices 1 $vertices $(( faces < 65535 ? faces : 65535 ))")
  done
fi
if [ -n "$only" ]; then
  chosen=()
  IFS=, read -ra wanted <<<"$only"
  for name in "${wanted[@]}"; do
    found=
    for spec in "${cases[@]}"; do
      [ "${spec%% *}" = "$name" ] && { chosen+=("$spec"); found=1; }
    done
    [ -n "$found" ] || fail "no case $name (cases: ${cases[*]%% *}$([ "$sweep" = 1 ] || echo '; v8000 and the like need --sweep'))"
  done
  cases=("${chosen[@]}")
fi

# Sets cpu_us to bash's "times" line of its children in FILE, user plus
# sys, in microseconds (it prints whole milliseconds).
read_children_cpu() {
  local line
  { read -r _; read -r line; } <"$1"
  [[ $line =~ ^([0-9]+)m([0-9]+)\.([0-9]+)s\ ([0-9]+)m([0-9]+)\.([0-9]+)s$ ]] || fail "cannot read times: $line"
  local r=("${BASH_REMATCH[@]}")
  cpu_us=$(( (10#${r[1]} + 10#${r[4]}) * 60000000 + (10#${r[2]} + 10#${r[5]}) * 1000000 + (10#${r[3]} + 10#${r[6]}) * 1000 ))
}
# "wall_us cpu_us" of one run: wall on bash's own clock, so no process of the
# timing itself is counted; CPU as the growth of the children's rusage, read
# with builtins only, as any process started in between would be counted.
measure() {
  times >"$scratch/times0"
  local start=$EPOCHREALTIME
  "$@" >/dev/null
  local end=$EPOCHREALTIME
  times >"$scratch/times1"
  read_children_cpu "$scratch/times0"
  local before=$cpu_us
  read_children_cpu "$scratch/times1"
  echo "$(( ${end/./} - ${start/./} )) $(( cpu_us - before ))"
}
# "median p25 p75" of the microseconds in the first column, in ms.
quartiles() {
  cut -d' ' -f1 | sort -n | awk '{ v[NR] = $1 } END {
    printf "%.2f %.2f %.2f\n", v[int((NR + 1) / 2)] / 1000, v[int((NR - 1) / 4) + 1] / 1000, v[int(3 * (NR - 1) / 4) + 1] / 1000 }'
}
# Mean of the second column, microseconds, in ms.
mean_cpu() { awk '{ s += $2 } END { printf "%.2f\n", s / NR / 1000 }'; }
# Waits until no process holds a file of the scratch folder whose name is
# gone: a background release still freeing an old data file.
wait_releases() {
  while find /proc/[0-9]*/fd -lname "$scratch/*(deleted)" -print -quit 2>/dev/null | grep -q .; do
    sleep 0.01
  done
}
# The same start for every measured run: no previous data file, nothing of
# it still being released, nothing dirty from before.
fresh_start() {
  rm -f "$data" "$floor_data"
  wait_releases
  sync
}

# Page cache write speed: 256 MiB in 512 KiB writes to a new file, no fsync.
: >"$scratch/pagecache.us"
for ((run = 0; run < 5; ++run)); do
  rm -f "$scratch/pagecache"
  sync
  measure dd if=/dev/zero of="$scratch/pagecache" bs=512K count=512 status=none >>"$scratch/pagecache.us"
done
rm -f "$scratch/pagecache"
read -r pc_ms _ < <(quartiles <"$scratch/pagecache.us")

echo "cores: $(nproc) (affinity $(taskset -cp $$ | sed 's/.*: //'))"
echo "page cache: $(echo "scale=2; 268435456 / ($pc_ms * 1000000)" | bc -l) GB/s (dd, 256 MiB in 512 KiB writes, no fsync, median of 5)"
printf '%-8s %9s %9s %5s %26s %26s %9s %6s %8s %8s %8s\n' case input_MB output_MB pairs \
  "converter_ms(p25-p75)" "floor_ms(p25-p75)" extra_ms ratio conv_cpu floor_cpu peak_MiB
for spec in "${cases[@]}"; do
  read -r name objects vertices faces spacing <<<"$spec"
  if [ "$objects" = sample ]; then
    input="$here/../samples/teapot.3ds"
  elif [ "$objects" = empty ]; then
    input="$scratch/empty.3ds"
    : >"$input"
  else
    input="$scratch/$name.3ds"
    "$gen" "$input" "$objects" "$vertices" "$faces" ${spacing:+"$spacing"} >/dev/null
  fi
  : >"$scratch/conv.times"
  : >"$scratch/floor.times"
  pairs=$runs
  for ((run = 0; run < pairs; ++run)); do
    fresh_start
    measure "$exe" "$input" >>"$scratch/conv.times"
    if [ "$run" = 0 ]; then
      # The floor writes what the converter wrote; big outputs get fewer pairs.
      out_bytes=$(stat -c %s "$data")
      if [ "$out_bytes" -ge 8000000 ]; then
        pairs=$(( runs < 11 ? runs : 11 ))
        [ "$big_mib" -ge 256 ] && [ "$name" = big ] && pairs=$(( runs < 3 ? runs : 3 ))
      fi
    fi
    fresh_start
    measure "$floor" "$floor_data" "$out_bytes" >>"$scratch/floor.times"
  done
  # Peak memory from one more run, unmeasured: GNU time's own exec would
  # add to the wall times above.
  fresh_start
  /usr/bin/time -f %M -o "$scratch/rss" "$exe" "$input" >/dev/null
  read -r conv conv25 conv75 < <(quartiles <"$scratch/conv.times")
  read -r flo flo25 flo75 < <(quartiles <"$scratch/floor.times")
  in_bytes=$(stat -c %s "$input")
  printf '%-8s %9.2f %9.2f %5d %26s %26s %9.2f %6.2f %8.2f %8.2f %8.1f\n' "$name" \
    "$(echo "$in_bytes/1000000" | bc -l)" "$(echo "$out_bytes/1000000" | bc -l)" "$pairs" \
    "$conv ($conv25-$conv75)" "$flo ($flo25-$flo75)" "$(echo "$conv-$flo" | bc -l)" \
    "$(echo "if ($flo > 0) $conv/$flo else 0" | bc -l)" \
    "$(mean_cpu <"$scratch/conv.times")" "$(mean_cpu <"$scratch/floor.times")" \
    "$(echo "$(cat "$scratch/rss")/1024" | bc -l)"
  [ "$objects" = sample ] || rm -f "$input"
  rm -f "$data" "$floor_data"
done
