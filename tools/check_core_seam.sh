#!/bin/bash
# Checks that the conversion (meshvane/ outside driver/, and the seam/ it
# shares with the platform) stays free of the platform and that its folders are layered:
#   1. no core file includes a platform/ header, and every system header a
#      core file reaches (g++ -M) is one that <bits/stdc++.h> reaches too,
#      or one of the compiler's own (intrinsics);
#      and every header it names itself is a C++ standard header (<cstdio>,
#      not <stdio.h> or <unistd.h>, which <bits/stdc++.h> may reach too);
#   2. no core file reaches the system through the standard library: no
#      header of files, threads, clocks, signals or the process (<fstream>,
#      <filesystem>, <thread>, <chrono>, <iostream>, ...), and no call of
#      <cstdio>'s file I/O, getenv, system or the like (strings, containers,
#      algorithms and the streams it is handed stay allowed);
#   3. no #if/#ifdef in a core file but the processor-specific ones (the
#      AVX2 formatter, meshvane/io/number_format_avx2.cpp, and the square
#      root, meshvane/mesh/square_root.h), which alone reach intrinsics;
#   4. every #include "meshvane/..." goes to the same folder or to one below
#      it, in the order io, state, chunks, mesh, walk, driver.
# Usage: tools/check_core_seam.sh [C++ compiler]   (default: $CXX or g++)
# Exits 1 and names each offence when one is found.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
cxx=${1:-${CXX:-g++}}
cd "$root"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failed=0

# The headers a translation unit reaches, one canonical path a line; only
# those outside the project.
# (-H names one header a line, so a path with spaces stays whole.)
Reached() {
  { "$cxx" -std=c++20 -E -H -I"$root" -x c++ - -o /dev/null 2>&1 >/dev/null || true; } | sed -n 's/^\.\.* //p' |
    tr "\n" "\0" | xargs -0 -r realpath -m -- | sort -u | grep -vF "$root/" || true
}

echo '#include <bits/stdc++.h>' | Reached > "$work/allowed"
# The processor-specific files may reach the compiler's intrinsics and what
# they take in.
ProcessorSpecific() { [ "$1" = meshvane/io/number_format_avx2.cpp ] || [ "$1" = meshvane/mesh/square_root.h ]; }
{ cat "$work/allowed"; echo '#include <immintrin.h>' | Reached 2>/dev/null; } | sort -u > "$work/allowed-intrinsics"

# Standard headers whose only business is the system: files, threads,
# clocks, signals, the process, the console's global streams.
forbidden_headers='fstream|filesystem|thread|jthread|stop_token|future|mutex|shared_mutex|condition_variable|semaphore|latch|barrier|chrono|ctime|csignal|cstdlib|iostream|random|syncstream|stacktrace|source_location|locale|clocale|execution'
# Calls that reach the system from headers the core may use for other things
# (<cstdio>'s snprintf formats text; its fopen opens a file).
forbidden_calls='fopen|freopen|fclose|fflush|fread|fwrite|fgetc|fgets|fputc|fputs|getc|putc|getchar|putchar|gets|puts|printf|fprintf|vprintf|vfprintf|scanf|fscanf|vscanf|vfscanf|perror|tmpfile|tmpnam|remove|rename|fseek|ftell|fgetpos|fsetpos|rewind|setbuf|setvbuf|getenv|secure_getenv|setenv|putenv|system|exit|quick_exit|_Exit|abort|atexit|at_quick_exit|signal|raise|time|clock|timespec_get|cin|cout|cerr|clog|wcin|wcout|wcerr|wclog|async|this_thread|filesystem|thread|jthread|chrono|system_clock|steady_clock|high_resolution_clock|random_device|ofstream|ifstream|fstream|FILE'

# A core file's code without comments and string literals, for the word test.
Code() {
  sed -E 's://.*$::' "$1" | sed -E ':a; s:/\*([^*]|\*+[^*/])*\*+/::g; /\/\*/{N; ba}' |
    sed -E 's/"([^"\\]|\\.)*"/""/g; s/'"'"'([^'"'"'\\]|\\.)*'"'"'/0/g'
}

