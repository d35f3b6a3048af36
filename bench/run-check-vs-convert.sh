#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The import check against the conversion, side by side on the same generated log: wall
# and CPU time, peak memory and the ratio check / convert (goal: at most 1.5x).  Then the
# check's peak memory on a log a hundred times smaller (it must not grow with the log), and
# the same on a copy of the log where every record has a problem (MODE "USB", a submode),
# through the converter and through the window (offscreen).
#
#   bench/run-check-vs-convert.sh [BUILD_DIR] [RECORDS] [RUNS]
#
# Needs the build's quillon-genlog, quillon2adif-cli and check_bench, python3, and
# /usr/bin/time (Debian's "time" package).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$(cd "${1:-$root/build}" && pwd)"
records="${2:-1000000}"
runs="${3:-5}"
work="$build/bench-check"
mkdir -p "$work"

if [ ! -x /usr/bin/time ]; then
  echo "run-check-vs-convert: /usr/bin/time is missing (Debian package time; make deps installs it)" >&2
  exit 1
fi
cmake --build "$build" --target quillon-genlog quillon2adif-cli >/dev/null
# The window's part needs the Qt program and its tests in the build.
window=1
cmake --build "$build" --target check_bench >/dev/null 2>&1 || window=0

small=$((records / 100))
for n in "$records" "$small"; do
  if [ ! -f "$work/LOG$n.DBF" ]; then
    "$build/tools/quillon-genlog" --records "$n" --level 0 --deleted-every 50 --memo-every 100 --seed 1 \
      "$work/LOG$n.DBF"
  fi
done
# Every record with a problem: the mode field of each record becomes USB (a submode: a warning).
if [ ! -f "$work/USB$records.DBF" ]; then
  cp "$work/LOG$records.DBF" "$work/USB$records.DBF"
  cp "$work/LOG$records.DBT" "$work/USB$records.DBT"
  python3 - "$work/USB$records.DBF" <<'PY'
import mmap, struct, sys
with open(sys.argv[1], "r+b") as f, mmap.mmap(f.fileno(), 0) as m:
    count, header, size = struct.unpack_from("<IHH", m, 4)
    offset, at = 1, 32
    while m[at] != 0x0D:
        name = m[at:at + 11].split(b"\0")[0].decode().lower()
        length = m[at + 16]
        if name == "mode":
            break
        offset, at = offset + length, at + 32
    value = b"USB".ljust(length)
    for i in range(count):
        start = header + i * size + offset
        m[start:start + length] = value
PY
fi
cat "$work"/*.DBF "$work"/*.DBT > /dev/null  # every run starts from a warm page cache

. "$root/bench/measure.sh"

# Converts and checks a table runs times, alternating; prints the best figures and the ratio.
side_by_side() {
  local table="$1"
  local convert=("$build/cli/quillon2adif-cli" -o "$work/out.adi" "$table")
  local check=("$build/cli/quillon2adif-cli" --check "$table")
  echo "convert: ${convert[*]}"
  echo "check:   ${check[*]}"
  local bw_c="" bu_c="" bw_k="" bu_k="" rss_c=0 rss_k=0
  for run in $(seq "$runs"); do
    read -r cw cu ckib < <(measure "${convert[@]}")
    set +e; read -r kw ku kkib < <(measure "${check[@]}"); set -e
    printf 'run %d: convert %6.3f s (cpu %6.3f) %7d KiB   check %6.3f s (cpu %6.3f) %7d KiB\n' \
      "$run" "$cw" "$cu" "$ckib" "$kw" "$ku" "$kkib"
    if [ -z "$bw_c" ] || awk "BEGIN { exit !($cw < $bw_c) }"; then bw_c=$cw; fi
    if [ -z "$bu_c" ] || awk "BEGIN { exit !($cu < $bu_c) }"; then bu_c=$cu; fi
    if [ -z "$bw_k" ] || awk "BEGIN { exit !($kw < $bw_k) }"; then bw_k=$kw; fi
    if [ -z "$bu_k" ] || awk "BEGIN { exit !($ku < $bu_k) }"; then bu_k=$ku; fi
    [ "$ckib" -gt "$rss_c" ] && rss_c=$ckib
    [ "$kkib" -gt "$rss_k" ] && rss_k=$kkib
  done
  "$build/cli/quillon2adif-cli" --check "$table" 2>&1 > "$work/lines.txt" | tail -1 || true
  echo "check lines: $(wc -l < "$work/lines.txt")"
  awk -v cw="$bw_c" -v cu="$bu_c" -v kw="$bw_k" -v ku="$bu_k" -v rc="$rss_c" -v rk="$rss_k" 'BEGIN {
    printf "best of runs: convert %.3f s (cpu %.3f s), check %.3f s (cpu %.3f s)\n", cw, cu, kw, ku
    printf "ratio check/convert: wall %.2fx, cpu %.2fx (goal: at most 1.5x)\n", (cw > 0 ? kw / cw : 0), (cu > 0 ? ku / cu : 0)
    printf "peak memory: convert %d KiB, check %d KiB\n", rc, rk }'
}

echo "=== $records records, as generated"
side_by_side "$work/LOG$records.DBF"
echo
echo "=== $records records, every one with a problem"
side_by_side "$work/USB$records.DBF"
echo
echo "=== the check's peak memory against the log size"
for n in "$small" "$records"; do
  set +e; read -r _ _ kib < <(measure "$build/cli/quillon2adif-cli" --check "$work/LOG$n.DBF"); set -e
  printf '%8d records: %7d KiB\n' "$n" "$kib"
done
echo
echo "=== the window: Check log... on $records records, every one with a problem"
if [ "$window" = 1 ]; then
  QT_QPA_PLATFORM=offscreen "$build/tests/app/check_bench" "$work/USB$records.DBF" 2>/dev/null
else
  echo "(skipped: the build has no check_bench; configure with the GUI and the tests)"
fi
