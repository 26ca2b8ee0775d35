#!/usr/bin/env bash
# Starts the real program on a virtual X server and sends F9 from another
# X client; the window must take the key through its system-wide grab.
set -u
exe=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/Data"
# The station does not start without its profiles: take the ones the build placed.
cp "$(dirname "$exe")/Data/profiles.xml" "$work/Data/"
cp "$exe" "$work/quorvex"

cat > "$work/inner.sh" <<'INNER'
#!/usr/bin/env bash
set -u
work=$1
cd "$work"
QT_LOGGING_RULES="qvx.hotkey.debug=true;qvx.station.debug=true" ./quorvex >"$work/out.log" 2>&1 &
pid=$!
win=""
for _ in $(seq 1 100); do
  win=$(xdotool search --onlyvisible --name '^Quorvex$' 2>/dev/null | head -n1)
  [ -n "$win" ] && break
  sleep 0.2
done
if [ -z "$win" ]; then echo "no window titled Quorvex"; kill $pid; cat "$work/out.log"; exit 1; fi
xdotool windowfocus --sync "$win"
sleep 0.5
xdotool key F9
for _ in $(seq 1 50); do
  grep -q 'WMHotKey 9 -> "WriteFW"' "$work/out.log" && break
  sleep 0.2
done
kill $pid 2>/dev/null
wait $pid 2>/dev/null
if grep -q 'hotkey 9' "$work/out.log" && grep -q 'WMHotKey 9 -> "WriteFW"' "$work/out.log"; then
  echo "F9 reached the window"
  exit 0
fi
echo "F9 did not reach the window"; cat "$work/out.log"; exit 1
INNER
chmod +x "$work/inner.sh"
xvfb-run -a -s "-screen 0 1280x1024x24" "$work/inner.sh" "$work"
