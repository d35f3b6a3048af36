# SPDX-License-Identifier: MIT
# Timing helpers the bench scripts source; they expect $work, the script's work folder.

# Runs one command under /usr/bin/time -v; prints "wall-seconds cpu-seconds kib" (CPU time
# is user + system, the steadier figure on a busy machine).  The page cache's dirty pages
# are written out first (sync, not measured): otherwise the write-back of one run's output
# lands in the next run's time, whichever it is.
measure() {
  local report="$work/time.txt"
  sync
  /usr/bin/time -v -o "$report" "$@" > /dev/null 2>> "$work/stderr.txt"
  awk -F': ' '
    /Elapsed \(wall clock\)/ { n = split($2, p, ":"); s = 0; for (i = 1; i <= n; i++) s = s * 60 + p[i] }
    /User time \(seconds\)/ || /System time \(seconds\)/ { cpu += $2 }
    /Maximum resident set size/ { kib = $2 }
    END { printf "%.3f %.3f %d\n", s, cpu, kib }' "$report"
}

# The median of column N of the blank-separated samples in $samples.
column() { cut -d' ' -f"$1" "$samples" | sort -g; }
median() { column "$1" | awk '{ v[NR] = $1 } END { print (NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2) }'; }
