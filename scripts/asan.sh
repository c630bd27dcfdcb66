#!/usr/bin/env bash
# Builds tests with AddressSanitizer and UndefinedBehaviorSanitizer in a tree of their own and runs
# them: by default the compose, reading pane, root window, thread list, thread menu, network
# exchange, cached list reader and row value tests (scripts/test.sh runs these); with --all every test of the suite (not in CI: it
# builds the whole tree). QtWebEngine's own allocations trip the new/delete type check and leak at
# exit, so those two checks are off; undefined behaviour in our code stops the test.
#   scripts/asan.sh [--all] [ctest arguments...]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

all=0
if [ "${1:-}" = "--all" ]; then
  all=1
  shift
fi

build=${ZORVEL_ASAN_BUILD_DIR:-build-asan}
tests=(compose_tst_composeview viewmodels_tst_composesession viewmodels_tst_composeinput store_tst_send
  reading_tst_readingpane window_tst_rootview window_tst_threadlist ui_tst_threadactions gmail_tst_network
  model_tst_pagereader model_tst_values)
flags="-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined"
jobs=${ZORVEL_ASAN_JOBS:-$(nproc)}

launcher=()
command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
# Sanitized code runs a few times slower: every test gets three times its limit. Line tables are
# enough for the reports' stacks and build much faster than full debug information.
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG=-g1 "${launcher[@]}" \
  -DCMAKE_CXX_FLAGS="$flags" -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=address,undefined" \
  -DZORVEL_BUILD_BENCH=OFF -DZORVEL_BUILD_FUZZ=OFF -DZORVEL_TEST_TIMEOUT_SCALE=3
if [ "$all" = 1 ]; then
  cmake --build "$build" -j "$jobs"
else
  cmake --build "$build" -j "$jobs" --target "${tests[@]}"
fi

source scripts/private-env.sh
[ "$(id -u)" -eq 0 ] && export QTWEBENGINE_DISABLE_SANDBOX=1
export ASAN_OPTIONS=new_delete_type_mismatch=0:detect_leaks=0
export UBSAN_OPTIONS=print_stacktrace=1
export ZORVEL_CTEST_DIR="$root/$build"
if [ "$all" = 1 ]; then
  pattern=.
else
  pattern="^($(IFS='|'; echo "${tests[*]}"))\$"
fi
dbus-run-session -- bash -c '
  set -euo pipefail
  eval "$(printf ci | gnome-keyring-daemon --unlock --components=secrets)"
  export GNOME_KEYRING_CONTROL
  cd "$ZORVEL_CTEST_DIR"
  pattern=$1
  shift
  ctest --output-on-failure -j "$(nproc)" -R "$pattern" -LE xvfb "$@"
  # Tests that need real GL get an X server of their own, as in scripts/test.sh.
  xvfb-run -a -s "-screen 0 1600x1000x24" ctest --output-on-failure --no-tests=ignore -R "$pattern" -L xvfb "$@"
' bash "$pattern" "$@"
if [ "$all" = 1 ]; then
  echo "asan: the whole suite passed"
else
  echo "asan: compose, reading, window, thread menu, network, list reader and value tests passed"
fi
