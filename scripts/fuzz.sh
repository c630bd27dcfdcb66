#!/usr/bin/env bash
# Builds the libFuzzer harnesses with clang in their own tree and runs one.
# Usage: scripts/fuzz.sh NAME SECONDS   (NAME: payload_reader, headers, build_reparse, cached_page)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
name=${1:?harness name}
seconds=${2:-60}
build=${ZORVEL_FUZZ_BUILD_DIR:-$root/build-fuzz}

if [ ! -f "$build/build.ninja" ]; then
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_CXX_COMPILER=clang++ -DZORVEL_BUILD_TESTS=OFF -DZORVEL_BUILD_FUZZ=ON >/dev/null
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
if ! cmake --build "$build" --target "fuzz_$name" -j "${ZORVEL_FUZZ_JOBS:-4}" >"$work/build.log" 2>&1; then
  cat "$work/build.log"
  exit 1
fi

corpus="$root/fuzz/corpus/$name"
mkdir -p "$corpus" "$work/new"
# New inputs go to a scratch folder; the committed corpus stays small and reviewed.
# Crashers land in fuzz/crashes/ to be fixed and kept as fixtures.
mkdir -p "$root/fuzz/crashes"
"$build/fuzz/fuzz_$name" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -max_len=8192 \
  -artifact_prefix="$root/fuzz/crashes/${name}-" -print_final_stats=1 "$work/new" "$corpus" 2>&1 | tail -n 25
