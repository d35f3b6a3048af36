#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Converts a copy of the sample log into the ADIF 3 and ADX files with the command-line
# converter; an independent ADIF parser reads the first, Python's XML parser the second.
set -euo pipefail
cli="$1" samples="$2" work="$3"
here="$(cd "$(dirname "$0")" && pwd)"
if [ ! -d "$here/node_modules/adif-parser-ts" ]; then
  echo "adif-parser-ts is not installed: run scripts/setup-test-peers.sh first" >&2
  exit 1
fi
rm -rf "$work"
mkdir -p "$work"
cp "$samples/QUILLON.DBF" "$samples/QUILLON.DBT" "$work/"
"$cli" --format=adif3 --station-callsign=dl1abc "$work/QUILLON.DBF"
node "$here/check-adif3.js" "$work/QUILLON.DBF" "$work/QUILLON.adi" dl1abc
"$cli" --format=adx "$work/QUILLON.DBF"
python3 "$here/check-adx.py" "$work/QUILLON.DBF" "$work/QUILLON.adx"
