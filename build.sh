#!/usr/bin/env bash
# Set-up, build and test in one place.
#   ./build.sh run    install what is missing, build (release) what the demo needs and run the demo game
#   ./build.sh test   install what is missing, build under ASan+UBSan and run every test, then every
#                     fuzz target briefly over its seeds and fixed variations of them;
#                     ./build.sh test [ctest options] runs only the tests chosen
#   ./build.sh bench  build the benchmarks (release): the VM beside Lua 5.4 and LuaJIT -joff (the
#                     object-mode programs included), the frame step, a 20,000-entry load, the
#                     collision pass beside a brute-force box test, physics beside plain Box2D, then
#                     the vertex batcher beside raw GL (all cores, then two llvmpipe threads), then
#                     room drawing: 10,000 sprite instances through the real frame beside the
#                     batcher alone and raw GL (all cores, then two llvmpipe threads); particles beside
#                     the batcher and a 3D model drawn 1,000 times beside raw GL (the same two ways), and a
#                     frozen vertex buffer with a game shader beside raw GL and a shader pair's load cost,
#                     and 500 skeletons posed and drawn beside the batcher alone (the same two ways)
#   ./build.sh tsan   build the unit tests under ThreadSanitizer and run the threaded ones (HTTP, audio streaming)
#   ./build.sh fuzz [SECONDS]  build the fuzz targets (clang, libFuzzer, ASan+UBSan, in a tree of their
#                     own) and run each for SECONDS (default 60), all cores; corpora and findings stay
#                     in $CORVANE_FUZZ_CORPUS (default ~/.cache/corvane-fuzz)
#
# One compiler, g++, builds the runner that `run` starts and the one the tests check, so that what
# C++ leaves to the compiler cannot differ between them; it also makes the faster runner. clang
# builds only the libFuzzer targets of `fuzz`, as g++ has no libFuzzer.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
caller="$(pwd)"
cd "$here"

# tzdata: the date tests name real zones (Asia/Kolkata, Australia/Lord_Howe), as players set them.
# dpkg-dev: dpkg-source unpacks the physics library's Debian source package, which the first
# configure on a machine fetches into a cache (third_party/box2d/CMakeLists.txt).
packages=(cmake ninja-build pkg-config g++ python3 unicode-data libgtest-dev libgmock-dev libbenchmark-dev
  libsdl2-dev libgl-dev libegl-dev libgles-dev libgl1-mesa-dri libegl-mesa0 mesa-utils xvfb xauth
  libopenal-dev libalut-dev libcurl4-openssl-dev libjson-c-dev libzip-dev zipcmp zipmerge ziptool
  libgif-dev libjpeg-dev libpng-dev libfreetype-dev libfontconfig-dev libvorbis-dev libvorbisidec-dev libogg-dev libmpg123-dev lame zlib1g-dev fonts-dejavu-core zip unzip
  openssl tzdata dpkg-dev clang-14 lld lld-14 libclang-rt-14-dev python3-clang-14 libfuzzer-14-dev libvkd3d-dev libspirv-cross-c-shared-dev)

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

jobs=${CORVANE_JOBS:-$(nproc)}

# configure <dir> <gcc|clang> <cmake args...>: a tree configured by another compiler (an older
# script's) is made afresh.
configure() {
  local dir="$1" compiler="$2"; shift 2
  local cc=gcc cxx=g++
  [ "$compiler" = clang ] && cc=clang-14 cxx=clang++-14
  local cached=""
  [ -f "$dir/CMakeCache.txt" ] && cached=$(sed -n 's/^CMAKE_CXX_COMPILER:[A-Z]*=//p' "$dir/CMakeCache.txt")
  if [ -n "$cached" ] && [ "$(basename "$cached")" != "$cxx" ]; then
    rm -rf "$dir"
  fi
  cmake -S . -B "$dir" -G Ninja -DCMAKE_C_COMPILER=$cc -DCMAKE_CXX_COMPILER=$cxx "$@" >/dev/null
}

build() {  # build <dir> <cmake args...>
  local dir="$1"; shift
  configure "$dir" gcc "$@"
  cmake --build "$dir" -j "$jobs"
}

# What the demo needs and nothing more (no benchmarks, no check programs): the runner, the shader
# translator it starts beside itself, the pack tool and the demo's data.win.
build_demo() {
  configure build/release gcc -DCMAKE_BUILD_TYPE=Release -DCORVANE_TESTS=OFF
  cmake --build build/release -j "$jobs" --target corvane corvane-shaders corvane-pack demo_package
}

# The sanitized tree of the tests and of the fuzz targets' replay form: g++ (the runner's own
# compiler), ASan and UBSan.
sanitized=build/asan
build_sanitized() {
  configure "$sanitized" gcc -DCMAKE_BUILD_TYPE=Debug "-DCMAKE_C_FLAGS_DEBUG=-O1 -g1" \
    "-DCMAKE_CXX_FLAGS_DEBUG=-O1 -g1" -DCORVANE_FUZZ=ON -DCORVANE_TESTS=ON
  cmake --build "$sanitized" -j "$jobs"
}

