#!/usr/bin/env bash
# Fails when a source includes a header of a folder above its own: each
# folder names the folders it may include from (itself included).
set -euo pipefail
cd "$1"
folders="platform bridge moduledata profiles station touchview benches emulator app canvas data"
existing=$(for f in $folders; do [ -d "$f" ] && echo "$f"; done)
# shellcheck disable=SC2086
# Both forms count: <station/x.h> reaches a folder as surely as "station/x.h".
grep -rnE '^[[:space:]]*#[[:space:]]*include[[:space:]]*["<][^">]*/' --include='*.cpp' --include='*.h' $existing |
awk -v folders="$folders" '
BEGIN {
  nf = split(folders, names, " ")
  for (i = 1; i <= nf; i++) ours[names[i]] = 1
  may["platform"]   = "platform"
  may["bridge"]     = "platform bridge"
  may["moduledata"] = "platform moduledata"
  may["profiles"]   = "platform moduledata profiles"
  may["station"]    = "platform bridge moduledata profiles station"
  may["touchview"]  = "platform bridge moduledata profiles station touchview"
  may["benches"]    = "platform bridge moduledata profiles station benches"
  # The demo device speaks the robot frames; only executables choose it.
  may["emulator"]   = "platform bridge moduledata profiles benches emulator"
  may["app"]        = "platform bridge moduledata profiles station touchview benches emulator app"
  # Marquill stands beside the station: the wire, the guide fit and its own;
  # its executable alone chooses the emulator.
  may["canvas"]     = "platform bridge touchview/guide canvas"
  may["data"]       = "platform moduledata profiles emulator data"
  bad = 0
}
{
  file = $0; sub(/:.*/, "", file)
  folder = file; sub(/\/.*/, "", folder)
  target = $0; sub(/^[^#]*#[[:space:]]*include[[:space:]]*/, "", target)
  angled = substr(target, 1, 1) == "<"
  target = substr(target, 2); sub(/[">].*/, "", target)
  # An angled include of a system or library header (<QtCore/QString>) is not ours.
  top = target; sub(/\/.*/, "", top)
  if (angled && !(top in ours)) next
  allowed = may[folder]
  if (folder == "canvas" && file ~ /^canvas\/app\//) allowed = allowed " emulator"
  n = split(allowed, ok, " ")
  fine = 0
  for (i = 1; i <= n; i++)
    if (index(target, ok[i] "/") == 1) fine = 1
  if (!fine) { print file " includes " target ", above " folder; bad = 1 }
}
END {
  if (!bad) print "no include runs up the layers"
  exit bad
}'
