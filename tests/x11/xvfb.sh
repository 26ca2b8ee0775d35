#!/usr/bin/env bash
# Runs a command under a virtual X server of its own: xvfb-run -a, from a
# display number picked at random. Every X11 test starts here. With -a alone
# each server takes :99 again, and a server still shutting down removes the
# socket of the next one on the same number, which then cannot be reached.
#   xvfb.sh COMMAND [ARG...]
exec xvfb-run -a -n $((100 + RANDOM % 800)) -s "-screen 0 1280x1024x24" "$@"
