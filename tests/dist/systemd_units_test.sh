#!/usr/bin/env bash
# The backup's systemd user units as the user's systemd would read them: systemd-analyze verify
# of the service and the timer, with the service's program pointed at the build's tessaly-cli
# (the installed path does not exist here). Any complaint fails the test, a warning too: systemd
# skips a line it cannot parse and goes on, so only its words tell.
#   systemd_units_test.sh TESSALY_CLI DIST_FOLDER
set -uo pipefail
cli=$1
dist=$2
if ! command -v systemd-analyze >/dev/null; then
  echo "SKIPPED: systemd-analyze is not installed (Debian's systemd package; scripts/deps installs it)"
  exit 77
fi
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
mkdir -m 0700 "$scratch/runtime"
sed "s|^ExecStart=/usr/bin/tessaly-cli |ExecStart=$cli |" "$dist/tessaly-backup.service" >"$scratch/tessaly-backup.service"
cp "$dist/tessaly-backup.timer" "$scratch/"
if ! grep -q "^ExecStart=$cli backup --all " "$scratch/tessaly-backup.service"; then
  echo "FAILED: the service's ExecStart does not run /usr/bin/tessaly-cli backup --all"
  exit 1
fi
status=0
cd "$scratch" || exit 1
output=$(XDG_RUNTIME_DIR=$scratch/runtime HOME=$scratch systemd-analyze --user --man=no verify \
           ./tessaly-backup.service ./tessaly-backup.timer 2>&1) || status=$?
if ((status != 0)) || [ -n "$output" ]; then
  echo "FAILED: systemd-analyze verify (exit $status):"
  echo "$output"
  exit 1
fi
# Installed disabled and enabled through the timer alone: the service has no [Install].
if grep -q '^\[Install\]' "$scratch/tessaly-backup.service"; then
  echo "FAILED: the service has an [Install] section; only the timer is to be enabled"
  exit 1
fi
echo "systemd-analyze verify: the service and the timer pass"
