#!/usr/bin/env bash
# Installs the Debian 12 packages Tessaline needs, if any is missing.
# Packages named on the command line are added; with --only first, only those.
set -euo pipefail
only=false
if [ "${1:-}" = "--only" ]; then only=true; shift; fi
packages=(build-essential cmake ninja-build pkg-config qt6-base-dev
  libgtest-dev libgmock-dev libbenchmark-dev fonts-noto-cjk fonts-dejavu-core qt6-translations-l10n xvfb xauth imagemagick x11-utils gawk
  dbus at-spi2-core python3-pyatspi xdotool acl)
if $only; then packages=(); fi
packages+=("$@")
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0
echo "Installing: ${missing[*]}"
sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
$sudo apt-get update -q
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -q "${missing[@]}"
