#!/usr/bin/env bash
# Makes the release from clean builds of its own, in build/release-native,
# build/release-mingw32 and build/release-stage (an earlier build of any preset
# is neither used nor touched):
#   dist/regional-jet-panel-VERSION-win32.zip
#       regional-jet-panel-VERSION/  README.txt, SHA256SUMS.txt, panel/ (the
#       fourteen .gau, screens_power.gau, panel_background.bmp,
#       panel_gauges.cfg), sound/CLICK.WAV: what a simmer installs
#   dist/regional-jet-panel-VERSION-linux-x86_64.tar.gz
#       regional-jet-panel-VERSION-linux-x86_64/  bin/panelhost, modules/ (the
#       native modules), README.md, docs/
#   dist/SHA256SUMS   the checksums of the two archives
# VERSION is the project's one version number (project() in CMakeLists.txt),
# as `panelhost --version` prints it and the modules' version resources carry.
# Usage: tools/release.sh   (needs the packages of tools/install_deps.sh;
# CMAKE_BUILD_PARALLEL_LEVEL defaults to 2; ccache is used when the
# CMAKE_*_COMPILER_LAUNCHER variables name it)
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
: "${CMAKE_BUILD_PARALLEL_LEVEL:=2}"
export CMAKE_BUILD_PARALLEL_LEVEL
# Folders at the depth of build/default, so that ccache (CCACHE_BASEDIR) finds
# what a build of the presets compiled.
native=$root/build/release-native
win=$root/build/release-mingw32
work=$root/build/release-stage
out=$root/dist

step() { printf '\n=== release: %s\n' "$*"; }

step "clean builds in $native and $win"
rm -rf "$native" "$win" "$work"
mkdir -p "$work" "$out"
# Native: panelhost, the modules (the optional screens_power too) and artgen
# (which draws the Windows build's bitmaps and its click sound); no tests or
# benchmarks.
cmake --preset default -B "$native" -DPANEL_BUILD_TESTS=OFF -DPANEL_BUILD_BENCH=OFF >/dev/null
cmake --build "$native" --target panelhost gauge_screens_power artgen
cmake --preset mingw32 -B "$win" -DGAUGE_ARTGEN="$native/bin/artgen" >/dev/null
cmake --build "$win" --target dist

version=$("$native/bin/panelhost" --version)
version=${version#panelhost }
if ! [[ $version =~ ^[0-9]+\.[0-9]+\.[0-9]+$ ]]; then
  echo "release: panelhost --version printed no version: $version" >&2
  exit 1
fi
name=regional-jet-panel-$version
# Every file in the archives is dated to the commit (SOURCE_DATE_EPOCH if
# set; outside a git checkout 1980-01-01, the earliest time a zip can hold).
# The files inside are the same from run to run; the archives' bytes are not
# (the zip's extra time fields keep the staged files' own times, and the native
# programs' build ids follow the build folder's compile paths).
stamp=${SOURCE_DATE_EPOCH:-$(git log -1 --format=%ct 2>/dev/null || echo 315532800)}

step "$name-win32.zip"
stage=$work/stage/$name
mkdir -p "$stage"
cp -R "$win/dist/." "$stage/"
(
  cd "$stage"
  find . -type f ! -name SHA256SUMS.txt | sed 's|^\./||' | LC_ALL=C sort >"$work/files"
  # Plain sha256sum lines (sha256sum -c SHA256SUMS.txt checks them; on
  # Windows certutil -hashfile FILE SHA256 prints the same values).
  xargs -d '\n' sha256sum -- <"$work/files" >SHA256SUMS.txt
)
zip=$out/$name-win32.zip
rm -f "$zip"
(
  cd "$work/stage"
  { echo "$name/SHA256SUMS.txt"; sed "s|^|$name/|" "$work/files"; } >"$work/zip-files"
  # Zip keeps local times: the same in every time zone as UTC.
  TZ=UTC cmake -E tar cf "$zip" --format=zip --mtime="$(date -u -d "@$stamp" '+%Y-%m-%d %H:%M:%S') UTC" \
    --files-from="$work/zip-files"
)

step "$name-linux-x86_64.tar.gz"
linux=$work/stage/$name-linux-x86_64
mkdir -p "$linux/bin" "$linux/modules" "$linux/docs"
cp "$native/bin/panelhost" "$linux/bin/"
cp "$native"/modules/*.gau "$linux/modules/"
cp "$native"/optional/*.gau "$linux/modules/"
strip --strip-unneeded "$linux/bin/panelhost" "$linux"/modules/*.gau
cp README.md "$linux/"
cp -R docs/. "$linux/docs/"
tarball=$out/$name-linux-x86_64.tar.gz
rm -f "$tarball"
tar -C "$work/stage" --sort=name --mtime="@$stamp" --owner=0 --group=0 --numeric-owner \
  -cf - "$name-linux-x86_64" | gzip -n -9 >"$tarball"

(cd "$out" && sha256sum -- "$name-win32.zip" "$name-linux-x86_64.tar.gz" >SHA256SUMS)
step "done"
ls -l "$zip" "$tarball" "$out/SHA256SUMS"
