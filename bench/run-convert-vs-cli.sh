#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Convert in the window against the command-line converter, side by side on the same
# 1,000,000-record log.  Each run times the converter from start to exit, then the
# window's Convert button (offscreen; the log opened writable as Open does it, which is
# not timed), one after the other so that both meet the same machine load.  Prints wall
# and CPU (user + system) seconds, the best of RUNS for each, and the ratios; the goal is
# a ratio of at most 1.3.  On a busy machine the CPU ratio is the steadier figure.
#
#   bench/run-convert-vs-cli.sh [BUILD] [RUNS] [RECORDS]
set -euo pipefail
cd "$(dirname "$0")/.."
build="$(cd "${1:-build}" && pwd)"
runs="${2:-5}"
records="${3:-1000000}"

if [ ! -x /usr/bin/time ]; then
  echo "run-convert-vs-cli: /usr/bin/time is missing (Debian package time; make deps installs it)" >&2
  exit 1
fi
cmake --build "$build" --target quillon-genlog quillon2adif-cli gui_bench >/dev/null

# A table of this benchmark's own: the window rewrites its header when it closes it.
work="$build/bench-convert"
mkdir -p "$work"
table="$work/LOG.DBF"
if [ ! -f "$table" ] || [ "$(cat "$work/LOG.records" 2>/dev/null)" != "$records" ]; then
  "$build/tools/quillon-genlog" --records "$records" --level 0 --deleted-every 50 --memo-every 100 \
    --seed 1 "$table"
  echo "$records" > "$work/LOG.records"
fi
cat "$work"/LOG.* > /dev/null  # both start from a warm page cache

cli_cmd=("$build/cli/quillon2adif-cli" -o "$work/cli.adi" "$table")
gui_cmd=("$build/tests/app/gui_bench" --convert "$table" 1)
echo "log: $table ($records records, $(stat -c %s "$table") bytes)"
echo "converter: ${cli_cmd[*]}"
echo "window:    QT_QPA_PLATFORM=offscreen ${gui_cmd[*]}"

stats="$(mktemp)"
trap 'rm -f "$stats"' EXIT
best() {  # current best, candidate: the smaller
  if [ -z "$1" ] || awk "BEGIN { exit !($2 < $1) }"; then echo "$2"; else echo "$1"; fi
}
cli_wall="" cli_cpu="" gui_wall="" gui_cpu=""
# Dirty pages are written out before each command (sync, not timed), so that the write-back
# of one run's output does not land in the next run's time.
for run in $(seq "$runs"); do
  sync
  /usr/bin/time -f '%e %U %S' -o "$stats" "${cli_cmd[@]}" > /dev/null 2>&1
  read -r c_wall c_user c_sys < <(tail -n 1 "$stats")
  c_cpu="$(awk -v u="$c_user" -v s="$c_sys" 'BEGIN { printf "%.3f", u + s }')"
  sync
  read -r _ g_wall _ _ g_cpu _ < <(QT_QPA_PLATFORM=offscreen "${gui_cmd[@]}" 2>/dev/null | grep '^convert ')
  printf 'run %d: converter %6.3f s wall %6.3f s cpu   window Convert %6.3f s wall %6.3f s cpu\n' \
    "$run" "$c_wall" "$c_cpu" "$g_wall" "$g_cpu"
  cli_wall="$(best "$cli_wall" "$c_wall")"
  cli_cpu="$(best "$cli_cpu" "$c_cpu")"
  gui_wall="$(best "$gui_wall" "$g_wall")"
  gui_cpu="$(best "$gui_cpu" "$g_cpu")"
done
cmp -s "$work/cli.adi" "$work/LOG.adi" && same="the same bytes" || same="DIFFERENT bytes"
echo "output: converter $(stat -c %s "$work/cli.adi") bytes, window $(stat -c %s "$work/LOG.adi") bytes ($same)"
awk -v cw="$cli_wall" -v cc="$cli_cpu" -v gw="$gui_wall" -v gc="$gui_cpu" 'BEGIN {
  printf "best of runs: converter %.3f s wall %.3f s cpu, window Convert %.3f s wall %.3f s cpu\n", cw, cc, gw, gc
  printf "ratio window/converter: wall %.2fx, cpu %.2fx (goal: at most 1.3x)\n", (cw > 0 ? gw / cw : 0), (cc > 0 ? gc / cc : 0) }'
