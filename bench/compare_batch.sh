#!/usr/bin/env bash
# tessaline-batch against awk, sed and tr on the same transform, in one run:
#   1. every command as a filter (standard input to standard output) on the
#      65 MB GBK SQL, beside the awk/sed/tr command that does the same, medians
#      of 3 runs; budget: at most 0.5x the tool's time;
#   2. the peak memory (max RSS, /usr/bin/time -v) of the streaming commands
#      on 4.5 GB of standard input made in a pipe (never on disk); budget 64 MB;
#   3. -j on a folder of 64 files of 16 MB: the time of -j 1 against -j
#      $(nproc), on disk and on tmpfs (where a file's flush costs nothing);
#      budget: a speed-up of at least 0.7x the cores.
#
#   bash bench/compare_batch.sh [users.sql]     (bench/compare.sh passes its document)
#   TESSALINE_BATCH_STREAM_GB=1 bash bench/compare_batch.sh   (a smaller stream)
#   TESSALINE_BATCH_PARTS=filters,jobs bash bench/compare_batch.sh   (only those of
#     filters, memory, jobs; all three by default)
#
# Builds Release in build-bench/ (the build of bench/compare.sh).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
export LC_ALL=C

if [ ! -x /usr/bin/time ]; then bash scripts/install-deps.sh --only time; fi
build=$root/build-bench
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTESSALINE_BUILD_TESTS=OFF >/dev/null
cmake --build "$build" --target tessaline-batch >/dev/null
B=$build/tessaline-batch

work=$(mktemp -d "${TMPDIR:-/tmp}/tessaline-batch-XXXXXX")
shm=""
trap 'rm -rf "$work" ${shm:+"$shm"}' EXIT
sql=${1:-}
if [ -z "$sql" ]; then
  sql=$work/users.sql
  # insert into t_user(id,name,city) values(0000000,'张三','北京'); in GBK, CR LF
  awk 'BEGIN { for (i = 0; i < 1000000; i++)
    printf "insert into t_user(id,name,city) values(%07d,\047\325\305\310\375\047,\047\261\261\276\251\047);\r\n", i }' >"$sql"
fi
# The identity numbers: one 18-digit number a line, every tenth with a wrong check character.
ids=$work/ids.txt
awk 'BEGIN { srand(7); split("7 9 10 5 8 4 2 1 6 3 7 9 10 5 8 4 2", w, " "); split("1 0 X 9 8 7 6 5 4 3 2", c, " ")
  for (i = 0; i < 1000000; i++) {
    s = sprintf("%06d%04d%02d%02d%03d", 110000 + int(rand() * 9999), 1950 + int(rand() * 60), 1 + int(rand() * 12), 1 + int(rand() * 28), int(rand() * 999))
    sum = 0; for (k = 1; k <= 17; k++) sum += substr(s, k, 1) * w[k]
    printf "%s%s\r\n", s, (i % 10 == 0) ? "0" : c[sum % 11 + 1]
  } }' | awk '{ sub(/0\r$/, "5\r") } 1' >"$ids"

gbk() { printf '%s' "$1" | iconv -f UTF-8 -t GBK; }
today=$(date +%Y%m%d)
idcheck_awk='BEGIN { split("7 9 10 5 8 4 2 1 6 3 7 9 10 5 8 4 2", w, " "); RS = "\r\n"; ORS = "\r\n" }
$0 == "" { print; next }
{ s = $0; n = length(s); v = ""
  if (n != 15 && n != 18) v = vlen
  else { m = (n == 15) ? 15 : 17
    for (i = 1; i <= m; i++) { c = substr(s, i, 1); if (c < "0" || c > "9") { v = vpos1 i vpos2; break } }
    if (v == "" && n == 18) { c = substr(s, 18, 1); if ((c < "0" || c > "9") && c != "X" && c != "x") v = vend }
    if (v == "") {
      if (n == 15) { y = 1900 + substr(s, 7, 2); mo = substr(s, 9, 2) + 0; d = substr(s, 11, 2) + 0 }
      else { y = substr(s, 7, 4) + 0; mo = substr(s, 11, 2) + 0; d = substr(s, 13, 2) + 0 }
      if (mo == 2) dim = ((y % 4 == 0 && y % 100 != 0) || y % 400 == 0) ? 29 : 28
      else dim = (mo == 4 || mo == 6 || mo == 9 || mo == 11) ? 30 : 31
      b = y * 10000 + mo * 100 + d
      if (y < 1 || mo < 1 || mo > 12 || d < 1 || d > dim) v = vdate
      else if (b < today - 1500000) v = vage
      else if (b > today) v = vneg
      else if (n == 18) { sum = 0; for (i = 1; i <= 17; i++) sum += substr(s, i, 1) * w[i]
        c = substr(s, 18, 1); sum += (c == "X" || c == "x") ? 10 : c + 0; if (sum % 11 != 1) v = vcheck } } }
  print s v }'
