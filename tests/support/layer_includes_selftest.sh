#!/usr/bin/env bash
# The layer check itself: an include that runs up the layers is found in
# either form, and a library's own angled header is not taken for ours.
set -euo pipefail
check=$(dirname "$0")/layer_includes.sh
tree=$(mktemp -d)
trap 'rm -rf "$tree"' EXIT
mkdir -p "$tree"/{platform,bridge,station,data}
printf '#include <QtCore/QString>\n#include "platform/a.h"\n' > "$tree/bridge/fine.cpp"
"$check" "$tree" >/dev/null
for form in '"station/station.h"' '<station/station.h>'; do
  printf '#include %s\n' "$form" > "$tree/bridge/up.cpp"
  if out=$("$check" "$tree"); then
    echo "not found: #include $form in bridge/"
    exit 1
  fi
  grep -q 'bridge/up.cpp includes station/station.h' <<<"$out"
done
echo "both forms are read"
