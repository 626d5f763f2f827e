#!/usr/bin/env bash
# Screenshots of tessaline.exe under Wine on a virtual display, for looking
# at the Windows build. Run after scripts/build-windows.sh (which makes the
# program and the Wine prefix).
#   bash scripts/windows-screenshots.sh [folder]    (default build-windows/screenshots)
#
# One run of the program, driven as a user drives it (clicks and typing):
#   first-open.png       a document of 123,457 lines and a line of 12 million characters
#   document.png         then a short GBK document: the status row after two opens
#   balloon-1..4.png     the balloon of the column box (four pictures over the second it shows)
#   menu.png             the context menu of the document
#   mode-list.png        the mode list opened by a click on its arrow
#   labels-20s.png       the signature labels after twenty seconds of colour changes
#   control-characters.png  a document with control characters and stray bytes
# and a second run at 144 dots per inch (the prefix's LogPixels, put back
# afterwards) that opens the short document from the command line:
#   dpi144.png
# The balloon keeps the window thread asleep while it shows (1 s), so the
# context menu cannot open beside it: they are two pictures.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
build=${TESSALINE_WINDOWS_BUILD:-build-windows}
out=${1:-$build/screenshots}
mkdir -p "$out"
export LOCPATH="$root/$build/locale" WINEPREFIX="$root/$build/wineprefix"
export WINEARCH=win64 WINEDEBUG=-all LC_ALL=zh_CN.UTF-8 WINEDLLOVERRIDES="mscoree,mshtml="
doc="$root/$out/upd.sql"
printf '%s\r\n' "-- 更新客户资料" "update 客户 set 姓名='张三', 城市='北京' where 编号=1;" \
  "update 客户 set 姓名='李四', 城市='上海' where 编号=2;" "select * from 订单 where 金额 > 100;" |
  iconv -f UTF-8 -t GBK > "$doc"
big="$root/$out/big.sql"
awk 'BEGIN { for (i = 0; i < 123456; i++) printf "insert into t values(%d);\r\n", i;
             s = "w"; while (length(s) < 12345678) s = s s; printf "%s\r\n", substr(s, 1, 12345678) }' > "$big"
ctrl="$root/$out/control-characters.txt"
# ESC, SOH, DEL and a tab inside lines; bytes that are no GBK character: FF,
# a lead byte before a blank, a lead byte at a line's end; then GBK text.
{
  printf 'esc\033 soh\001 del\177 tab\there\r\n'
  printf 'stray \377 and \241 blank, lead at the end \326\r\n'
  printf '%s\r\n' "中文 GBK 文本" | iconv -f UTF-8 -t GBK
} > "$ctrl"
xvfb-run -a -s "-screen 0 1024x768x24" bash -c '
  set -euo pipefail
  out=$1 doc=$2 exe=$3 big=$4 ctrl=$5
  wineserver --persistent=30
  trap "wineserver --kill >/dev/null 2>&1 || true" EXIT
  wine "$exe" >/dev/null 2>&1 &
  for i in $(seq 1 100); do xdotool search --name "Tessalinev8.0" >/dev/null 2>&1 && break; sleep 0.2; done
  sleep 2
  # The window stands centred on the 1024 x 768 desktop: its client area starts at (312, 168).
  x0=312 y0=168
  click() { xdotool mousemove $((x0 + $1)) $((y0 + $2)) click "${3:-1}"; }
  press() { xdotool mousemove $((x0 + $1)) $((y0 + $2)) mousedown "$3"; sleep 0.5; xdotool mouseup "$3"; }
  open() {
    click 351 13                     # 打开文件
    sleep 2
    xdotool type --delay 30 "$(winepath -w "$1")"
    xdotool key Return
    sleep "${2:-2}"
  }
  open "$big" 4
  import -window root "$out/first-open.png"
  open "$doc"
  import -window root "$out/document.png"
  click 90 130                       # the arrow of the column box: the balloon
  # It shows for 1 s: a few pictures over that second, one of them catches it whole.
  for k in 1 2 3 4; do sleep 0.2; import -window root "$out/balloon-$k.png"; done
  sleep 2
  xdotool key Escape                 # the column list, open after the balloon
  sleep 0.5
  press 150 280 3                    # the document: the context menu
  sleep 1.5
  import -window root "$out/menu.png"
  xdotool key Escape
  sleep 0.5
  click 200 127                      # the arrow of the mode box
  sleep 1
  import -window root "$out/mode-list.png"
  xdotool key Escape
  sleep 20                           # twenty colour changes of the signature labels
  import -window root "$out/labels-20s.png"
  open "$ctrl"
  import -window root "$out/control-characters.png"
' bash "$out" "$doc" "$root/$build/tessaline.exe" "$big" "$ctrl"

# 144 dots per inch: the layout scaled by 1.5, the short document opened from the command line.
wine reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d 144 /f >/dev/null 2>&1
wineserver --wait
xvfb-run -a -s "-screen 0 1024x768x24" bash -c '
  set -euo pipefail
  out=$1 doc=$2 exe=$3
  wineserver --persistent=30
  trap "wineserver --kill >/dev/null 2>&1 || true" EXIT
  wine "$exe" "$(winepath -w "$doc")" >/dev/null 2>&1 &
  sleep 6
  import -window root "$out/dpi144.png"
' bash "$out" "$doc" "$root/$build/tessaline.exe" || true
wine reg delete 'HKCU\Control Panel\Desktop' /v LogPixels /f >/dev/null 2>&1 || true
wineserver --wait
rm -f "$big"
echo "Screenshots in $out: first-open.png document.png balloon-1..4.png menu.png mode-list.png labels-20s.png" \
  "control-characters.png dpi144.png"
