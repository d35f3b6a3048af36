#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The converter against the floor (a minimal C program that streams the table and writes
# ADIF-sized output, synced to the disk: floor -S), side by side on the same generated log: wall and CPU time (user +
# system, the steadier figure on a busy machine), peak memory, ratios.
#
#   bench/run-export-vs-floor.sh [BUILD_DIR] [RECORDS] [RUNS]
#
# Needs the build's quillon-genlog and quillon2adif-cli, cc, and /usr/bin/time (Debian's
# "time" package).  The floor's source is shared/bench/floor.c beside the work tree
# (FLOOR_C overrides it).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$(cd "${1:-$root/build}" && pwd)"
records="${2:-1000000}"
runs="${3:-21}"
floor_c="${FLOOR_C:-$root/../shared/bench/floor.c}"
work="$build/bench-export"
mkdir -p "$work"

cc -O2 -o "$work/floor" "$floor_c"
if [ ! -f "$work/LOG.DBF" ] || [ "$(cat "$work/LOG.records" 2>/dev/null)" != "$records" ]; then
  "$build/tools/quillon-genlog" --records "$records" "$work/LOG.DBF"
  echo "$records" > "$work/LOG.records"
fi
cat "$work/LOG.DBF" "$work/LOG.DBT" > /dev/null  # both start from a warm page cache

. "$root/bench/measure.sh"

# -S: the floor syncs its output to the disk before it ends, as the converter does before
# it renames its file over the earlier one; the floor without it would time the page cache.
floor_cmd=("$work/floor" -S "$work/LOG.DBF" "$work/floor.adi")
cli_cmd=("$build/cli/quillon2adif-cli" -o "$work/cli.adi" "$work/LOG.DBF")
echo "log: $work/LOG.DBF ($records records, $(stat -c %s "$work/LOG.DBF") bytes)"
echo "floor:     ${floor_cmd[*]}"
echo "converter: ${cli_cmd[*]}"
# The two run by turns, so that a slow spell of the machine hits both.
samples="$work/samples.txt"
: > "$samples"
for run in $(seq "$runs"); do
  read -r f_s f_cpu f_kib < <(measure "${floor_cmd[@]}")
  read -r c_s c_cpu c_kib < <(measure "${cli_cmd[@]}")
  printf 'run %d: floor %6.3f s (cpu %5.2f s) %7d KiB   converter %6.3f s (cpu %5.2f s) %7d KiB\n' \
    "$run" "$f_s" "$f_cpu" "$f_kib" "$c_s" "$c_cpu" "$c_kib"
  echo "$f_s $f_cpu $f_kib $c_s $c_cpu $c_kib" >> "$samples"
done
echo "output: floor $(stat -c %s "$work/floor.adi") bytes, converter $(stat -c %s "$work/cli.adi") bytes"
# Median and best of each column; the ratio is the converter's over the floor's.
best() { column "$1" | head -n 1; }
peak() { column "$1" | tail -n 1; }
# The mean as well: time(1) counts in hundredths, a few percent of one run, and a mean
# over many runs smooths that out where a median cannot.
mean() { column "$1" | awk '{ s += $1 } END { print (NR ? s / NR : 0) }'; }
report() {  # label, floor column, converter column
  awk -v label="$1" -v fm="$(median "$2")" -v cm="$(median "$3")" -v fb="$(best "$2")" -v cb="$(best "$3")" \
      -v fa="$(mean "$2")" -v ca="$(mean "$3")" 'BEGIN {
    printf "%s:\n  median floor %.3f s, converter %.3f s, ratio %.2fx\n", label, fm, cm, (fm > 0 ? cm / fm : 0)
    printf "  mean   floor %.3f s, converter %.3f s, ratio %.2fx\n", fa, ca, (fa > 0 ? ca / fa : 0)
    printf "  best   floor %.3f s, converter %.3f s, ratio %.2fx\n", fb, cb, (fb > 0 ? cb / fb : 0) }'
}
report "wall time" 1 4
report "cpu time (user + system)" 2 5
echo "goal: a ratio of 1.3x or less (aim: 1.15x)"
echo "peak memory: floor $(peak 3) KiB, converter $(peak 6) KiB"
