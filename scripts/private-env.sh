# Sourced by the test and bench scripts: private XDG folders, removed on exit, and the offscreen
# platform, so no run touches the user's data, caches or settings.
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
for d in data cache config runtime; do mkdir -m 700 "$scratch/$d"; done
export XDG_DATA_HOME="$scratch/data" XDG_CACHE_HOME="$scratch/cache"
export XDG_CONFIG_HOME="$scratch/config" XDG_RUNTIME_DIR="$scratch/runtime"
export QT_QPA_PLATFORM=offscreen
