#!/usr/bin/env bash
# Starts the real program on two emulated modules with a touch script under
# a virtual X server, presses F10 from another X client and checks on the
# screen that each slot image shows its module's stroke where the sensor
# position maps: module 1 a horizontal line, module 2 a vertical one.
#   draw_f10_two_modules.sh EXE DEMO_PROFILES DEMO_IMAGES
set -u
. "$(dirname "$0")/station.sh"

DRAW_WAIT=120 # seconds for both strokes to show

# The profile the window selects at start is 384 x 256: x 40..344 maps to
# pixels 37..322 at y 128, which maps to 112; x 192 to 180, y 25..230 to
# 21..202. The finger rests at each end of its stroke for HOLD ms, as a
# hand does: a reader that polls the frames of the moment sees the ends
# even while a loaded machine holds it off the processor for a second.
HOLD=2000
script() {
  echo "# one stroke per module, resting at both ends"
  echo "1 0 down 1 40 128 40"
  for i in $(seq 1 24); do echo "1 $((HOLD + i * 20)) move 1 $((40 + i * 304 / 24)) 128"; done
  echo "1 $((2 * HOLD + 480)) up 1 344 128"
  echo "2 0 down 1 192 25 40"
  for i in $(seq 1 24); do echo "2 $((HOLD + i * 20)) move 1 192 $((25 + i * 205 / 24))"; done
  echo "2 $((2 * HOLD + 480)) up 1 192 230"
}

# Finds the strokes on a screenshot (binary PPM) and checks where they lie in
# their white images. Prints what it found; exits 0 when both are right.
check() {
  PYTHONPATH="$X11_DIR" python3 - "$1" <<'PY'
import re, sys
from screenshot import load
w, h, px = load(sys.argv[1])
row = lambda y: px[3 * w * y:3 * w * (y + 1)]
RED = rb'(?:[\xc9-\xff][\x00-\x3b][\x00-\x3b])'
def red_runs(y, least, most):
    out = []
    for r in re.finditer(RED + b'{%d,%d}' % (least, most), row(y)):
        if r.start() % 3 == 0:
            out.append((r.start() // 3, (r.end() - r.start()) // 3))
    return out
def white(x, y):
    i = 3 * (y * w + x)
    return min(px[i:i + 3]) > 230
def red(x, y):
    i = 3 * (y * w + x)
    return px[i] > 200 and px[i + 1] < 60 and px[i + 2] < 60
def edge(x, y, dx, dy):
    # Steps from a stroke pixel over white to the image's edge.
    n = 0
    x += dx; y += dy
    while 0 <= x < w and 0 <= y < h and (white(x, y) or red(x, y)):
        n += 1
        x += dx; y += dy
    return n
# Module 1: the longest horizontal run.
long_runs = [(n, x, y) for y in range(h) for x, n in red_runs(y, 150, w)]
# Module 2: a column of short runs at one x over many rows.
columns = {}
for y in range(h):
    for x, n in red_runs(y, 2, 8):
        columns.setdefault(x, []).append(y)
vertical = []
for x, ys in columns.items():
    first = last = ys[0]
    for y in ys[1:] + [None]:
        if y == last + 1:
            last = y
            continue
        vertical.append((last - first + 1, x, first))
        if y is not None:
            first = last = y
if not long_runs or not vertical:
    print('strokes found: horizontal %d, vertical %d' % (len(long_runs), len(vertical)))
    sys.exit(1)
ok = True
n, x, y = max(long_runs)
left, top = edge(x, y, -1, 0), edge(x + n // 2, y, 0, -1)
print('module 1: %d pixels from x %d at y %d; %d from the image left, %d from its top' % (n, x, y, left, top))
ok &= 280 <= n <= 300 and 30 <= left <= 42 and 106 <= top <= 118
n, x, y = max(vertical)
left, top = edge(x, y + n // 2, -1, 0), edge(x, y, 0, -1)
print('module 2: %d pixels from y %d at x %d; %d from the image left, %d from its top' % (n, y, x, left, top))
ok &= 175 <= n <= 195 and 172 <= left <= 186 and 14 <= top <= 28
sys.exit(0 if ok else 1)
PY
}

inside() {
  local work=$1
  cd "$work" || exit 1
  script >"$work/touch.txt"
  f10_screen_check "$work" "the strokes did not show where they map" QUORVEX_EMULATE=2 \
    QUORVEX_EMULATE_REPORT_US=1000 QUORVEX_EMULATE_TOUCH="$work/touch.txt"
}

xvfb_main "$@"
echo "both strokes show where they map"
