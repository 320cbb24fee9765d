#!/usr/bin/env bash
# Set-up, build and run for a fresh Debian 12 machine (run as root, or with sudo).
#   tools/dev.sh run    install packages, build, start Kovra
#   tools/dev.sh test   install packages, build with sanitizers, run every test
#   tools/dev.sh package  install packages, build a release, pack and check the Debian package
#   tools/dev.sh fuzz NAME [SECONDS] [EXTRA_SEED_DIR...]
#                       build the libFuzzer targets with clang and run one; the
#                       heads of the photos in the extra folders (by default the
#                       real-world photos of ../shared/fixtures) join the seeds
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
jobs=$(nproc)

packages=(
  build-essential cmake ninja-build pkg-config clang libclang-rt-14-dev
  libjpeg62-turbo-dev libjpeg-turbo-progs libxml2-dev libssl-dev libcurl4-openssl-dev
  nlohmann-json3-dev libsqlite3-dev libgtest-dev libgmock-dev libbenchmark-dev libcpp-httplib-dev
  qt6-base-dev qt6-base-dev-tools qt6-tools-dev qt6-tools-dev-tools qt6-l10n-tools libgl-dev
  qt6-translations-l10n
  libimage-exiftool-perl exiv2 python3 python3-pyftpdlib python3-openssl xvfb xauth
  openssh-server openssh-client
  locales ca-certificates openssl
  gettext
  dpkg-dev file desktop-file-utils appstream lintian man-db
)

install_packages() {
  local missing=()
  for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  if ((${#missing[@]})); then
    local sudo=""
    [ "$(id -u)" -eq 0 ] || sudo=sudo
    $sudo apt-get update
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y --no-install-recommends "${missing[@]}"
  fi
}

# The flags of the builds that only run the tests once (see "test").
check_flags=(-DCMAKE_BUILD_TYPE=Debug "-DCMAKE_C_FLAGS_DEBUG=-Og -g1" "-DCMAKE_CXX_FLAGS_DEBUG=-Og -g1")

configure() {  # dir, extra cmake arguments...
  local dir=$1
  shift
  cmake -S "$root" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@" >/dev/null
}

case "${1:-}" in
  run)
    install_packages
    configure "$root/build/release" -DKOVRA_BUILD_TESTS=OFF
    cmake --build "$root/build/release" -j "$jobs"
    shift
    if [ -z "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
      exec xvfb-run -a "$root/build/release/app/kovra" "$@"
    fi
    exec "$root/build/release/app/kovra" "$@"
    ;;
  test)
    install_packages
    # The sanitizers find what they find at -Og as well as at -O2, and a test
    # build spends most of its time compiling: -Og with line tables only (-g1,
    # enough for the sanitizers' stack traces) compiles in about a third of
    # the time of -O2 -g. Assertions stay on.
    configure "$root/build/test" -DKOVRA_SANITIZE=ON -DKOVRA_WERROR=ON "${check_flags[@]}"
    cmake --build "$root/build/test" -j "$jobs"
    export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:strict_string_checks=1"
    export LSAN_OPTIONS="suppressions=$root/tools/lsan.supp:print_suppressions=0"
    export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
    ctest --test-dir "$root/build/test" --output-on-failure -j "$jobs"
    # The libFuzzer builds of the decoders, replayed over their seed corpus.
    CC=clang CXX=clang++ configure "$root/build/fuzz-replay" -DKOVRA_LIBFUZZER=ON -DKOVRA_WERROR=ON \
      "${check_flags[@]}"
    cmake --build "$root/build/fuzz-replay" -j "$jobs"
    ctest --test-dir "$root/build/fuzz-replay" --output-on-failure -j "$jobs"
    ;;
  package)
    install_packages
    configure "$root/build/release" -DKOVRA_BUILD_TESTS=OFF
    cmake --build "$root/build/release" -j "$jobs"
    rm -f "$root"/build/release/kovra_*.deb
    (cd "$root/build/release" && cpack -G DEB)
    bash "$root/tools/check_package.sh" --deb "$(echo "$root"/build/release/kovra_*.deb)"
    ;;
  fuzz)
    install_packages
    name=${2:?fuzz target name, e.g. jpeg_segments}
    seconds=${3:-600}
    extra=("${@:4}")
    if ((${#extra[@]} == 0)) && [ -d "$root/../shared/fixtures" ]; then
      extra=("$root/../shared/fixtures")
    fi
    CC=clang CXX=clang++ configure "$root/build/fuzz" -DKOVRA_LIBFUZZER=ON
    cmake --build "$root/build/fuzz" -j "$jobs" --target "${name}_fuzzer"
    mkdir -p "$root/fuzz/out/$name"
    seeds=()
    if ((${#extra[@]})); then
      heads=$(mktemp -d)
      trap 'rm -rf "$heads"' EXIT
      python3 "$root/tools/jpeg_heads.py" "$heads" "${extra[@]}"
      seeds=("$heads")
    fi
    "$root/build/fuzz/fuzz/${name}_fuzzer" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
      -print_final_stats=1 "$root/fuzz/out/$name" "$root/fuzz/corpus/$name" "${seeds[@]}"
    ;;
  *)
    echo "usage: $0 run|test|package|fuzz NAME [SECONDS] [EXTRA_SEED_DIR...]" >&2
    exit 2
    ;;
esac
