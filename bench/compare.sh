#!/usr/bin/env bash
# The large-documents benchmark: our window against awk, sed and tr on the
# same files, in one run, and one table against the performance budget.
#
#   bash bench/compare.sh
#
# Installs what is missing (scripts/install-deps.sh), builds Release in
# build-bench/, makes the documents once in a temporary folder:
#   numbers.txt  1,000,000 lines of 18-digit numbers (LF, ~19 MB)
#   users.sql    1,000,000 lines of GBK SQL (CR LF, ~65 MB)
#   line.txt     the single ~18 MB line that joining numbers.txt gives
#   dump.sql     a ~64 MB GBK dump of 32 lines of 2 MB (extended INSERTs)
# and runs the window benchmarks on them (offscreen, the real window shown,
# every paint the work causes counted in). Each program's own output is kept
# in build-bench/compare-logs/.
#
# Medians of 3 runs. Memory at rest is the resident memory of the process
# that opened the document, after the runs with the document loaded, less what
# it held before the open; the peak is getrusage's ru_maxrss less what it held
# before. Every whole-document command runs once more in a process of its own
# on the 64 MB SQL, for its peak memory and the memory at rest after it.
# Then two SQL files of gigabytes (31 and 70 copies of users.sql: 2 GB and
# 4.5 GB) are opened, counted, upper-cased and saved, each in one process;
# where MemAvailable is below 2.5 times such a file and a gigabyte, its rows
# are skipped with a note (TESSALINE_COMPARE_LARGE=0 skips them always).
# Set CMAKE_BUILD_PARALLEL_LEVEL to limit the build's parallel jobs.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

bash scripts/install-deps.sh

