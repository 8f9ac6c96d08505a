#!/usr/bin/env bash
# CTest's emulator for the Windows build: runs one Windows program under Wine, quietly.
# scripts/wine-prefix prepares the prefix and keeps one wineserver running; this only uses it.
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
export WINEPREFIX="${FW_WINEPREFIX:-$root/build/wine-prefix}"
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="
unset DISPLAY WAYLAND_DISPLAY
exec /usr/lib/wine/wine64 "$@"
