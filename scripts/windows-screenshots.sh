#!/usr/bin/env bash
# Screenshots of tessaline.exe under Wine on a virtual display, for looking
# at the Windows build: a GBK document opened through the open dialog, the
# balloon of the column box (four pictures over the second it shows), the
# context menu of the document. Run after
# scripts/build-windows.sh (which makes the program and the Wine prefix).
#   bash scripts/windows-screenshots.sh [folder]    (default build-windows/screenshots)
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
xvfb-run -a -s "-screen 0 1024x768x24" bash -c '
  set -euo pipefail
  out=$1 doc=$2 exe=$3
  wineserver --persistent=30
  trap "wineserver --kill >/dev/null 2>&1 || true" EXIT
  wine "$exe" >/dev/null 2>&1 &
  for i in $(seq 1 100); do xdotool search --name "Tessalinev8.0" >/dev/null 2>&1 && break; sleep 0.2; done
  sleep 2
  # The window stands centred on the 1024 x 768 desktop: its client area starts at (312, 168).
  x0=312 y0=168
  click() { xdotool mousemove $((x0 + $1)) $((y0 + $2)) click "${3:-1}"; }
  press() { xdotool mousemove $((x0 + $1)) $((y0 + $2)) mousedown "$3"; sleep 0.5; xdotool mouseup "$3"; }
  click 351 13                       # 打开文件
  sleep 2
  xdotool type --delay 30 "$(winepath -w "$doc")"
  xdotool key Return
  sleep 2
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
' bash "$out" "$doc" "$root/$build/tessaline.exe"
echo "Screenshots in $out: document.png balloon-1..4.png menu.png"