layer() {
  case "$1" in
    io) echo 0 ;; state) echo 1 ;; chunks) echo 2 ;; mesh) echo 3 ;; walk) echo 4 ;; driver) echo 5 ;;
    *) echo 99 ;;
  esac
}

mapfile -t core < <({ find meshvane -name '*.h' -o -name '*.cpp' | grep -v '^meshvane/driver/'; find seam -name '*.h'; } | sort)
for file in "${core[@]}"; do
  if grep -nE '^\s*#\s*include\s*"platform/' "$file"; then
    echo "$file: includes a platform/ header" >&2
    failed=1
  fi
  # The seam sits under both the core and the platform: it includes neither.
  if [[ "$file" == seam/* ]] && grep -nE '^\s*#\s*include\s*"' "$file"; then
    echo "$file: the seam includes a header of the project" >&2
    failed=1
  fi
  named=$(grep -hoE '^\s*#\s*include\s*<[^>]+>' "$file" | sed -E 's/.*<([^>]+)>/\1/' | grep -E '\.|/' || true)
  ProcessorSpecific "$file" && named=$(echo "$named" | grep -vxE '(imm|emm)intrin.h' || true)
  if [ -n "$named" ]; then
    echo "$file: names headers that are not C++ standard headers: $(echo $named)" >&2
    failed=1
  fi
  if grep -nE "^\s*#\s*include\s*<($forbidden_headers)>" "$file" >&2; then
    echo "$file: includes a standard header that reaches the system" >&2
    failed=1
  fi
  # std::NAME anywhere; a plain NAME where it is called (after an operator or
  # `return`, not as a member or in a declaration).
  if Code "$file" | grep -nE "(^|[^A-Za-z0-9_])std::($forbidden_calls)\b|(^|[-(),;={}!&|?[+*/<>]|return)[[:space:]]*(::)?($forbidden_calls)[[:space:]]*\(" >&2; then
    echo "$file: calls the system through the standard library" >&2
    failed=1
  fi
  echo "#include \"$file\"" | Reached > "$work/reached"
  allowed="$work/allowed"
  # So may the files that include the processor's square root, through it.
  if ProcessorSpecific "$file" || grep -qE '^\s*#\s*include\s*"meshvane/mesh/square_root.h"' "$file"; then
    allowed="$work/allowed-intrinsics"
  fi
  extra=$(comm -23 "$work/reached" "$allowed" || true)
  if [ -n "$extra" ]; then
    echo "$file: reaches system headers beyond the C++ standard library:" >&2
    echo "$extra" | sed 's/^/    /' >&2
    failed=1
  fi
  if ! ProcessorSpecific "$file" && grep -nE '^\s*#\s*(if|ifdef|ifndef|elif)\b' "$file" >&2; then
    echo "$file: conditional compilation outside platform/ and the processor-specific files" >&2
    failed=1
  fi
done

mapfile -t all < <(find meshvane -name '*.h' -o -name '*.cpp' | sort)
for file in "${all[@]}"; do
  from=$(echo "$file" | cut -d/ -f2)
  [ -d "meshvane/$from" ] || { echo "$file: outside the layered folders" >&2; failed=1; continue; }
  while IFS= read -r target; do
    to=$(echo "$target" | cut -d/ -f2)
    if [ "$(layer "$to")" -gt "$(layer "$from")" ]; then
      echo "$file: includes $target, which lies above it (meshvane/$to over meshvane/$from)" >&2
      failed=1
    fi
  done < <(grep -hoE '^\s*#\s*include\s*"meshvane/[^"]+"' "$file" | sed -E 's/.*"(meshvane\/[^"]+)"/\1/')
done

if [ "$failed" -eq 0 ]; then
  echo "check_core_seam: ${#core[@]} core files free of the platform, ${#all[@]} files layered"
fi
exit "$failed"
