#!/usr/bin/env bash
# Set-up, build and test in one place.
#   ./build.sh run    install what is missing, build (release) and run the demo game
#   ./build.sh test   install what is missing, build under ASan+UBSan and run every test
#   ./build.sh bench  build the benchmarks (release): the VM beside Lua 5.4, the frame step, then
#                     the vertex batcher beside raw GL (all cores, then two llvmpipe threads)
#   ./build.sh tsan   build the unit tests under ThreadSanitizer and run the threaded ones (HTTP, audio streaming)
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
caller="$(pwd)"
cd "$here"

packages=(cmake ninja-build pkg-config g++ python3 unicode-data libgtest-dev libgmock-dev libbenchmark-dev
  libsdl2-dev libgl-dev libegl-dev libgles-dev libgl1-mesa-dri libegl-mesa0 mesa-utils xvfb xauth
  libopenal-dev libalut-dev libbox2d-dev libcurl4-openssl-dev libjson-c-dev libzip-dev zipcmp zipmerge ziptool
  libgif-dev libjpeg-dev libpng-dev libfreetype-dev libvorbis-dev libvorbisidec-dev libogg-dev libmpg123-dev lame zlib1g-dev fonts-dejavu-core zip unzip
  openssl)

install_missing() {  # install_missing [extra packages...]
  local missing=()
  for p in "${packages[@]}" "$@"; do
    dpkg-query -W -f='${db:Status-Abbrev}' "$p" 2>/dev/null | grep -q '^ii' || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  local sudo=""
  [ "$(id -u)" -ne 0 ] && sudo="sudo"
  echo "Installing: ${missing[*]}"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "${missing[@]}" >/dev/null
}

jobs=$(nproc)

build() {  # build <dir> <cmake args...>
  local dir="$1"; shift
  cmake -S . -B "$dir" -G Ninja "$@" >/dev/null
  cmake --build "$dir" -j "$jobs"
}

case "${1:-}" in
  run)
    install_missing
    build build/release -DCMAKE_BUILD_TYPE=Release -DCORVANE_TESTS=OFF
    shift
    # Relative paths among the options (-game x.win) name files in the caller's folder.
    cd "$caller"
    exec "$here/build/release/corvane" "$@"
    ;;
  test)
    install_missing
    build build/asan -DCMAKE_BUILD_TYPE=Debug -DCORVANE_SANITIZE=ON
    scratch="$(mktemp -d)"
    trap 'rm -rf "$scratch"' EXIT
    mkdir -p "$scratch/data" "$scratch/tmp"
    export SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy ALSOFT_DRIVERS=null MESA_SHADER_CACHE_DISABLE=true
    export XDG_DATA_HOME="$scratch/data" TMPDIR="$scratch/tmp" TZ=UTC LC_ALL=C
    # intercept_tls_get_addr=0: the leak check at exit otherwise scans the dynamic thread-local
    # blocks and can read a stale one of a driver unloaded before it (Mesa, OpenAL's back ends) and
    # fault, depending only on the memory layout. Leaks are still checked, without that scan.
    export ASAN_OPTIONS="detect_leaks=1:abort_on_error=0:strict_string_checks=1:intercept_tls_get_addr=0"
    export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
    export LSAN_OPTIONS="suppressions=$here/tests/lsan.supp:print_suppressions=0"
    cd build/asan
    ctest --output-on-failure -j "$jobs" --timeout 600
    ;;
  tsan)
    install_missing
    cmake -S . -B build/tsan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCORVANE_TSAN=ON -DCORVANE_TESTS=ON >/dev/null
    cmake --build build/tsan -j "$jobs" --target corvane_unit_tests
    # The audio tests' streaming and sync-group threads run on OpenAL Soft's null device.
    export TZ=UTC LC_ALL=C ALSOFT_DRIVERS=null
    export TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1:suppressions=$here/tests/tsan.supp"
    build/tsan/tests/corvane_unit_tests --gtest_filter='HttpRequests.*:AsyncPass.*:AudioOgg.*:AudioBufferSounds.*'
    ;;
  bench)
    install_missing lua5.4
    build build/release -DCMAKE_BUILD_TYPE=Release -DCORVANE_TESTS=OFF
    build/release/bench/vm "$here/bench/lua"
    build/release/bench/frame
    SDL_VIDEODRIVER=offscreen build/release/bench/batch
    SDL_VIDEODRIVER=offscreen LP_NUM_THREADS=2 build/release/bench/batch
    ;;
  *)
    echo "usage: $0 run [corvane options] | test | bench | tsan" >&2
    exit 2
    ;;
esac
