#!/usr/bin/env bash
# Starts the real program on one emulated module with no touch script under
# a virtual X server, presses F10 at once (no run has configured the module)
# and checks on the screen that the demo figure lies inside Device 1's image
# on the profile the window selects at start, with white all round it.
#   demo_f10_start_profile.sh EXE DEMO_PROFILES DEMO_IMAGES
set -u
. "$(dirname "$0")/station.sh"

DRAW_WAIT=120 # seconds for the figure to show whole

# Finds the figure's strokes (pure red and blue, the colours of points 1 and
# 2) on a screenshot (binary PPM) and measures the white between them and
# the edges of their image. Prints what it found; exits 0 when the figure
# is big enough and white lies on every side.
check() {
  PYTHONPATH="$X11_DIR" python3 - "$1" <<'PY'
import re, sys
from screenshot import load
w, h, px = load(sys.argv[1])
def at(x, y):
    i = 3 * (y * w + x)
    return px[i:i + 3]
STROKE = (b'\xff\x00\x00', b'\x00\x00\xff')
WHITE = b'\xff\xff\xff'
xs, ys = [], []
for y in range(h):
    row = px[3 * w * y:3 * w * (y + 1)]
    for colour in STROKE:
        for r in re.finditer(re.escape(colour), row):
            if r.start() % 3 == 0:
                xs.append(r.start() // 3)
                ys.append(y)
if not xs:
    print('no strokes')
    sys.exit(1)
x0, x1, y0, y1 = min(xs), max(xs), min(ys), max(ys)
def margin(x, y, dx, dy):
    # White steps from a stroke pixel to the image's edge.
    n = 0
    x += dx; y += dy
    while 0 <= x < w and 0 <= y < h and at(x, y) == WHITE:
        n += 1
        x += dx; y += dy
    return n
pts = list(zip(xs, ys))
left = margin(*min(p for p in pts if p[0] == x0), -1, 0)
right = margin(*min(p for p in pts if p[0] == x1), 1, 0)
top = margin(*min(p for p in pts if p[1] == y0), 0, -1)
bottom = margin(*min(p for p in pts if p[1] == y1), 0, 1)
print('figure %dx%d at (%d, %d); white left %d, right %d, top %d, bottom %d'
      % (x1 - x0 + 1, y1 - y0 + 1, x0, y0, left, right, top, bottom))
ok = x1 - x0 >= 250 and y1 - y0 >= 150 and min(left, right, top, bottom) >= 8
sys.exit(0 if ok else 1)
PY
}

inside() {
  local work=$1
  cd "$work" || exit 1
  f10_screen_check "$work" "the demo figure did not show inside the image" QUORVEX_EMULATE=1 \
    QUORVEX_EMULATE_REPORT_US=1000
}

xvfb_main "$@"
echo "the demo figure shows inside the image"
