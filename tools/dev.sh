#!/usr/bin/env bash
# Set-up on a fresh Debian machine: installs what is missing, builds, then
#   tools/dev.sh game   starts the game
#   tools/dev.sh test   runs every test (Debug, AddressSanitizer + UBSan), and
#                       the threaded ones again under ThreadSanitizer
set -euo pipefail
cd "$(dirname "$0")/.."

mode=${1:-game}
# chromium opens the Workshop page in the window tests; it is most of a fresh
# install (about 140 MB to fetch, three minutes).
packages=(g++ clang cmake ninja-build pkg-config ccache
          libsdl2-dev libepoxy-dev libpng-dev libvorbis-dev libogg-dev
          libgtest-dev libgmock-dev libbenchmark-dev
          xvfb xauth libgl1-mesa-dri libclang-rt-14-dev libbox2d-dev
          libfreetype-dev fonts-dejavu-core libsodium-dev mold
          chromium xdotool)


install_missing() {
    local missing=()
    for p in "${packages[@]}"; do
        dpkg -s "$p" >/dev/null 2>&1 || missing+=("$p")
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    echo "installing: ${missing[*]}"
    local sudo=""
    [ "$(id -u)" -ne 0 ] && sudo=sudo
    $sudo apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "${missing[@]}"
}

jobs=$(nproc)

# stage NAME COMMAND...: runs one step of the run and says, as it ends, how
# long it took in wall time and in CPU time (its processes' user + system),
# so every CI log shows where the time goes.
stage_start=$SECONDS
stage() {
    local name=$1; shift
    local start=$SECONDS t0 t1 clock
    # `times` in a subshell would see none of this shell's children.
    clock=$(mktemp)
    times > "$clock"
    t0=$(tail -n 1 "$clock")
    local status=0
    "$@" || status=$?
    times > "$clock"
    t1=$(tail -n 1 "$clock")
    rm -f "$clock"
    echo "stage: $name: $((SECONDS - start)) s wall, $(cpu_seconds "$t0" "$t1") s CPU (total $((SECONDS - stage_start)) s)"
    return $status
}
# The children's user and system time between two lines of `times`.
cpu_seconds() {
    awk -v a="$1" -v b="$2" 'function s(t,   m) { m = t; sub(/m.*/, "", m); sub(/^[^m]*m/, "", t); sub(/s$/, "", t); return m * 60 + t }
        BEGIN { split(a, x, " "); split(b, y, " "); printf "%d", s(y[1]) + s(y[2]) - s(x[1]) - s(x[2]) }'
}

stage "install" install_missing

# The game a player builds: g++, optimised, with line tables. CI builds the
# same configuration and plays it against the Debug builds.
configure_game_build() {
    cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKELTO_BENCH=OFF -DKELTO_UNITY=ON "$@"
}

case "$mode" in
game)
    configure_game_build -DKELTO_TESTS=OFF
    cmake --build build/release -j "$jobs"
    exec ./build/release/kelto "${@:2}"
    ;;
test)
    # inside DIR COMMAND...: runs COMMAND in the build folder DIR.
    inside() { local dir=$1; shift; (cd "$dir" && "$@"); }
    # The optimised game build of the command above, with its determinism
    # tests: their pinned results must hold, and its levels' hash logs are
    # kept for the sanitized clang build below to compare with its own, frame
    # by frame (lockstep peers may run either compiler's build). The
    # benchmarks are built with it, as they are measured.
    cross="$PWD/build/cross-build-hashes"
    rm -rf "$cross"
    stage "game build configure" configure_game_build -DKELTO_TESTS=ON -DKELTO_CROSS_CHECK=ON -DKELTO_BENCH=ON -DKELTO_TEST_PCH=ON
    stage "game build" cmake --build build/release -j "$jobs"
    stage "game build determinism" inside build/release env KELTO_CROSS_BUILD=write KELTO_CROSS_BUILD_HASHES="$cross" \
        ctest --output-on-failure -j "$jobs" -R 'Determinism'
    # Each benchmark once, briefly: it still builds and runs.
    stage "benchmarks" inside build/release ctest --output-on-failure -j "$jobs" -L bench
    # The whole suite in one clang Debug build with AddressSanitizer and
    # UBSan, whose libFuzzer targets first run for a bounded time: one build
    # of the libraries serves both, and g++ compiled them above.
    stage "sanitized configure" cmake -S . -B build/debug -G Ninja -DCMAKE_BUILD_TYPE=Debug \
          -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DKELTO_FUZZ=ON -DKELTO_BENCH=OFF \
          -DKELTO_TEST_SHARDS=ON -DKELTO_TEST_PCH=ON -DKELTO_UNITY=ON
    stage "sanitized build" cmake --build build/debug -j "$jobs"
    stage "fuzz targets" inside build/debug ctest --output-on-failure -j "$jobs" -L fuzz --no-tests=ignore
    # Of the multiplayer games between processes, which play in real time, a
    # few cases, one of them against the optimised build's program;
    # `ctest -L multiplayer` plays the whole table.
    other="$PWD/build/release/kelto"
    # About a third of the suite's time is games between processes playing
    # in real time, which wait on the clock (a multiplayer case keeps about
    # 0.7 of a core busy): one test more than cores keeps every core working.
    suite_jobs=$((jobs + 1))
    stage "sanitized suite" inside build/debug env KELTO_CROSS_BUILD=compare KELTO_CROSS_BUILD_HASHES="$cross" KELTO_OTHER_BUILD_KELTO="$other" \
        ctest --output-on-failure -j "$suite_jobs" -LE 'multiplayer_full|fuzz'
    # The tests that run threads (label "threads"), again under
    # ThreadSanitizer: only their files are compiled, into one executable,
    # and the real program plays a level beside them, and walks from the main
    # menu into a level and back.
    stage "tsan configure" cmake -S . -B build/tsan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DKELTO_TSAN=ON -DKELTO_BENCH=OFF -DKELTO_TEST_PCH=ON -DKELTO_UNITY=ON
    stage "tsan build" cmake --build build/tsan -j "$jobs" --target test_threads
    stage "tsan suite" inside build/tsan env TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1" \
        ctest --output-on-failure -j "$suite_jobs" -L threads
    ;;
*)
    echo "usage: tools/dev.sh game|test" >&2
    exit 2
    ;;
esac
