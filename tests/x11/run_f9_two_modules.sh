#!/usr/bin/env bash
# Starts the real program on two emulated modules under a virtual X server,
# presses F9 from another X client and checks that "Panel Config." on the
# first demo profile passes on both: each module is tuned, programmed,
# asked for its status and reset, and leaves its result image.
#   run_f9_two_modules.sh EXE DEMO_PROFILES DEMO_IMAGES
set -u
. "$(dirname "$0")/station.sh"

RUN_WAIT=300   # seconds for both runs to end
QUIET_WAIT=60  # seconds without a report after which the runs are over

# True when bridge $2's part of trace $1 shows a passing Panel Config. run:
# the tune start, firmware pages written after it, then a status read and the
# reset after the pass as the bridge's last reports.
passed() {
  awk -v b="$2" '
    $1 != b || $2 != ">" { next }
    { n++; cmd = $4 }
    cmd == "71" && $5 == "01" && $6 == "02" && $7 == "88" { tune = n }
    cmd == "82" && tune { page = n }
    cmd == "72" && page { status = n }
    { last = cmd }
    END { exit !(tune && page && status > page && last == "45") }
  ' "$1"
}

inside() {
  local work=$1 ok=1
  cd "$work" || exit 1
  start_station "$work" QUORVEX_EMULATE=2 QUORVEX_EMULATE_TRACE="$work/trace.txt" || ok=0
  if [ $ok -eq 1 ] && ! press_hot_key "$work" 9 WriteFW; then
    echo "F9 started no run"
    ok=0
  fi
  if [ $ok -eq 1 ]; then
    ok=0
    local lines=0 now quiet=0
    for _ in $(seq 1 $((RUN_WAIT * 2))); do
      if passed "$work/trace.txt" 0 && passed "$work/trace.txt" 1; then
        ok=1
        break
      fi
      kill -0 $pid 2>/dev/null || break
      # A run that failed, or waits on a message box, sends nothing more.
      now=$(wc -l <"$work/trace.txt")
      if [ "$now" -eq "$lines" ]; then
        quiet=$((quiet + 1))
        [ $quiet -ge $((QUIET_WAIT * 2)) ] && break
      else
        lines=$now quiet=0
      fi
      sleep 0.5
    done
    [ $ok -eq 1 ] || echo "the runs did not both pass"
  fi
  stop_station
  if [ $ok -ne 1 ]; then
    cat "$work/out.log"
    echo "trace: $(wc -l <"$work/trace.txt" 2>/dev/null) reports; last ones:"
    tail -n 12 "$work/trace.txt" 2>/dev/null
    exit 1
  fi
}

xvfb_main "$@"

fail=0
sbj=("$work"/Data/SBJ/*.sbj)
if [ ${#sbj[@]} -ne 2 ] || [ ! -e "${sbj[0]}" ]; then
  echo "expected two result images in Data/SBJ, found: $(ls "$work/Data/SBJ" 2>/dev/null)"
  fail=1
fi
for slot in 1 2; do
  f=$(ls "$work"/Data/SBJ/device${slot}_*.sbj 2>/dev/null | head -n1)
  if [ -z "$f" ]; then
    echo "no result image of Device $slot"
    fail=1
  elif [ "$(stat -c %s "$f")" -ne 16384 ] || [ "$(dd if="$f" bs=1 skip=1028 count=4 2>/dev/null)" != SBIC ]; then
    echo "$(basename "$f"): $(stat -c %s "$f") bytes, not a whole result image"
    fail=1
  fi
done
[ $fail -eq 0 ] && echo "both modules passed"
exit $fail
