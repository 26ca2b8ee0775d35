# What the X11 tests of the real program on emulated modules share: a
# scratch folder with the demo Data, the program started in it, a hot key
# pressed until the window takes it, and the program stopped. Sourced.
# Every wait is a bounded poll: a loaded machine may be slow, never stuck.
WINDOW_WAIT=60 # seconds for the window to show
# screenshot.py lies here, for the checks' Python (PYTHONPATH).
X11_DIR=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
START_WAIT=20  # seconds for a key to reach the window, per attempt

# make_work EXE DEMO_PROFILES DEMO_IMAGES: a scratch folder with the program
# and its Data, removed when the script ends; its path in $work.
make_work() {
  work=$(mktemp -d)
  trap 'rm -rf "$work"' EXIT
  mkdir -p "$work/Data"
  cp "$2" "$work/Data/profiles.xml"
  cp -r "$3/." "$work/Data/"
  cp "$1" "$work/quorvex"
}

# start_station WORK [VAR=VALUE ...]: starts the program with the station's
# debug lines in WORK/out.log; $pid and, once it shows, $win.
start_station() {
  local work=$1
  shift
  env "$@" QT_LOGGING_RULES="qvx.station.debug=true" ./quorvex >"$work/out.log" 2>&1 &
  pid=$!
  win=""
  for _ in $(seq 1 $((WINDOW_WAIT * 5))); do
    win=$(xdotool search --onlyvisible --name '^Quorvex$' 2>/dev/null | head -n1)
    [ -n "$win" ] && return 0
    sleep 0.2
  done
  echo "no window titled Quorvex"
  return 1
}

# press_hot_key WORK ID TARGET: presses F<ID> until the log shows that it
# reached TARGET; a key that arrives before the window is active is ignored.
press_hot_key() {
  local work=$1 id=$2 target=$3 ignored
  for _ in 1 2 3; do
    ignored=$(grep -c "WMHotKey $id ignored" "$work/out.log")
    xdotool windowfocus --sync "$win"
    sleep 0.5
    xdotool key "F$id"
    for _ in $(seq 1 $((START_WAIT * 5))); do
      grep -q "WMHotKey $id -> \"$target\"" "$work/out.log" && return 0
      [ "$(grep -c "WMHotKey $id ignored" "$work/out.log")" -gt "$ignored" ] && break
      sleep 0.2
    done
  done
  return 1
}

# f10_screen_check WORK FAILED [VAR=VALUE ...]: starts the program with that
# environment, presses F10 and takes a screenshot a second, for DRAW_WAIT
# seconds at most, until the caller's check (given the screenshot as a
# binary PPM) passes on one; prints what it found, and FAILED and the
# program's log when nothing passed.
f10_screen_check() {
  local work=$1 failed=$2 ok=1
  shift 2
  start_station "$work" "$@" || ok=0
  if [ $ok -eq 1 ] && ! press_hot_key "$work" 10 Connect; then
    echo "F10 started no drawing"
    ok=0
  fi
  if [ $ok -eq 1 ]; then
    ok=0
    # By the clock: on a loaded machine one look takes seconds.
    local until=$((SECONDS + DRAW_WAIT))
    while [ $SECONDS -lt $until ]; do
      sleep 1
      import -window root "$work/shot.png" 2>/dev/null && convert "$work/shot.png" "$work/shot.ppm" &&
        check "$work/shot.ppm" >"$work/check.txt" && ok=1 && break
    done
    cat "$work/check.txt" 2>/dev/null
    [ $ok -eq 1 ] || echo "$failed"
  fi
  stop_station
  if [ $ok -ne 1 ]; then
    cat "$work/out.log"
    return 1
  fi
}

stop_station() {
  kill $pid 2>/dev/null
  for _ in $(seq 1 50); do
    kill -0 $pid 2>/dev/null || break
    sleep 0.2
  done
  kill -9 $pid 2>/dev/null
  wait $pid 2>/dev/null
}

# With --inside WORK: runs the caller's inside() in WORK and ends. Else
# (EXE DEMO_PROFILES DEMO_IMAGES): makes the scratch folder and runs the
# calling script again inside a virtual X server; returns when it passed.
xvfb_main() {
  if [ "${1:-}" = --inside ]; then
    inside "$2"
    exit $?
  fi
  make_work "$1" "$2" "$3"
  "$X11_DIR/xvfb.sh" "$0" --inside "$work" || exit 1
}
