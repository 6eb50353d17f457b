#!/bin/bash
# tools/check_core_seam.sh passes on the tree as it is and fails, naming the
# offence, for each way a core file can reach the system planted in a copy.
# Usage: seam_check_test.sh SOURCE_DIR
set -euo pipefail
source=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/tools"
cp -r "$source/meshvane" "$source/seam" "$work/"
cp "$source/tools/check_core_seam.sh" "$work/tools/"
# One source file is enough to plant in; every header stays, for the includes.
find "$work/meshvane" -name '*.cpp' ! -path '*/mesh/normals.cpp' -delete
bash "$work/tools/check_core_seam.sh" >/dev/null || { echo "the check fails on the tree as it is"; exit 1; }

# plant FILE EXPECTED TEXT: TEXT appended to FILE, in a copy of its own,
# makes the check fail with a line holding EXPECTED. The plants run side by
# side.
count=0
plant() {
  local file=$1 expected=$2 text=$3 copy="$work/plant$count"
  count=$((count + 1))
  (
    mkdir "$copy"
    cp -r "$work/meshvane" "$work/seam" "$work/tools" "$copy/"
    printf '%s\n' "$text" >>"$copy/$file"
    if bash "$copy/tools/check_core_seam.sh" >"$copy/out" 2>&1; then
      echo "not refused in $file: $text"
      exit 1
    elif ! grep -qF "$expected" "$copy/out"; then
      echo "refused without '$expected' in $file: $text"
      sed 's/^/    /' "$copy/out"
      exit 1
    fi
  ) &
}
core=meshvane/mesh/normals.cpp
calls="calls the system through the standard library"
headers="includes a standard header that reaches the system"
plant $core "$calls" 'void F() { std::FILE* f = std::fopen("x", "r"); (void)f; }'
plant $core "$calls" 'void F() { (void)fopen("x", "r"); }'
plant $core "$calls" 'void F() { (void)std::getenv("HOME"); }'
plant $core "$calls" 'void F() { (void)getenv("HOME"); }'
plant $core "$calls" 'void F() { (void)std::system("true"); }'
plant $core "$calls" 'void F() { std::filesystem::remove("x"); }'
plant $core "$calls" 'void F() { std::remove("x"); }'
plant $core "$calls" 'void F() { std::thread worker([] {}); worker.join(); }'
plant $core "$calls" 'void F() { auto now = std::chrono::steady_clock::now(); (void)now; }'
plant $core "$calls" 'void F() { std::cout << 1; }'
plant $core "$calls" 'void F() { std::ofstream out("x"); }'
plant $core "$headers" '#include <fstream>'
plant $core "$headers" '#include <filesystem>'
plant $core "$headers" '#include <thread>'
plant $core "$headers" '#include <chrono>'
plant $core "$headers" '#include <iostream>'
plant $core "$headers" '#include <cstdlib>'
plant $core "names headers that are not C++ standard headers" '#include <unistd.h>'
plant $core "includes a platform/ header" '#include "platform/file_io.h"'
plant seam/seam.h "the seam includes a header of the project" '#include "meshvane/io/text_output.h"'
# What the core does use stays allowed: text formatting, and names that only
# look like a call of the system.
plant_allowed() {
  local copy="$work/allowed"
  mkdir "$copy"
  cp -r "$work/meshvane" "$work/seam" "$work/tools" "$copy/"
  printf '%s\n' 'void F(char* t) { std::snprintf(t, 4, "%d", 1); }' 'struct Q { void remove(); void time(); };' \
    'void G(Q& q) { q.remove(); q.time(); } // fopen(" in a comment' 'const char* kText = "getenv(";' >>"$copy/$core"
  bash "$copy/tools/check_core_seam.sh" >"$copy/out" 2>&1 || { echo "refused what the core may do:"; cat "$copy/out"; exit 1; }
}
plant_allowed &

failed=0
for job in $(jobs -p); do wait "$job" || failed=1; done
exit "$failed"