build=$root/build-bench
logs=$build/compare-logs
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTESSALINE_BUILD_TESTS=OFF >/dev/null
cmake --build "$build" --target bench_window bench_column_insert bench_menu_commands bench_window_stall
mkdir -p "$logs"
rm -f "$logs"/*.log

export QT_QPA_PLATFORM=offscreen
export LC_ALL=C
docs=$(mktemp -d "${TMPDIR:-/tmp}/tessaline-compare-XXXXXX")
trap 'rm -rf "$docs"' EXIT

echo "== making the documents in $docs" >&2
awk 'BEGIN { srand(20240601)
  for (i = 0; i < 1000000; i++) printf "%d%08d%09d\n", 1 + int(rand() * 9), int(rand() * 1e8), int(rand() * 1e9) }' \
  >"$docs/numbers.txt"
# insert into t_user(id,name,city) values(0000000,'张三','北京'); in GBK
awk 'BEGIN { for (i = 0; i < 1000000; i++)
  printf "insert into t_user(id,name,city) values(%07d,\047\325\305\310\375\047,\047\261\261\276\251\047);\r\n", i }' \
  >"$docs/users.sql"
awk '{ printf "%s", $0 }' "$docs/numbers.txt" >"$docs/line.txt"
# insert into t_user(id,name,city) values(0000000,'张三','北京'),(...),...; 32 lines of 2 MB, in GBK
awk 'BEGIN { id = 0
  for (l = 0; l < 32; l++) {
    printf "insert into t_user(id,name,city) values"
    for (n = 40; n < 2097152 - 40; n += 24) printf "(%07d,\047\325\305\310\375\047,\047\261\261\276\251\047),", id++
    printf "(%07d,\047\325\305\310\375\047,\047\261\261\276\251\047);\r\n", id++
  } }' >"$docs/dump.sql"

rows=$docs/rows.txt
: >"$rows"
# run NAME COMMAND...: runs one program, keeps its output, collects its rows.
run() {
  local name=$1
  shift
  echo "== $name" >&2
  local start=$SECONDS
  if ! "$@" >"$logs/$name.log" 2>&1; then
    cat "$logs/$name.log" >&2
    echo "$name failed" >&2
    exit 1
  fi
  grep -E '^(ROW|MEM)\|' "$logs/$name.log" >>"$rows" || true
  echo "   $((SECONDS - start)) s" >&2
}

bench=$build/bench
sql="64 MB SQL"
line="the 18 MB line"
dump="64 MB dump, 32 lines of 2 MB"
run window-sql "$bench/bench_window" --file="$docs/users.sql" --name="$sql" --rows
run column-insert "$bench/bench_column_insert" --input="$docs/numbers.txt" --rows
run menu-commands "$bench/bench_menu_commands" --input="$docs/numbers.txt" --rows
run window-line "$bench/bench_window" --huge-line --file="$docs/line.txt" --name="$line" --rows
run window-dump "$bench/bench_window" --long-lines --file="$docs/dump.sql" --name="$dump" --rows
# The memory: one process per document, opening it once.
run memory-sql "$bench/bench_window" --memory-only --file="$docs/users.sql" --name="$sql" --rows
run memory-numbers "$bench/bench_window" --memory-only --file="$docs/numbers.txt" --name="20 MB numbers" --rows
run memory-line "$bench/bench_window" --memory-only --file="$docs/line.txt" --name="$line" --rows
run memory-dump "$bench/bench_window" --memory-only --file="$docs/dump.sql" --name="$dump" --rows
# Every whole-document command on its own, for its memory.
for command in $("$bench/bench_window" --list-commands); do
  run "command-$command" "$bench/bench_window" --command="$command" --file="$docs/users.sql" --name="$sql" --rows
done
# Documents of gigabytes, where the memory holds them.
notes=$docs/notes.txt
: >"$notes"
if [ "${TESSALINE_COMPARE_LARGE:-1}" != 0 ]; then
  for large in "2 GB:31" "4.5 GB:70"; do
    name="${large%%:*} SQL"
    copies=${large##*:}
    bytes=$((copies * $(wc -c <"$docs/users.sql")))
    available=$(($(awk '/^MemAvailable:/ { print $2 }' /proc/meminfo) * 1024))
    needed=$((bytes * 5 / 2 + (1 << 30)))
    if [ "$available" -lt "$needed" ]; then
      echo "$name: skipped, MemAvailable $((available >> 20)) MiB is below the $((needed >> 20)) MiB it needs" >>"$notes"
      continue
    fi
    for _ in $(seq "$copies"); do cat "$docs/users.sql"; done >"$docs/large.sql"
    run "large-${large%%:*}" "$bench/bench_window" --large --file="$docs/large.sql" --save-to="$docs/large-saved.sql" \
      --name="$name" --rows
    # What it saved: the document upper-cased, byte for byte as tr makes it
    # (the GBK pairs of users.sql hold no ASCII letter).
    if tr 'a-z' 'A-Z' <"$docs/large.sql" | cmp -s - "$docs/large-saved.sql"; then
      echo "$name: the saved upper-cased document is byte for byte tr's" >>"$notes"
    else
      echo "$name: the saved upper-cased document DIFFERS from tr's" >>"$notes"
    fi
    rm -f "$docs/large.sql" "$docs/large-saved.sql"
  done
else
  echo "documents of gigabytes: skipped (TESSALINE_COMPARE_LARGE=0)" >>"$notes"
fi
# The window's thread while a large document is open, idle and during each
# long command: the longest gap between the ticks of a 10 ms timer on its
# event loop (bench_window_stall makes its own document). 500 MB always; 4.5 GB
# where the machine has the memory for the heaviest command (about ten times
# the document) and the load takes it, else a note says why not.
run stall-500 "$bench/bench_window_stall" --size-mb=500 --name="500 MB SQL" --rows
available_kb=$(awk '/^MemAvailable:/ { print $2 }' /proc/meminfo)
need_kb=$((4500 * 1000 * 10))
if [ "$available_kb" -lt "$need_kb" ]; then
  echo "NOTE|4.5 GB SQL: not run, MemAvailable is $((available_kb / 1024)) MiB and the heaviest command needs about $((need_kb / 1024)) MiB" >>"$rows"
else
  echo "== stall-4500" >&2
  status=0
  "$bench/bench_window_stall" --size-mb=4500 --name="4.5 GB SQL" --rows >"$logs/stall-4500.log" 2>&1 || status=$?
  grep -E '^(ROW|MEM|NOTE)\|' "$logs/stall-4500.log" >>"$rows" || true
  if [ "$status" -ne 0 ] && [ "$status" -ne 2 ]; then
    cat "$logs/stall-4500.log" >&2
    echo "stall-4500 failed" >&2
    exit 1
  fi
fi

echo
echo "Tessaline large documents, $(date -u '+%Y-%m-%d %H:%M UTC'), nproc $(nproc)," \
  "$(awk --version 2>/dev/null | head -1 | cut -d, -f1), $(sed --version | head -1), $(tr --version | head -1)"
echo "documents: numbers.txt $(wc -c <"$docs/numbers.txt") bytes, users.sql $(wc -c <"$docs/users.sql") bytes," \
  "line.txt $(wc -c <"$docs/line.txt") bytes, dump.sql $(wc -c <"$docs/dump.sql") bytes; load average at the end: $(cut -d' ' -f1-3 /proc/loadavg)"
echo
awk -F'|' '
function line(work, ours, tool, ratio, budget, met) {
  printf "| %-62s | %11s | %-14s | %7s | %-10s | %-4s |\n", work, ours, tool, ratio, budget, met
}
BEGIN {
  line("work", "ours (ms)", "awk/sed (ms)", "ratio", "budget", "met?")
  printf "|%s|%s|%s|%s|%s|%s|\n", "----------------------------------------------------------------",
    "-------------:", "----------------", "--------:", "------------", "------"
}
$1 == "ROW" {
  work = $2; ours = $3; tool = $4; toolMs = $5; budget = $6
  toolText = "-"; ratio = "-"; budgetText = "n/a"; met = "n/a"
  if (tool != "-") {
    toolText = sprintf("%s %.1f", tool, toolMs)
    ratio = sprintf("%.2f", ours / toolMs)
  }
  if (budget == "tool") {
    budgetText = "<= " tool
    met = (ours <= toolMs) ? "yes" : "NO"
  } else if (budget != "n/a") {
    budgetText = "<= " budget " ms"
    ratio = sprintf("%.2f", ours / budget)
    met = (ours + 0 <= budget + 0) ? "yes" : "NO"
  }
  line(work, sprintf("%.1f", ours), toolText, ratio, budgetText, met)
  next
}
$1 == "MEM" { mem[++n] = $0 }
END {
  for (i = 1; i <= n; i++) {
    split(mem[i], f, "|")
    multiple = f[3] / f[4]
    line(f[2] " (above the baseline)", sprintf("%.0f MB", f[3] / 1e6), "-", sprintf("%.2fx", multiple),
         "<= " f[5] "x file", multiple <= f[5] + 0 ? "yes" : "NO")
  }
}' "$rows"
grep '^NOTE|' "$rows" | cut -d'|' -f2- | sed 's/^/note: /' || true
echo
echo "ratio: ours / the tool's time, or ours / the budget where the budget is a time;" \
  "memory: the multiple of the file's size. Logs: build-bench/compare-logs/"
if [ -s "$notes" ]; then
  echo
  cat "$notes"
fi

# The command line, on the same SQL, beside the same tools.
echo
bash "$root/bench/compare_batch.sh" "$docs/users.sql" 2>"$logs/batch.log"