idcheck_tool() {
  awk -v today="$today" -v vlen="$(gbk '【请输入新代18位身份证号码！】')" -v vpos1="$(gbk '【第')" \
    -v vpos2="$(gbk '位字符验证不通过，请输入正确的身份证号码！】')" -v vend="$(gbk '【末尾字符验证不通过，请输入正确的身份证号码！】')" \
    -v vdate="$(gbk '【出生日期验证不通过，日期无效，请输入正确的身份证号码！】')" \
    -v vage="$(gbk '【出生日期验证不通过，年龄超限，请输入正确的身份证号码！】')" \
    -v vneg="$(gbk '【出生日期验证不通过，年龄为负，请输入正确的身份证号码！】')" \
    -v vcheck="$(gbk '【末尾验证码验证不通过，请输入正确的身份证号码！】')" "$idcheck_awk"
}
trim='{ sub(/^[\001- ]+/, ""); sub(/[\001- ]+\r?$/, "") }'

# ms COMMAND...: the median of 3 wall-clock times, in milliseconds.
ms() {
  local runs=()
  for _ in 1 2 3; do
    local start end
    start=$(date +%s%N)
    "$@" >/dev/null 2>&1 || true
    end=$(date +%s%N)
    runs+=($(((end - start) / 1000)))
  done
  printf '%s\n' "${runs[@]}" | sort -n | sed -n 2p | awk '{ printf "%.1f", $1 / 1000 }'
}
ours() { local input=$1; shift; "$B" "$@" <"$input"; }
tool() { local input=$1; shift; bash -c "$1" <"$input"; }

parts=",${TESSALINE_BATCH_PARTS:-filters,memory,jobs},"
part() { [[ $parts == *",$1,"* ]]; }

rows=$work/rows.txt
: >"$rows"
# row WORK INPUT "OUR ARGS" TOOLNAME "TOOL COMMAND"
row() {
  local work=$1 input=$2 args=$3 name=$4 command=$5
  # shellcheck disable=SC2086
  local o t
  o=$(ms ours "$input" $args)
  t=$(ms tool "$input" "$command")
  echo "$work|$o|$name|$t" >>"$rows"
  echo "   $work: $o ms, $name $t ms" >&2
}
export -f idcheck_tool gbk
export idcheck_awk today

if part filters; then
echo "== filters on $(wc -c <"$sql") bytes of GBK SQL (1,000,000 lines), nproc $(nproc)" >&2
row "apply upper (转换大写)" "$sql" "apply upper" awk "awk '{ print toupper(\$0) }'"
row "apply lower (转换小写)" "$sql" "apply lower" awk "awk '{ print tolower(\$0) }'"
row "apply digits (去数字)" "$sql" "apply digits" tr "tr -d '0-9'"
row "apply letters (去字母)" "$sql" "apply letters" tr "tr -d 'a-zA-Z'"
row "apply spaces (去空格)" "$sql" "apply spaces" sed "sed 's/ //g'"
row "apply blank-lines (去空行)" "$sql" "apply blank-lines" awk "awk NF"
row "apply capitalize (首字母大写)" "$sql" "apply capitalize" sed "sed -E 's/.*/\\L&/; s/(^| )([a-z])/\\1\\u\\2/g'"
row "apply line-numbers (插入行号)" "$sql" "apply line-numbers" awk "awk '{ print NR-1 \" \" \$0 }'"
row "apply join (合并行)" "$sql" "apply join" awk "awk '{ printf \"%s\", \$0 }'"
row "replace 1 -> X" "$sql" "replace --find 1 --replace X" sed "sed 's/1/X/g'"
row "insert --mode front" "$sql" "insert --mode front --content '" awk "awk '$trim { print \"\\047\" \$0 }'"
row "insert --mode both" "$sql" "insert --mode both --content '" awk "awk '$trim { print \"\\047\" \$0 \"\\047\" }'"
row "insert --columns 1,8" "$sql" "insert --columns 1,8 --content |" awk \
  "awk '$trim { print \"|\" substr(\$0, 1, 7) \"|\" substr(\$0, 8) }'"
row "insert --mode padfront (reads the stream whole)" "$sql" "insert --mode padfront --content 0" awk \
  "awk '$trim { l[NR] = \$0; if (length(\$0) > m) m = length(\$0) } END { for (i = 1; i <= NR; i++) { p = \"\"; for (k = length(l[i]); k < m; k++) p = p \"0\"; print p l[i] } }'"
row "check-ids (身份证号码效验), 1M numbers" "$ids" "check-ids" awk "idcheck_tool"
row "html (另存为 .htm)" "$sql" "html" sed "sed 's/&/\\&amp;/g; s/</\\&lt;/g; s/>/\\&gt;/g; s/\\r\$/<br>\\r/'"
fi

