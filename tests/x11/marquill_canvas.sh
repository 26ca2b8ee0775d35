#!/usr/bin/env bash
# Starts the real Marquill on one emulated "HVN" module under a virtual X
# server with a touch script, ticks "Mouse Input" and presses "Connect" from
# another X client, then checks the scripted stroke on the canvas at its
# mapped pixels and the pointer where the stroke's last point maps to.
#   marquill_canvas.sh EXE
set -u

# Bounds in seconds of wall time, for a machine ten times slower than a
# quiet one; together well inside the test's time limit.
WINDOW_WAIT=60  # for the window to show
DRAW_WAIT=60    # for the stroke to show
POINTER_WAIT=30 # for the pointer to reach the stroke's end

# The module's sensor is 1280 x 768; on a 1280 x 1024 screen and the
# 480 x 288 canvas it fits (at 8, 104 in its frame, which is at 8, 8):
#   sensor (640, 384) -> canvas (240, 144) -> window (256, 256)
#   sensor (1120, 384) -> screen (1120, 512)
MID_X=256 MID_Y=256
OFF_X=256 OFF_Y=206
SCREEN_END="x:1120 y:512"

# Control centres in the window, from its form.
MOUSE_INPUT_X=532 MOUSE_INPUT_Y=401
CONNECT_X=546 CONNECT_Y=20

pixel() { # window x y -> "r,g,b"
  import -window "$1" "$work/shot.png" 2>/dev/null || return
  convert "$work/shot.png" -format \
    "%[fx:int(255*p{$2,$3}.r+.5)],%[fx:int(255*p{$2,$3}.g+.5)],%[fx:int(255*p{$2,$3}.b+.5)]" info:
}

inside() {
  work=$1
  cd "$work" || exit 1
  QUORVEX_EMULATE=1 QUORVEX_EMULATE_SCENARIO=canvas-hvn QUORVEX_EMULATE_TOUCH="$work/touch.txt" \
    ./marquill >"$work/out.log" 2>&1 &
  local pid=$! ok=1 win="" mid="" off="" until
  until=$((SECONDS + WINDOW_WAIT))
  while [ $SECONDS -lt $until ]; do
    win=$(xdotool search --onlyvisible --name '^Halvoren - Marquill$' 2>/dev/null | head -n1)
    [ -n "$win" ] && break
    sleep 0.2
  done
  if [ -z "$win" ]; then
    echo "no window titled Halvoren - Marquill"
    ok=0
  else
    # Let the first enumeration take the bridge before connecting.
    sleep 1
    xdotool mousemove --window "$win" $MOUSE_INPUT_X $MOUSE_INPUT_Y click 1
    xdotool mousemove --window "$win" $CONNECT_X $CONNECT_Y click 1
    until=$((SECONDS + DRAW_WAIT))
    while [ $SECONDS -lt $until ]; do
      mid=$(pixel "$win" $MID_X $MID_Y)
      [ "$mid" = "255,0,0" ] && break
      sleep 0.5
    done
    off=$(pixel "$win" $OFF_X $OFF_Y)
    if [ "$mid" != "255,0,0" ] || [ "$off" != "0,0,0" ]; then
      echo "the stroke is not where it maps to: middle $mid (red wanted), beside it $off (black wanted)"
      ok=0
    fi
    # The pointer followed point 1 to the end of its stroke.
    local at=""
    until=$((SECONDS + POINTER_WAIT))
    while [ $SECONDS -lt $until ]; do
      at=$(xdotool getmouselocation | cut -d' ' -f1-2)
      [ "$at" = "$SCREEN_END" ] && break
      sleep 0.5
    done
    if [ "$at" != "$SCREEN_END" ]; then
      echo "the pointer is at $at, not at $SCREEN_END"
      ok=0
    fi
  fi
  kill $pid 2>/dev/null
  wait $pid 2>/dev/null
  if [ $ok -ne 1 ]; then
    cat "$work/out.log"
    exit 1
  fi
  echo "the stroke shows at its mapped pixels and the pointer followed it"
}

if [ "${1:-}" = --inside ]; then
  inside "$2"
  exit $?
fi

exe=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp "$exe" "$work/marquill"
# Finger 1 strokes from left to right across the middle of the sensor, once.
# The module is polled and tells only where the finger is at that moment, so
# the finger rests at both ends for a reader ten times slower than usual to
# see it there: the moves between may go unseen, the line still passes the
# middle, and the pointer ends where the stroke does.
cat >"$work/touch.txt" <<'SCRIPT'
1 300 down 1 160 384 20
1 2300 move 1 480 384
1 2500 move 1 800 384
1 2700 move 1 1120 384
1 7700 up 1 1120 384
SCRIPT
"$(dirname "$0")/xvfb.sh" "$0" --inside "$work"
