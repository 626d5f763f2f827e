#!/usr/bin/env bash
# Settings of the Wine prefix in $WINEPREFIX, imported once per version of
# this script (the marker holds its checksum, so a changed setting reaches
# an existing prefix):
# - font substitutes: the Chinese faces a Windows of code page 936 has (宋体,
#   黑体, 微软雅黑) are not in Wine, so Chinese would show as boxes; Noto Sans
#   Mono CJK SC (fonts-noto-cjk) stands in, the face the Linux build uses:
#   Latin 6 px and Chinese 12 px at 12 px, as in 宋体 (the proportional Noto
#   Sans CJK SC has narrow Latin letters);
# - Wine's own TrueType fonts (fonts-wine: Marlett draws the caption
#   buttons, Tahoma) are copied into the prefix's Fonts folder: Debian's
#   Wine 8 does not load them from its data folder, and the close button
#   would show the letter "r" instead of its cross;
# - one virtual desktop of 1024 x 768 that holds every window: on a bare X
#   display without a window manager, Wine waits up to 2 s for the X server
#   at each shown window; inside its own desktop it does not.
set -euo pipefail
: "${WINEPREFIX:?}"
marker="$WINEPREFIX/.tessaline-setup"
version=$(sha256sum "$0" | cut -d" " -f1)
[ -f "$marker" ] && [ "$(cat "$marker")" = "$version" ] && exit 0
reg=$(mktemp --suffix=.reg)
trap 'rm -f "$reg"' EXIT
face="Noto Sans Mono CJK SC"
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
fonts="$WINEPREFIX/drive_c/windows/Fonts"
mkdir -p "$fonts"
for file in /usr/share/wine/fonts/*.ttf; do
  [ -f "$file" ] && cp -f "$file" "$fonts/"
done
echo "$version" > "$marker"