# The libFuzzer tree: clang, ASan and UBSan, the fuzzer's coverage counters in every engine object;
# only the fuzz targets are built.
fuzzing=build/fuzz
build_fuzzing() {
  configure "$fuzzing" clang -DCMAKE_BUILD_TYPE=Debug "-DCMAKE_C_FLAGS_DEBUG=-O1 -gline-tables-only" \
    "-DCMAKE_CXX_FLAGS_DEBUG=-O1 -gline-tables-only" -DCORVANE_FUZZ=ON -DCORVANE_TESTS=ON
  cmake --build "$fuzzing" -j "$jobs" --target fuzz_targets
}

case "${1:-}" in
  run)
    install_missing
    build_demo
    shift
    # Relative paths among the options (-game x.win) name files in the caller's folder.
    cd "$caller"
    exec "$here/build/release/corvane" "$@"
    ;;
  test)
    install_missing
    started=$SECONDS
    build_sanitized
    built=$SECONDS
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
    shift
    if [ $# -gt 0 ]; then
      # Options for CTest: only the tests they choose run.
      (cd "$sanitized" && exec ctest --output-on-failure -j "$jobs" --timeout 600 "$@")
      exit
    fi
    status=0
    # Twice as many tests as jobs: a good part of many end-to-end tests' time is the game's own
    # frame pacing, waiting in real time, which another test's work fills.
    (cd "$sanitized" && ctest --output-on-failure -j "$((jobs * 2))" --timeout 600) | tee "$scratch/ctest.log" || status=1
    tested=$SECONDS
    # Every reader over its seeds and up to a thousand fixed variations of them (at most 5 s each):
    # a reader that regressed on what its seeds reach shows up here, the same on every machine.
    CORVANE_FUZZ_RUNS=1000 fuzz/run.sh "$sanitized" 5 "$scratch/fuzz" "$jobs" || status=1
    fuzzed=$SECONDS
    # What each phase cost, and the slowest tests, so that every change sees what it adds. The list
    # is cut by awk, which reads to the end: head would close the pipe early and, under pipefail,
    # sort's SIGPIPE would end the script with 141 after a green run.
    echo
    echo "Phases (wall): build $((built - started)) s, tests $((tested - built)) s, fuzz runs $((fuzzed - tested)) s, all $((fuzzed - started)) s"
    echo "Slowest tests:"
    grep -E '^ *[0-9]+/[0-9]+ Test +#' "$scratch/ctest.log" | sed -E 's/^.*Test +#[0-9]+: ([^ ]+) .* ([0-9.]+) sec$/\2 \1/' |
      sort -rn | awk 'NR <= 10 {printf "  %8.2f s  %s\n", $1, $2}'
    exit $status
    ;;
  tsan)
    install_missing
    configure build/tsan gcc -DCMAKE_BUILD_TYPE=Debug -DCORVANE_TSAN=ON -DCORVANE_TESTS=ON
    cmake --build build/tsan -j "$jobs" --target corvane_unit_tests
    # The audio tests' streaming and sync-group threads run on OpenAL Soft's null device.
    export TZ=UTC LC_ALL=C ALSOFT_DRIVERS=null
    export TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1:suppressions=$here/tests/tsan.supp"
    build/tsan/tests/corvane_unit_tests --gtest_filter='HttpRequests.*:AsyncPass.*:AudioOgg.*:AudioBufferSounds.*:AudioGroupThread.*:DebugServerLink.*'
    ;;
  bench)
    install_missing lua5.4 luajit
    build build/release -DCMAKE_BUILD_TYPE=Release -DCORVANE_TESTS=OFF
    build/release/bench/vm "$here/bench/lua"
    build/release/bench/frame
    build/release/bench/load
    build/release/bench/collide
    build/release/bench/physics
    SDL_VIDEODRIVER=offscreen build/release/bench/batch
    SDL_VIDEODRIVER=offscreen LP_NUM_THREADS=2 build/release/bench/batch
    SDL_VIDEODRIVER=offscreen build/release/bench/draw
    SDL_VIDEODRIVER=offscreen LP_NUM_THREADS=2 build/release/bench/draw
    SDL_VIDEODRIVER=offscreen LP_NUM_THREADS=2 build/release/bench/draw --layers
    SDL_VIDEODRIVER=offscreen build/release/bench/particles
    SDL_VIDEODRIVER=offscreen LP_NUM_THREADS=2 build/release/bench/particles
    SDL_VIDEODRIVER=offscreen build/release/bench/model
    SDL_VIDEODRIVER=offscreen LP_NUM_THREADS=2 build/release/bench/model
    SDL_VIDEODRIVER=offscreen build/release/bench/shaders
    SDL_VIDEODRIVER=offscreen LP_NUM_THREADS=2 build/release/bench/shaders
    SDL_VIDEODRIVER=offscreen build/release/bench/skeleton
    SDL_VIDEODRIVER=offscreen LP_NUM_THREADS=2 build/release/bench/skeleton
    ;;
  fuzz)
    install_missing
    build_fuzzing
    corpus="${CORVANE_FUZZ_CORPUS:-${XDG_CACHE_HOME:-$HOME/.cache}/corvane-fuzz}"
    echo "Fuzzing each target for ${2:-60} s, $jobs at once; corpora and findings in $corpus"
    fuzz/run.sh "$fuzzing" "${2:-60}" "$corpus" "$jobs"
    ;;
  *)
    echo "usage: $0 run [corvane options] | test | bench | tsan | fuzz [SECONDS]" >&2
    exit 2
    ;;
esac
