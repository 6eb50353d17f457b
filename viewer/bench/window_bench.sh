#!/bin/bash
# The window's cost while the teapot turns (share of one core, from the
# process's own CPU time over 10 s, in an 800x600 virtual screen), the time
# from a key press of q or Escape to the end of the process, and the time a
# hostile data file takes to draw as a picture (the drawing budget is 10 s),
# and the time q takes to end a window while such a model draws.
#   viewer/bench/window_bench.sh BUILD_DIR       (needs Xvfb, g++, libx11-dev)
set -euo pipefail
build=${1:?usage: window_bench.sh BUILD_DIR}
source_dir=$(cd "$(dirname "$0")/../.." && pwd)
viewer="$build/beos-root/boot/beos/apps/GLTeapot"
work=$(mktemp -d "${TMPDIR:-/tmp}/window-bench-XXXXXX")
xvfb=
cleanup() {
  if [ -n "$xvfb" ]; then kill "$xvfb" 2>/dev/null || true; wait "$xvfb" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT
mkdir -p "$work/root/boot/beos/etc" "$work/root/boot/beos/apps"
g++ -O1 -o "$work/send_key" "$source_dir/viewer/bench/send_key.cpp" -lX11
MESHVANE_BEOS_ROOT="$work/root" "$build/meshvane" "$source_dir/samples/teapot.3ds" > /dev/null 2>&1 || true

exec 3> "$work/display"
Xvfb -displayfd 3 -screen 0 800x600x24 -nolisten tcp -noreset 2> "$work/xvfb.log" &
xvfb=$!
exec 3>&-
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.05; done
export DISPLAY=":$(head -n1 "$work/display")"
ticks=$(getconf CLK_TCK)

echo "window, the teapot turning: share of one core over 10 s, and the time to end after a key"
for key in q Escape q Escape q; do
  MESHVANE_BEOS_ROOT="$work/root" "$viewer" &
  pid=$!
  sleep 3  # started, mapped, turning
  before=$(awk '{print $14 + $15}' "/proc/$pid/stat")
  sleep 10
  after=$(awk '{print $14 + $15}' "/proc/$pid/stat")
  start=$(date +%s%N)
  "$work/send_key" "$key"
  wait "$pid"
  end=$(date +%s%N)
  printf '  cpu %5.1f %%   %-6s ended in %4d ms\n' "$(echo "($after - $before) * 100 / ($ticks * 10)" | bc -l)" \
    "$key" $(((end - start) / 1000000))
done

echo "hostile pictures (640x480): time to the picture, and what it says"
# 40 blocks of 65,535 copies of one large triangle, as the converter writes them.
awk 'BEGIN { for (b = 0; b < 40; b++) { print 3; print "-1e3 -1e3 0 0 0 1"; print "1e3 -1e3 0 0 0 1";
  print "0 1e3 0 0 0 1"; print ""; print 65535; for (i = 0; i < 65535; i++) print "0 1 2" } }' > "$work/copies.data"
# 30 M triangle lines over 3 vertices.
{ printf '3\n-1 -1 0 0 0 1\n1 -1 0 0 0 1\n0 1 0 0 0 1\n\n30000000\n'; yes '0 1 2' | head -n 30000000 || true; } > "$work/lines.data"
# The same large triangle 400,000 times, each with vertices of its own: no copy to leave out.
awk 'BEGIN { n = 400000; print 3 * n; for (i = 0; i < n; i++) { print "-1e3 -1e3 0 0 0 1"; print "1e3 -1e3 0 0 0 1";
  print "0 1e3 0 0 0 1" } print ""; print n; for (i = 0; i < n; i++) print 3 * i, 3 * i + 1, 3 * i + 2 }' > "$work/own.data"
# The window while the last of them draws: the time from q to the end.
cp "$work/own.data" "$work/root/boot/beos/etc/teapot.data"
MESHVANE_BEOS_ROOT="$work/root" "$viewer" 2> /dev/null &
pid=$!
sleep 4  # loaded, drawing its first frame
start=$(date +%s%N)
"$work/send_key" q
wait "$pid"
end=$(date +%s%N)
printf '  window of own.data, drawing: q ended it in %d ms\n' $(((end - start) / 1000000))
for model in copies lines own; do
  start=$(date +%s%N)
  line=$(env -u DISPLAY "$viewer" --png "$work/$model.png" "$work/$model.data" | sed "s|$work/||g")
  end=$(date +%s%N)
  printf '  %-7s %6.1f MB %6.2f s  %s\n' "$model" "$(echo "$(stat -c %s "$work/$model.data") / 1000000" | bc -l)" \
    "$(echo "($end - $start) / 1000000000" | bc -l)" "$line"
done
