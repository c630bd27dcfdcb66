#!/usr/bin/env bash
# Installs what is missing, builds a Release tree in build-release/, installs the user's desktop
# entry (the launcher badge and the notification server find the client through it) and starts
# the client with the remaining arguments.
#   --build-dir DIR   start the client of an existing build tree; nothing is built
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)

build="$root/build-release"
prebuilt=0
args=()
while [ $# -gt 0 ]; do
  case "$1" in
    --build-dir) [ $# -ge 2 ] || { echo "run.sh: --build-dir needs a folder" >&2; exit 2; }
                 build=$2; prebuilt=1; shift 2 ;;
    --build-dir=*) build=${1#--build-dir=}; prebuilt=1; shift ;;
    *) args+=("$1"); shift ;;
  esac
done

bash "$root/scripts/deps.sh"
if [ "$prebuilt" = 0 ]; then
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DZORVEL_BUILD_TESTS=OFF
  cmake --build "$build" --target zorvel-mail
fi
build=$(cd "$build" && pwd)
binary="$build/src/app/zorvel-mail"
[ -x "$binary" ] || { echo "run.sh: no client in $build (build it first, or leave out --build-dir)" >&2; exit 1; }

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
