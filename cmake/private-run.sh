#!/usr/bin/env bash
# CTest's launcher for the Linux test programs of tests/e2e/<area> (their runs and their test
# listing): each runs in a network namespace of its own with only a loopback, and with per-user
# folders of its own (HOME, the XDG folders, TMPDIR) and X sockets of its own (/tmp/.X11-unix), so
# that it never meets another program on the shell's fixed ports (3000, 3001, 19305), another
# run's files or another namespace's X server on the same display number, and a test never has to
# skip for want of a port.
# scripts/test already runs each test phase that way: there, the program runs as it is. Making a
# namespace needs root; without it the program runs as it is too, and a test that finds a fixed
# port taken fails and says so.
set -u
# A network with no interface but the loopback is private already.
others="$(awk -F: 'NR > 2 { gsub(/ /, "", $1); if ($1 != "lo") print $1 }' /proc/self/net/dev 2>/dev/null)"
if [ -z "$others" ] || [ "$(id -u)" -ne 0 ]; then
  exec "$@"
fi

mkdir -p /tmp/.X11-unix && chmod 1777 /tmp/.X11-unix
folder="$(mktemp -d "${TMPDIR:-/tmp}/orvik-private.XXXXXX")" || exit 125
trap 'rm -rf "$folder"' EXIT
mkdir -p "$folder"/{home,data,cache,config,state,runtime,tmp}
chmod 700 "$folder/runtime"
HOME="$folder/home" XDG_DATA_HOME="$folder/data" XDG_CACHE_HOME="$folder/cache" XDG_CONFIG_HOME="$folder/config" \
  XDG_STATE_HOME="$folder/state" XDG_RUNTIME_DIR="$folder/runtime" TMPDIR="$folder/tmp" \
  unshare -n -m --propagation private -- \
  sh -c 'ip link set lo up && mount -t tmpfs -o mode=1777,size=1m tmpfs /tmp/.X11-unix && exec "$@"' sh "$@"
