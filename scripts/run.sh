#!/usr/bin/env bash
# Installs what is missing, builds a Release tree in build-release/, installs the user's desktop
# entry (the launcher badge and the notification server find the client through it) and starts
# the client with the remaining arguments.
#   --build-dir DIR   start the client of an existing build tree; nothing is built
#   --demo            start the bundled stand-in server with sample mailboxes and point the client
#                     at it: secrets in memory, private data, cache and config folders removed at
#                     the end, no desktop entry; the user's sign-ins, settings and keyring stay untouched
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)

build="$root/build-release"
prebuilt=0
demo=0
args=()
while [ $# -gt 0 ]; do
  case "$1" in
    --build-dir) [ $# -ge 2 ] || { echo "run.sh: --build-dir needs a folder" >&2; exit 2; }
                 build=$2; prebuilt=1; shift 2 ;;
    --build-dir=*) build=${1#--build-dir=}; prebuilt=1; shift ;;
    --demo) demo=1; shift ;;
    *) args+=("$1"); shift ;;
  esac
done

bash "$root/scripts/deps.sh"
if [ "$prebuilt" = 0 ]; then
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DZORVEL_BUILD_TESTS=OFF -DZORVEL_BUILD_DEMO=ON
  targets=(zorvel-mail)
  [ "$demo" = 1 ] && targets+=(zorvel-demo-server)
  cmake --build "$build" --target "${targets[@]}"
fi
build=$(cd "$build" && pwd)
binary="$build/src/app/zorvel-mail"
[ -x "$binary" ] || { echo "run.sh: no client in $build (build it first, or leave out --build-dir)" >&2; exit 1; }

if [ "$demo" = 1 ]; then
  server="$build/tools/zorvel-demo-server"
  [ -x "$server" ] || { echo "run.sh: no stand-in server in $build (build zorvel-demo-server, or leave out --build-dir)" >&2; exit 1; }
  scratch=$(mktemp -d "${TMPDIR:-/tmp}/zorvel-demo.XXXXXX")
  server_pid=
  client_pid=
  finish() {
    exec 3>&- # the stand-in ends when this pipe closes
    [ -n "$client_pid" ] && kill -TERM "$client_pid" 2>/dev/null || true
    [ -n "$server_pid" ] && { kill -TERM "$server_pid" 2>/dev/null || true; wait "$server_pid" 2>/dev/null || true; }
    rm -rf "$scratch"
  }
  trap finish EXIT
  for d in data cache config home; do mkdir -m 700 "$scratch/$d"; done
  mkfifo -m 600 "$scratch/alive"
  "$server" --env-file "$scratch/env" --exit-with-stdin < "$scratch/alive" &
  server_pid=$!
  exec 3> "$scratch/alive"
  for _ in $(seq 300); do
    [ -s "$scratch/env" ] && break
    kill -0 "$server_pid" 2>/dev/null || { echo "run.sh: the stand-in server did not start" >&2; exit 1; }
    sleep 0.1
  done
  [ -s "$scratch/env" ] || { echo "run.sh: the stand-in server gave no settings" >&2; exit 1; }
  while IFS='=' read -r name value; do
    case "$name" in ZORVEL_*) export "$name=$value" ;; esac
  done < "$scratch/env"

  # A home of its own as well: nothing the client or its libraries write lands in the user's.
  if [ -z "${XAUTHORITY:-}" ] && [ -f "${HOME:-}/.Xauthority" ]; then export XAUTHORITY="$HOME/.Xauthority"; fi
  HOME="$scratch/home" XDG_DATA_HOME="$scratch/data" XDG_CACHE_HOME="$scratch/cache" XDG_CONFIG_HOME="$scratch/config" \
    "$binary" --memory-keychain ${args[@]+"${args[@]}"} 3>&- &
  client_pid=$!
  # Ending this script ends the client; it ends the stand-in in turn.
  trap 'kill -TERM "$client_pid" 2>/dev/null || true' TERM INT HUP
  wait "$client_pid" || true
  while kill -0 "$client_pid" 2>/dev/null; do wait "$client_pid" || true; done
  status=0
  wait "$client_pid" || status=$?
  client_pid=
  exit "$status"
fi

app_id=$(sed -n 's/^ZORVEL_APP_ID:STRING=//p' "$build/CMakeCache.txt")
[ -n "$app_id" ] || app_id=app.zorvelmail.Zorvelmail
apps="${XDG_DATA_HOME:-$HOME/.local/share}/applications"
mkdir -p "$apps"
entry="$apps/$app_id.desktop"
tmp=$(mktemp "$apps/.$app_id.XXXXXX")
cat > "$tmp" <<DESKTOP
[Desktop Entry]
Type=Application
Name=Zorvel Mail
Comment=Gmail on the Linux desktop
Exec="$binary"
Icon=mail-client
Terminal=false
Categories=Network;Email;
StartupNotify=true
X-GNOME-UsesNotifications=true
DESKTOP
mv "$tmp" "$entry"

exec "$binary" ${args[@]+"${args[@]}"}
