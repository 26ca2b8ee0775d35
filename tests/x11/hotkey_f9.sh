#!/usr/bin/env bash
# Starts the real program on a virtual X server beside another window and
# sends F9 from a third X client. The grab is system-wide: whichever window
# has the focus, the key reaches the program and not that window; the
# program acts on it only while its own window is the active one.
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
log=$work/out.log
QT_LOGGING_RULES="qvx.hotkey.debug=true;qvx.station.debug=true" ./quorvex >"$log" 2>&1 &
pid=$!
# The other window prints every key it is given.
xev -name qvx-other -event keyboard >"$work/xev.log" 2>&1 &
xev_pid=$!

stop() {
  kill $pid $xev_pid 2>/dev/null
  wait $pid $xev_pid 2>/dev/null
}
fail() {
  echo "$*"
  stop
  echo "--- the program:"; cat "$log"
  echo "--- the other window:"; cat "$work/xev.log"
  exit 1
}
window() {
  local win=""
  for _ in $(seq 1 100); do
    win=$(xdotool search --onlyvisible --name "$1" 2>/dev/null | head -n1)
    [ -n "$win" ] && break
    sleep 0.2
  done
  echo "$win"
}
count() { grep -c -F -- "$1" "$log"; }

handled='WMHotKey 9 -> "WriteFW"'
ignored='WMHotKey 9 ignored: window not active'
# f9 WINDOW WHAT: gives WINDOW the focus and presses F9 until the program
# answers with WHAT. A focus change reaches the program's idea of its active
# window a little later, so a press may come too early: a few tries, each
# of which must reach the program through the grab.
f9() {
  local win=$1 want=$2 before answers keys
  for _ in 1 2 3 4 5; do
    xdotool windowfocus --sync "$win"
    sleep 0.5
    before=$(count "$want")
    answers=$(($(count "$handled") + $(count "$ignored")))
    keys=$(count 'hotkey 9')
    xdotool key F9
    for _ in $(seq 1 50); do
      [ $(($(count "$handled") + $(count "$ignored"))) -gt $answers ] && break
      sleep 0.2
    done
    [ "$(count 'hotkey 9')" -gt "$keys" ] || fail "F9 did not reach the program"
    [ "$(count "$want")" -gt "$before" ] && return 0
  done
  fail "F9 never came out as: $want"
}

station=$(window '^Quorvex$')
[ -n "$station" ] || fail "no window titled Quorvex"
other=$(window '^qvx-other$')
[ -n "$other" ] || fail "no other window"

f9 "$station" "$handled"
# Another window has the focus: the program still gets the key, and ignores it.
f9 "$other" "$ignored"
xdotool key a
for _ in $(seq 1 50); do
  grep -q 'keysym 0x61, a)' "$work/xev.log" && break
  sleep 0.2
done
grep -q 'keysym 0x61, a)' "$work/xev.log" || fail "the other window never had the keyboard"
grep -q 'F9)' "$work/xev.log" && fail "the other window was given F9"
# Active again, the station acts on the key again.
f9 "$station" "$handled"
stop
echo "F9 reached the program whichever window had the focus; it acted only while active"
INNER
chmod +x "$work/inner.sh"
"$(dirname "$0")/xvfb.sh" "$work/inner.sh" "$work"
