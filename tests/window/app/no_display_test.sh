#!/usr/bin/env bash
# The window without a graphical session: one line that says so and names tessaly-cli, and exit
# code 3, instead of Qt's abort. A platform chosen by the user is left to Qt.
set -u
tessaly=$1
out=$(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$tessaly" 2>&1)
code=$?
want="tessaly: needs a graphical session (neither DISPLAY nor WAYLAND_DISPLAY is set); use tessaly-cli in a terminal"
[ "$code" = 3 ] || { echo "FAILED: exit $code, want 3; output: $out"; exit 1; }
[ "$out" = "$want" ] || { echo "FAILED: output: $out"; exit 1; }
# Empty values count as unset, as Qt sees them.
out=$(env -u QT_QPA_PLATFORM DISPLAY= WAYLAND_DISPLAY= "$tessaly" 2>&1)
code=$?
[ "$code" = 3 ] || { echo "FAILED: empty DISPLAY: exit $code, want 3; output: $out"; exit 1; }
# --help and --version need no display.
env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$tessaly" --help | grep -q 'needs a graphical session' ||
  { echo "FAILED: --help does not say a graphical session is needed"; exit 1; }
echo "ok"