# ---- memory on a stream of 4.5 GB -------------------------------------------------------------
gb=${TESSALINE_BATCH_STREAM_GB:-4.5}
bytes=$(awk -v g="$gb" 'BEGIN { printf "%.0f", g * 1e9 }')
LINE=$(head -1 "$sql")
export LINE
mem=$work/mem.txt
: >"$mem"
if part memory; then
echo "== peak memory on a $gb GB stream" >&2
for args in "apply upper" "apply digits" "replace --find 1 --replace X" "apply line-numbers" "check-ids" "apply join" \
  "insert --columns 1,8 --content X"; do
  # shellcheck disable=SC2086
  /usr/bin/time -v -o "$work/time.txt" bash -c "yes \"\$LINE\" | head -c $bytes | '$B' $args - >/dev/null 2>&1" || true
  # The pipeline's largest process is ours (yes and head stay under 2 MB).
  kb=$(awk -F': ' '/Maximum resident set size/ { print $2 }' "$work/time.txt")
  secs=$(awk -F': ' '/Elapsed \(wall clock\)/ { print $2 }' "$work/time.txt")
  echo "$args|$kb|$secs" >>"$mem"
  echo "   $args: $kb KB, $secs" >&2
done
# A single line of the whole size, through a command that takes it in pieces.
/usr/bin/time -v -o "$work/time.txt" bash -c "yes 'abc de 12' | tr -d '\n' | head -c $bytes | '$B' apply upper - >/dev/null 2>&1" || true
kb=$(awk -F': ' '/Maximum resident set size/ { print $2 }' "$work/time.txt")
secs=$(awk -F': ' '/Elapsed \(wall clock\)/ { print $2 }' "$work/time.txt")
echo "apply upper, one line of $gb GB|$kb|$secs" >>"$mem"
fi

# ---- -j on 64 files of 16 MB ---------------------------------------------------------------------
speed=$work/speed.txt
: >"$speed"
head -c 16000000 "$sql" >"$work/one.sql"
jrun() {  # DIR: the time of -j 1 and -j nproc, each on files the other run left changed
  local dir=$1
  mkdir -p "$dir"
  for i in $(seq 1 64); do cp "$work/one.sql" "$dir/f$i.sql"; done
  "$B" apply lower -j "$(nproc)" "$dir"/*.sql >/dev/null 2>&1 || true
  local s e one all
  s=$(date +%s%N); "$B" apply upper -j 1 "$dir"/*.sql; e=$(date +%s%N); one=$(((e - s) / 1000000))
  "$B" apply lower -j "$(nproc)" "$dir"/*.sql >/dev/null 2>&1 || true
  s=$(date +%s%N); "$B" apply upper -j "$(nproc)" "$dir"/*.sql; e=$(date +%s%N); all=$(((e - s) / 1000000))
  echo "$one|$all"
  rm -rf "$dir"
}
if part jobs; then
echo "== -j on 64 files of 16 MB" >&2
echo "disk ($work)|$(jrun "$work/files")|$(cut -d' ' -f1-3 /proc/loadavg)" >>"$speed"
if [ -d /dev/shm ] && [ -w /dev/shm ]; then
  shm=$(mktemp -d /dev/shm/tessaline-batch-XXXXXX)
  echo "tmpfs (/dev/shm)|$(jrun "$shm/files")|$(cut -d' ' -f1-3 /proc/loadavg)" >>"$speed"
fi
fi

echo
echo "tessaline-batch, $(date -u '+%Y-%m-%d %H:%M UTC'), nproc $(nproc), load average $(cut -d' ' -f1-3 /proc/loadavg)"
awk -F'|' '
function line(a, b, c, d, e, f) { printf "| %-50s | %10s | %-14s | %7s | %-10s | %-4s |\n", a, b, c, d, e, f }
BEGIN { line("filter (65 MB SQL, 1M lines)", "ours (ms)", "tool (ms)", "ratio", "budget", "met?")
        print "|----------------------------------------------------|-----------:|----------------|--------:|------------|------|" }
{ ratio = $2 / $4; line($1, $2, $3 " " $4, sprintf("%.2f", ratio), "<= 0.5x", ratio <= 0.5 ? "yes" : "NO") }' "$rows"
echo
awk -F'|' '
BEGIN { printf "| %-50s | %12s | %10s | %-8s | %-4s |\n", "stream of '"$gb"' GB", "max RSS (MB)", "time", "budget", "met?"
        print "|----------------------------------------------------|-------------:|-----------:|----------|------|" }
{ mb = $2 / 1024; printf "| %-50s | %12.1f | %10s | %-8s | %-4s |\n", $1, mb, $3, "<= 64 MB", mb <= 64 ? "yes" : "NO" }' "$mem"
echo
awk -F'|' -v cores="$(nproc)" '
BEGIN { printf "| %-22s | %9s | %9s | %8s | %-12s | %-4s | %-16s |\n", "64 files of 16 MB", "-j 1 (ms)", "-j " cores " (ms)", "speed-up", "budget", "met?", "load average"
        print "|------------------------|----------:|----------:|---------:|--------------|------|------------------|" }
{ s = $2 / $3; printf "| %-22s | %9d | %9d | %8.2f | %-12s | %-4s | %-16s |\n", $1, $2, $3, s, ">= " 0.7 * cores, s >= 0.7 * cores ? "yes" : "NO", $4 }' "$speed"
