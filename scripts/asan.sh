#!/usr/bin/env bash
# Builds the compose tests with AddressSanitizer and UndefinedBehaviorSanitizer in a tree of their
# own and runs them. QtWebEngine's own allocations trip the new/delete type check and leak at exit,
# so those two checks are off; undefined behaviour in our code stops the test.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

build=${ZORVEL_ASAN_BUILD_DIR:-build-asan}
tests=(compose_tst_composeview viewmodels_tst_composesession viewmodels_tst_composeinput store_tst_send)
flags="-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined"

launcher=()
command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug "${launcher[@]}" \
  -DCMAKE_CXX_FLAGS="$flags" -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=address,undefined" \
  -DZORVEL_BUILD_BENCH=OFF -DZORVEL_BUILD_FUZZ=OFF
cmake --build "$build" -j "$(nproc)" --target "${tests[@]}"

source scripts/private-env.sh
[ "$(id -u)" -eq 0 ] && export QTWEBENGINE_DISABLE_SANDBOX=1
export ASAN_OPTIONS=new_delete_type_mismatch=0:detect_leaks=0
export UBSAN_OPTIONS=print_stacktrace=1
export ZORVEL_CTEST_DIR="$root/$build"
pattern="^($(IFS='|'; echo "${tests[*]}"))\$"
dbus-run-session -- bash -c '
  set -euo pipefail
  eval "$(printf ci | gnome-keyring-daemon --unlock --components=secrets)"
  export GNOME_KEYRING_CONTROL
  cd "$ZORVEL_CTEST_DIR"
  ctest --output-on-failure -j "$(nproc)" -R "$1"
' bash "$pattern"
echo "asan: compose tests passed"
