#!/usr/bin/env bash
# Settings of the Wine prefix in $WINEPREFIX, imported once per prefix:
# - font substitutes: the Chinese faces a Windows of code page 936 has (宋体,
#   黑体, 微软雅黑) are not in Wine, so Chinese would show as boxes; Noto Sans
#   CJK SC (fonts-noto-cjk) stands in;
# - one virtual desktop of 1024 x 768 that holds every window: on a bare X
#   display without a window manager, Wine waits up to 2 s for the X server
#   at each shown window; inside its own desktop it does not.
set -euo pipefail
: "${WINEPREFIX:?}"
marker="$WINEPREFIX/.tessaline-setup"
[ -f "$marker" ] && exit 0
reg=$(mktemp --suffix=.reg)
trap 'rm -f "$reg"' EXIT
face="Noto Sans CJK SC"
{
  printf 'REGEDIT4\r\n\r\n'
  printf '[HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows NT\\CurrentVersion\\FontSubstitutes]\r\n'
  for name in "SimSun" "NSimSun" "SimHei" "宋体" "新宋体" "黑体" \
              "Microsoft YaHei" "微软雅黑"; do
    printf '"%s"="%s"\r\n' "$name" "$face"
  done
  printf '\r\n[HKEY_CURRENT_USER\\Software\\Wine\\Explorer]\r\n"Desktop"="Default"\r\n'
  printf '\r\n[HKEY_CURRENT_USER\\Software\\Wine\\Explorer\\Desktops]\r\n"Default"="1024x768"\r\n'
} | iconv -f UTF-8 -t GBK > "$reg"
wine regedit /S "$(winepath -w "$reg")"
wineserver --wait
touch "$marker"
