#!/usr/bin/env bash
# Installs what is missing, builds and runs every test through CTest.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

bash scripts/deps.sh

build=${ZORVEL_BUILD_DIR:-build}
# The benchmarks are compiled (not run) so none breaks unseen.
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DZORVEL_BUILD_FUZZ=${ZORVEL_BUILD_FUZZ:-OFF} -DZORVEL_BUILD_BENCH=ON
cmake --build "$build" -j "$(nproc)"

# Private folders and a private session bus: no test touches the user's data, settings or keyring.
source scripts/private-env.sh
[ "$(id -u)" -eq 0 ] && export QTWEBENGINE_DISABLE_SANDBOX=1
export ZORVEL_CTEST_DIR="$root/$build"

dbus-run-session -- bash -c '
  set -euo pipefail
  eval "$(printf ci | gnome-keyring-daemon --unlock --components=secrets)"
  export GNOME_KEYRING_CONTROL
  cd "$ZORVEL_CTEST_DIR"
  ctest --output-on-failure -j "$(nproc)" -LE xvfb
  # Web views taller than the viewport and whole-window grabs need real GL: an X server of their own.
  xvfb-run -a -s "-screen 0 1600x1000x24" ctest --output-on-failure --no-tests=ignore -L xvfb
'
# The compose, reading, window, thread menu and network tests again, with the address and
# undefined-behaviour sanitizers.
bash scripts/asan.sh
[ -x scripts/fuzz-ci.sh ] && bash scripts/fuzz-ci.sh
echo "all tests passed"
