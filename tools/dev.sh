#!/usr/bin/env bash
# Set-up, build and run for a fresh Debian 12 machine (run as root, or with sudo).
#   tools/dev.sh run    install packages, build, start Kovra
#   tools/dev.sh test   install packages, build with sanitizers, run every test
#   tools/dev.sh fuzz NAME [SECONDS]   build the libFuzzer targets with clang and run one
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
jobs=$(nproc)

packages=(
  build-essential cmake ninja-build pkg-config clang libclang-rt-14-dev
  libjpeg62-turbo-dev libjpeg-turbo-progs libxml2-dev libssl-dev libcurl4-openssl-dev
  nlohmann-json3-dev libgtest-dev libgmock-dev libbenchmark-dev libcpp-httplib-dev
  qt6-base-dev qt6-base-dev-tools qt6-tools-dev qt6-tools-dev-tools qt6-l10n-tools libgl-dev
  qt6-translations-l10n
  libimage-exiftool-perl exiv2 python3 python3-pyftpdlib xvfb xauth
  locales ca-certificates openssl
  gettext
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
    configure "$root/build/test" -DKOVRA_SANITIZE=ON -DKOVRA_WERROR=ON
    cmake --build "$root/build/test" -j "$jobs"
    export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:strict_string_checks=1"
    export LSAN_OPTIONS="suppressions=$root/tools/lsan.supp:print_suppressions=0"
    export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
    ctest --test-dir "$root/build/test" --output-on-failure -j "$jobs"
    # The libFuzzer builds of the decoders, replayed over their seed corpus.
    CC=clang CXX=clang++ configure "$root/build/fuzz" -DKOVRA_LIBFUZZER=ON -DKOVRA_WERROR=ON
    cmake --build "$root/build/fuzz" -j "$jobs"
    ctest --test-dir "$root/build/fuzz" --output-on-failure -j "$jobs"
    ;;
  fuzz)
    install_packages
    name=${2:?fuzz target name, e.g. jpeg_segments}
    seconds=${3:-600}
    CC=clang CXX=clang++ configure "$root/build/fuzz" -DKOVRA_LIBFUZZER=ON
    cmake --build "$root/build/fuzz" -j "$jobs" --target "${name}_fuzzer"
    mkdir -p "$root/fuzz/out/$name"
    "$root/build/fuzz/fuzz/${name}_fuzzer" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
      "$root/fuzz/out/$name" "$root/fuzz/corpus/$name"
    ;;
  *)
    echo "usage: $0 run|test|fuzz NAME [SECONDS]" >&2
    exit 2
    ;;
esac
