# SPDX-License-Identifier: MIT
# Timing helpers the bench scripts source; they expect $work, the script's work folder.

# Runs one command under /usr/bin/time -v; prints "wall-seconds cpu-seconds kib" (CPU time
# is user + system, the steadier figure on a busy machine).  The page cache's dirty pages
# are written out first (sync, not measured): otherwise the write-back of one run's output
# lands in the next run's time, whichever it is.
# The wall time is bash's clock around the run, to the millisecond (time's own is to the
# hundredth of a second, 4% of a quarter-second run).
measure() {
  local report="$work/time.txt" start end
  sync
  start=$EPOCHREALTIME
  /usr/bin/time -v -o "$report" "$@" > /dev/null 2>> "$work/stderr.txt"
  end=$EPOCHREALTIME
  awk -F': ' -v start="$start" -v end="$end" '
    /User time \(seconds\)/ || /System time \(seconds\)/ { cpu += $2 }
    /Maximum resident set size/ { kib = $2 }
    END { printf "%.3f %.3f %d\n", end - start, cpu, kib }' "$report"
}

# The median of column N of the blank-separated samples in $samples.
column() { cut -d' ' -f"$1" "$samples" | sort -g; }
median() { column "$1" | awk '{ v[NR] = $1 } END { print (NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2) }'; }
