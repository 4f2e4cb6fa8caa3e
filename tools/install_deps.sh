#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need (as root, or via
# sudo). Does nothing when they are all there.
#   tools/install_deps.sh          everything: native, Windows, sanitizers,
#                                  fuzzing, video, live panel, browser tests
#   tools/install_deps.sh --main   only what the native host and modules need
set -euo pipefail
main=(
  cmake ninja-build g++ pkg-config
  libcairo2-dev libpixman-1-dev libfreetype-dev libfontconfig-dev libpng-dev
  fonts-liberation fonts-liberation2
  nlohmann-json3-dev libcli11-dev
  libavcodec-dev libavformat-dev libswscale-dev libavutil-dev
  libboost-dev libqrencode-dev libdeflate-dev
)
all=(
  "${main[@]}"
  libgtest-dev libbenchmark-dev clang-format
  g++-mingw-w64-i686 g++-mingw-w64-x86-64 binutils-mingw-w64-i686 binutils-mingw-w64-x86-64
  wine64 wine32:i386
  clang-14 libclang-rt-14-dev ccache
  ffmpeg chromium nodejs curl zbar-tools
)
packages=("${all[@]}")
if [ "${1:-}" = "--main" ]; then packages=("${main[@]}"); fi

sudo=""
if [ "$(id -u)" -ne 0 ]; then sudo="sudo"; fi
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi
# apt and dpkg print thousands of lines ("Reading database ..."); they go to a
# log and each step prints one line. Another apt or dpkg run holding a lock
# (dpkg's, or the package lists') is waited for, up to 15 minutes, instead of
# failing at once with exit 100.
log=$(mktemp -t install-deps.XXXXXX)
apt_get=($sudo env DEBIAN_FRONTEND=noninteractive apt-get -qq -o DPkg::Lock::Timeout=900)
run_step() {
  local what=$1
  shift
  printf 'install_deps: %s ... ' "$what"
  local t0=$SECONDS
  if "$@" >>"$log" 2>&1; then
    printf 'done (%d s)\n' $((SECONDS - t0))
  else
    local rc=$?
    printf 'FAILED (exit %d); the end of %s:\n' "$rc" "$log"
    tail -n 25 "$log" >&2
    exit "$rc"
  fi
}
echo "install_deps: ${#missing[@]} packages missing: ${missing[*]} (apt's output: $log)"
# wine32 is an i386 package: the architecture has to be known to dpkg first.
for p in "${missing[@]}"; do
  if [[ $p == *:i386 ]] && ! dpkg --print-foreign-architectures | grep -qx i386; then
    run_step "adding the i386 architecture" $sudo dpkg --add-architecture i386
  fi
done
run_step "updating the package lists" "${apt_get[@]}" update
run_step "installing ${#missing[@]} packages" "${apt_get[@]}" install -y "${missing[@]}"
