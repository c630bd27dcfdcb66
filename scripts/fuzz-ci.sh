#!/usr/bin/env bash
# Runs every fuzz harness for a few seconds (CI); fails when one finds a crash.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
if ! command -v clang++ >/dev/null; then
  echo "fuzz-ci: clang++ missing, skipped"
  exit 0
fi
for name in payload_reader headers build_reparse cached_page; do
  echo "fuzz-ci: $name"
  bash "$root/scripts/fuzz.sh" "$name" "${ZORVEL_FUZZ_SECONDS:-6}"
done
echo "fuzz-ci: no crash"
