#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds the Debian package from the build tree into a scratch folder, checks its control
# fields and contents, runs lintian on it, then extracts it and runs what it holds from
# there: the converter on the sample log, and the program far enough to show that it finds
# its help beside itself in the extracted tree.
#   check-package.sh BUILD_DIR SOURCE_DIR VERSION BUILT_CONVERTER
set -euo pipefail
build=$1 source=$2 version=$3 built_cli=$4

fail() { echo "FAIL: $*" >&2; exit 1; }
for tool in cpack dpkg-deb dpkg-shlibdeps lintian; do
  command -v "$tool" >/dev/null || fail "$tool is missing (scripts/install-deps.sh installs it)"
done

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

# Build.
cpack --config "$build/CPackConfig.cmake" -G DEB -B "$scratch/out" >"$scratch/cpack.log" 2>&1 \
  || { cat "$scratch/cpack.log"; fail "cpack failed"; }
arch=$(dpkg --print-architecture)
deb="$scratch/out/quillon2adif_${version}_${arch}.deb"
[ -f "$deb" ] || { ls "$scratch/out"; fail "no package named $(basename "$deb")"; }

# Control fields.
field() { dpkg-deb -f "$deb" "$1"; }
expect_field() {
  [ "$(field "$1")" = "$2" ] || fail "$1 is '$(field "$1")', expected '$2'"
}
expect_field Package quillon2adif
expect_field Version "$version"
expect_field Architecture "$arch"
expect_field Section hamradio
[[ "$(field Maintainer)" =~ ^[^\<]+\ \<[^@\>]+@[^\>]+\>$ ]] || fail "Maintainer is '$(field Maintainer)'"
# Depends comes from the binaries (dpkg-shlibdeps), with versions.
depends=$(field Depends)
for lib in libc6 libstdc++6 libqt6core6 libqt6widgets6 libqt6help6; do
  sed 's/, /\n/g' <<<"$depends" | grep -F "$lib (>= " >/dev/null || fail "Depends lacks a versioned $lib: $depends"
done
# The help's database driver is a plugin that no binary links.
sed 's/, /\n/g' <<<"$depends" | grep -qx 'libqt6sql6-sqlite' || fail "Depends lacks libqt6sql6-sqlite: $depends"
description=$(field Description)
[ "$(head -n1 <<<"$description")" = "convert Quillon amateur radio logs into ADIF files" ] \
  || fail "short description: $(head -n1 <<<"$description")"
[ "$(wc -l <<<"$description")" -ge 4 ] || fail "no long description"

# Contents: everything under /usr, nothing under /usr/local, and every file a user needs.
dpkg-deb -c "$deb" | awk '{ print $6 }' | sed 's|^\./|/|' >"$scratch/contents"
if grep -v -e '^/usr/' -e '^/$' "$scratch/contents" | grep -q .; then
  fail "files outside /usr: $(grep -v -e '^/usr/' -e '^/$' "$scratch/contents" | tr '\n' ' ')"
fi
grep -q '^/usr/local' "$scratch/contents" && fail "files under /usr/local"
for file in \
  /usr/bin/quillon2adif /usr/bin/quillon2adif-cli \
  /usr/share/quillon2adif/quillon2adif.qhc /usr/share/quillon2adif/quillon2adif.qch \
  /usr/share/man/man1/quillon2adif.1.gz /usr/share/man/man1/quillon2adif-cli.1.gz \
  /usr/share/doc/quillon2adif/copyright /usr/share/doc/quillon2adif/changelog.gz \
  /usr/share/applications/net.varden.quillon2adif.desktop \
  /usr/share/metainfo/net.varden.quillon2adif.metainfo.xml \
  /usr/share/icons/hicolor/48x48/apps/net.varden.quillon2adif.png \
  /usr/share/icons/hicolor/256x256/apps/net.varden.quillon2adif.png; do
  grep -qx "$file" "$scratch/contents" || fail "$file is not in the package"
done

# Lint: errors fail; warnings and notes are shown.
lint=0
lintian --fail-on error --info "$deb" >"$scratch/lintian.log" 2>&1 || lint=$?
grep -v 'running with root privileges' "$scratch/lintian.log" || true
[ "$lint" -eq 0 ] || fail "lintian reports errors"

# Extract and run from the scratch folder.
root="$scratch/root"
dpkg-deb -x "$deb" "$root"
mkdir "$scratch/log" "$scratch/expected"
cp "$source/samples/QUILLON.DBF" "$source/samples/QUILLON.DBT" "$scratch/log/"
cp "$source/samples/QUILLON.DBF" "$source/samples/QUILLON.DBT" "$scratch/expected/"
"$root/usr/bin/quillon2adif-cli" "$scratch/log/QUILLON.DBF" || fail "the packaged converter failed"
"$built_cli" "$scratch/expected/QUILLON.DBF" 2>/dev/null
cmp "$scratch/log/QUILLON.adi" "$scratch/expected/QUILLON.adi" \
  || fail "the packaged converter's ADIF file differs from the build's"
grep -q '<EOR>' "$scratch/log/QUILLON.adi" || fail "no records in the ADIF file"

found=$(cd "$scratch" && env XDG_CACHE_HOME="$scratch/cache" XDG_RUNTIME_DIR="$scratch" QT_QPA_PLATFORM=offscreen \
  "$root/usr/bin/quillon2adif" --print-help-collection) || fail "the packaged program cannot open its help"
[ "$(realpath "$found")" = "$(realpath "$root/usr/share/quillon2adif/quillon2adif.qhc")" ] \
  || fail "the packaged program reads its help from $found"
echo "OK: $(basename "$deb") built, checked, linted; extracted converter and program run from $root"
