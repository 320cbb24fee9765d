#!/usr/bin/env bash
# Builds the benchmarks and writes the 24 MP corpus they read.
#   bench/make_corpus.sh [DIR] [COUNT]     (default /var/tmp/kovra-bench, 3 files)
# The folder must be on a real disk, not tmpfs, and outside the repository.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
dir=${1:-/var/tmp/kovra-bench}
count=${2:-3}
cmake -S "$root" -B "$root/build/bench" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DKOVRA_BUILD_BENCH=ON -DKOVRA_BUILD_TESTS=OFF -DKOVRA_BUILD_UI=OFF >/dev/null
cmake --build "$root/build/bench" -j 2 --target kovra_make_corpus kovra_bench_thumbnail
"$root/build/bench/bench/kovra_make_corpus" "$dir" "$count" 6000 4000 92
echo "run: KOVRA_BENCH_CORPUS=$dir $root/build/bench/bench/kovra_bench_thumbnail"
