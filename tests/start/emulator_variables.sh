#!/usr/bin/env bash
# Each program as a user starts it from a shell, with no display: what the
# emulator's variables make it say on stderr before anything shows.
#   emulator_variables.sh QUORVEX MARQUILL
set -u
failed=0

# start EXE [VAR=VALUE ...]: runs the program with only those variables
# (and no display); its exit status in $status, its stderr in $err.
start() {
  local exe=$1
  shift
  err=$(env -i PATH="$PATH" HOME="${HOME:-/tmp}" ASAN_OPTIONS=detect_leaks=0 "$@" "$exe" 2>&1 >/dev/null)
  status=$?
}

expect() {
  local what=$1 want=$2
  if [ "$err" != "$want" ]; then
    printf '%s: %s\n  got (exit %s):\n%s\n  wanted:\n%s\n' "$name" "$what" "$status" "$err" "$want"
    failed=1
  fi
}

for exe in "$@"; do
  name=$(basename "$exe")
  case $name in
    quorvex) nodisplay="quorvex: no display: set DISPLAY (X11) or WAYLAND_DISPLAY to start the station" ;;
    marquill) nodisplay="marquill: no display: set DISPLAY (X11) or WAYLAND_DISPLAY" ;;
  esac
  scratch=$(mktemp -d)

  # A trace that cannot be written stops the program with one line.
  start "$exe" QUORVEX_EMULATE=1 QUORVEX_EMULATE_TRACE=/nonexistent/dir/t.txt
  expect "an unwritable trace" "$name: QUORVEX_EMULATE_TRACE=\"/nonexistent/dir/t.txt\" cannot be \
written (No such file or directory); valid: a file the program may create or append to"
  [ "$status" -eq 1 ] || { echo "$name: exit $status for an unwritable trace"; failed=1; }

  # A writable one is taken: the start goes on to the display.
  start "$exe" QUORVEX_EMULATE=1 QUORVEX_EMULATE_TRACE="$scratch/t.txt"
  expect "a writable trace" "$nodisplay"

  # The emulator's variables without QUORVEX_EMULATE (misspelt here) or with
  # it at 0: one line says they do nothing, and the real devices start.
  for emulate in QUORVEX_EMULTE=2 QUORVEX_EMULATE=0; do
    start "$exe" "$emulate" QUORVEX_EMULATE_SCENARIO=err@5 QUORVEX_EMULATE_TRACE="$scratch/u.txt"
    expect "$emulate with emulator variables" "$name: QUORVEX_EMULATE is not set (or 0), so \
QUORVEX_EMULATE_SCENARIO, QUORVEX_EMULATE_TRACE are ignored: the real devices are used
$nodisplay"
    [ ! -e "$scratch/u.txt" ] || { echo "$name: $emulate wrote a trace"; failed=1; }
  done
  start "$exe" QUORVEX_EMULATE_HALF_US=even
  expect "one variable alone" "$name: QUORVEX_EMULATE is not set (or 0), so \
QUORVEX_EMULATE_HALF_US is ignored: the real devices are used
$nodisplay"
  # Nothing of the emulator set: nothing said of it.
  start "$exe"
  expect "no emulator variable" "$nodisplay"
  rm -rf "$scratch"
done
[ $failed -eq 0 ] && echo "every start said what it should"
exit $failed
