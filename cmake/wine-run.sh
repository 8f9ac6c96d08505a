#!/usr/bin/env bash
# CTest's emulator for the Windows build: runs one Windows program under Wine and relays its output.
# scripts/wine-prefix (or scripts/test) prepares the prefix and keeps one wineserver running; this
# only uses it.
#
# The program never gets this script's own standard handles. Wine starts some programs of its own
# (explorer.exe /desktop, conhost.exe) lazily from whichever program first needs them; they inherit
# that program's handles and live until the wineserver ends, so a runner that waits for its output
# pipe to close (CTest does) would wait for them. The program reads /dev/null and writes to files in
# a private folder instead, and those are copied to this script's output once it has ended. The
# copy is byte for byte: test discovery parses the --gtest_list_tests output relayed here.
#
# CTest kills a test that passes its time-out, this script with it, and the output reaches CTest
# only once the program has ended: a shorter time-out here ends a hung program first, so what it
# printed so far is still shown. It must stay below the test presets' time-out and the test
# discovery time-out (150 s each).
set -u
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
export WINEPREFIX="${FW_WINEPREFIX:-$root/build/wine-prefix}"
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="
# Windows the program opens are drawn on the session's display (see scripts/wine-prefix), else on
# $DISPLAY as it is.
if [ -f "$WINEPREFIX/fw-display" ]; then
  DISPLAY="$(cat "$WINEPREFIX/fw-display")"
  export DISPLAY
fi
limit=135

folder="$(mktemp -d "${TMPDIR:-/tmp}/wine-run.XXXXXX")" || exit 125
trap 'rm -rf "$folder"' EXIT

started=$SECONDS
# --foreground: only the program itself is ended; the helpers Wine started from it belong to the
# wineserver's session and must stay.
run() {
  timeout --foreground --kill-after=5 "$limit" /usr/lib/wine/wine64 "$@" </dev/null >"$folder/out" 2>"$folder/err"
}
run "$@"
status=$?
# Every program run here (a GoogleTest program, or its listing) writes before anything else can
# fail. One that ended at once with a failure and wrote nothing never reached its own code: on a
# busy machine Wine's start now and then gives up that way, silently, some 20-30 ms in (seen twice
# in about ten loaded runs of the Windows tests). Such a start is made once more, and said so.
if [ $status -ne 0 ] && [ ! -s "$folder/out" ] && [ ! -s "$folder/err" ] && [ $((SECONDS - started)) -lt 5 ]; then
  echo "wine-run.sh: $1 ended with status $status before writing anything (Wine's start failed); started again" >&2
  started=$SECONDS
  run "$@"
  status=$?
fi

cat "$folder/out"
cat "$folder/err" >&2
if { [ $status -eq 124 ] || [ $status -eq 137 ]; } && [ $((SECONDS - started)) -ge $limit ]; then
  echo "wine-run.sh: $1 did not end within $limit s and was ended; its output so far is above" >&2
fi
exit $status
