#!/usr/bin/env bash
# Font substitutes for the Wine prefix in $WINEPREFIX: the Chinese faces a
# Windows of code page 936 has (宋体, 黑体, 微软雅黑) are not in Wine, so
# Chinese would show as boxes; Noto Sans CJK SC (fonts-noto-cjk) stands in.
# Imported once per prefix.
set -euo pipefail
: "${WINEPREFIX:?}"
marker="$WINEPREFIX/.tessaline-fonts"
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
} | iconv -f UTF-8 -t GBK > "$reg"
wine regedit /S "$(winepath -w "$reg")"
wineserver --wait
touch "$marker"
