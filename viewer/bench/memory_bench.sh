#!/bin/bash
# The viewer's peak memory and time for a headless picture: with an empty
# model (what Mesa itself takes), the bundled teapot, and a data file of
# about 150 MB made by the benchmark generator and the converter.
#   viewer/bench/memory_bench.sh BUILD_DIR        (needs /usr/bin/time: package time)
set -euo pipefail
build=${1:?usage: memory_bench.sh BUILD_DIR}
source_dir=$(cd "$(dirname "$0")/../.." && pwd)
viewer="$build/beos-root/boot/beos/apps/GLTeapot"
work=$(mktemp -d "${TMPDIR:-/tmp}/viewer-bench-XXXXXX")
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/root/boot/beos/etc" "$work/root/boot/beos/apps"
export MESA_SHADER_CACHE_DISABLE=true

convert() {  # INPUT.3ds NAME: the data file of INPUT as NAME.data
  MESHVANE_BEOS_ROOT="$work/root" "$build/meshvane" "$1" > /dev/null
  mv "$work/root/boot/beos/etc/teapot.data" "$work/$2.data"
}
printf '' > "$work/empty.data"
convert "$source_dir/samples/teapot.3ds" teapot
"$build/tools/make_large_3ds" "$work/large.3ds" 40 30000 60000 > /dev/null
convert "$work/large.3ds" large

# peak/data counts all of the peak; ours/data only what it holds above the
# empty model's peak, Mesa's own share.
printf '%-8s %10s %10s %10s %10s %8s\n' model "data (MB)" "peak (MB)" "peak/data" "ours/data" "time (s)"
base=0
for model in empty teapot large; do
  data="$work/$model.data"
  size=$(stat -c %s "$data")
  for run in 1 2 3; do
    /usr/bin/time -f '%M %e' -o "$work/time" "$viewer" --png "$work/$model.png" "$data" > /dev/null
    read -r peak seconds < "$work/time"
    if [ "$model" = empty ]; then base=$peak; fi
    ratio=- ours=-
    if [ "$size" -gt 0 ]; then
      ratio=$(printf '%.2f' "$(echo "$peak * 1024 / $size" | bc -l)")
      ours=$(printf '%.2f' "$(echo "($peak - $base) * 1024 / $size" | bc -l)")
    fi
    printf '%-8s %10.1f %10.1f %10s %10s %8s\n' "$model" "$(echo "$size / 1000000" | bc -l)" \
      "$(echo "$peak * 1024 / 1000000" | bc -l)" "$ratio" "$ours" "$seconds"
  done
done
