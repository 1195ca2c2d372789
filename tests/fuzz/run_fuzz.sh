#!/usr/bin/env bash
# Builds one libFuzzer target with clang in a tree of its own and runs it for a bounded time.
# Usage: run_fuzz.sh <target> <source dir> <build dir> [seconds]
set -euo pipefail
target=$1 src=$2 build=$3 seconds=${4:-${FUZZ_SECONDS:-20}}
if ! command -v clang++ >/dev/null; then echo "clang++ missing: install clang and libclang-rt-14-dev" >&2; exit 1; fi
# Several fuzz tests share one tree; serialise the configure and build.
mkdir -p "$build"
exec 9>"$build/.lock"
flock 9
if [ ! -f "$build/CMakeCache.txt" ]; then
  CXX=clang++ cmake -S "$src" -B "$build" -G Ninja -DTESSERA_FUZZ=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
fi
cmake --build "$build" --target "$target" >/dev/null
flock -u 9
corpus="$build/corpus-$target"
mkdir -p "$corpus"
seeds="$src/tests/fuzz/seeds/$target"
args=()
[ -d "$seeds" ] && args+=("$seeds")
cd "$build"
"$build/$target" -max_total_time="$seconds" -rss_limit_mb=2048 -print_final_stats=0 "$corpus" "${args[@]}"
