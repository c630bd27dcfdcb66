#!/usr/bin/env bash
# Builds a Release tree with the benchmarks and runs every bench_* executable, or only the ones
# named: scripts/bench.sh [bench_scale bench_mime ...]. ZORVEL_BENCH_DIR picks the build folder,
# ZORVEL_BENCH_JOBS the compile jobs (4 by default: the machine is usually shared).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

bash scripts/deps.sh

build=${ZORVEL_BENCH_DIR:-build-bench}
jobs=${ZORVEL_BENCH_JOBS:-4}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DZORVEL_BUILD_BENCH=ON -DZORVEL_BUILD_TESTS=OFF
if [ $# -gt 0 ]; then
  cmake --build "$build" -j "$jobs" --target "$@"
else
  cmake --build "$build" -j "$jobs"
fi

# Private folders: no benchmark touches the user's data, caches or settings.
source scripts/private-env.sh

if [ $# -gt 0 ]; then
  benches=()
  for name in "$@"; do benches+=("$build/bench/$name"); done
else
  mapfile -t benches < <(find "$build/bench" -maxdepth 1 -type f -name 'bench_*' -perm -u+x | sort)
fi
if [ ${#benches[@]} -eq 0 ]; then
  echo "bench: no bench/bench_*.cpp yet" >&2
  exit 0
fi
status=0
for b in "${benches[@]}"; do
  echo "== $(basename "$b")"
  "$b" || { echo "bench: $(basename "$b") failed" >&2; status=1; }
done
exit $status
