#!/bin/sh
# Runs the AT-SPI check of the real program (atspi_window_test.py) on a
# private session bus, as a screen reader would see the window.
#
#   run_atspi_test.sh PROGRAM CODEPAGE     CODEPAGE: gbk or utf8
#
# Exits 77 (a skip for ctest) when a tool it needs is missing: the D-Bus
# session runner, Xvfb, xdotool, the AT-SPI bus launcher, or a system Python
# with pyatspi.
set -u
program=$1
codepage=$2
here=$(dirname "$0")

skip() { echo "SKIP: $*"; exit 77; }

python=/usr/bin/python3
[ -x "$python" ] || skip "no $python"
"$python" -c 'import pyatspi' 2>/dev/null || skip "no pyatspi for $python (python3-pyatspi)"
command -v dbus-run-session >/dev/null 2>&1 || skip "no dbus-run-session (dbus)"
command -v Xvfb >/dev/null 2>&1 || skip "no Xvfb (xvfb)"
command -v xdotool >/dev/null 2>&1 || skip "no xdotool"
launcher=
for candidate in /usr/libexec/at-spi-bus-launcher /usr/lib/at-spi2-core/at-spi-bus-launcher; do
  [ -x "$candidate" ] && launcher=$candidate && break
done
[ -n "$launcher" ] || skip "no at-spi-bus-launcher (at-spi2-core)"
[ -x "$program" ] || { echo "no program at $program"; exit 1; }

# A cache folder of our own: the program neither finds nor leaves recovery
# copies of unsaved edits in the user's.
cache=$(mktemp -d "${TMPDIR:-/tmp}/tsl-atspi-cache.XXXXXX")
trap 'rm -rf "$cache"' EXIT
export XDG_CACHE_HOME=$cache

# A session bus of our own; everything started inside ends with it.
dbus-run-session -- "$python" "$here/atspi_window_test.py" \
  --program "$program" --codepage "$codepage" --launcher "$launcher"
