#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The three file formats side by side on the same generated log with memos: the classic
# file, the ADIF 3 file and the ADX file, by turns; wall and CPU time (user + system),
# peak memory, and the ADIF 3 and ADX files' ratios to the classic file.  Each format is
# timed writing a new file, then replacing the file it wrote: freeing the file replaced
# is the file system's work, which some (ext4 without a journal, mounted with discard)
# do at the rename, in the converter's time.
#
#   bench/run-formats.sh [BUILD_DIR] [RECORDS] [RUNS]
#
# Needs the build's quillon-genlog and quillon2adif-cli and /usr/bin/time (Debian's "time").
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$(cd "${1:-$root/build}" && pwd)"
records="${2:-1000000}"
runs="${3:-9}"
work="$build/bench-formats"
mkdir -p "$work"

if [ ! -f "$work/LOG.DBF" ] || [ "$(cat "$work/LOG.records" 2>/dev/null)" != "$records" ]; then
  "$build/tools/quillon-genlog" --records "$records" --memo-every 11 "$work/LOG.DBF"
  echo "$records" > "$work/LOG.records"
fi
cat "$work/LOG.DBF" "$work/LOG.DBT" > /dev/null  # from a warm page cache

. "$root/bench/measure.sh"

cli="$build/cli/quillon2adif-cli"
echo "log: $work/LOG.DBF ($records records, memo every 11th; $(stat -c %s "$work/LOG.DBF") + $(stat -c %s "$work/LOG.DBT") bytes)"
samples="$work/samples.txt"
: > "$samples"
replacing="$work/replacing.txt"
: > "$replacing"
for run in $(seq "$runs"); do
  line=""
  again=""
  for format in classic adif3 adx; do
    rm -f "$work/out.$format"
    read -r s cpu kib < <(measure "$cli" --format=$format -o "$work/out.$format" "$work/LOG.DBF")
    line="$line $s $cpu $kib"
    printf 'run %d: %-7s %6.3f s (cpu %5.2f s) %7d KiB\n' "$run" "$format" "$s" "$cpu" "$kib"
    read -r s cpu kib < <(measure "$cli" --format=$format -o "$work/out.$format" "$work/LOG.DBF")
    again="$again $s $cpu $kib"
    printf 'run %d: %-7s %6.3f s (cpu %5.2f s) %7d KiB, replacing its file\n' "$run" "$format" "$s" "$cpu" "$kib"
  done
  echo "${line# }" >> "$samples"
  echo "${again# }" >> "$replacing"
done
echo "output: classic $(stat -c %s "$work/out.classic"), adif3 $(stat -c %s "$work/out.adif3"), adx $(stat -c %s "$work/out.adx") bytes"
report() {  # label, classic column, adif3 column, adx column[, statistic]
  local of="${5:-median}"
  awk -v label="$1" -v of="$of" -v c="$($of "$2")" -v a="$($of "$3")" -v x="$($of "$4")" 'BEGIN {
    printf "%s (%s): classic %.3f s, adif3 %.3f s (%.2fx), adx %.3f s (%.2fx)\n", label, of, c, a, (c > 0 ? a / c : 0), x,
           (c > 0 ? x / c : 0) }'
}
# The best run too: on a shared machine a run now and then takes a quarter longer, when
# the host is busy elsewhere, and which format it hits is chance.
best() { column "$1" | head -n 1; }
report "wall time, new file" 1 4 7
report "wall time, new file" 1 4 7 best
report "cpu time (user + system), new file" 2 5 8
samples="$replacing" report "wall time, replacing the file" 1 4 7
echo "goal: adif3 at most 1.5x, adx at most 2x the classic file"
echo "peak memory: classic $(column 3 | tail -n 1) KiB, adif3 $(column 6 | tail -n 1) KiB, adx $(column 9 | tail -n 1) KiB"
