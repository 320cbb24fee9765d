#!/usr/bin/env bash
# The instant grid on a folder of 24 MP photos without Exif thumbnails: COUNT
# symbolic links to DISTINCT generated photos, so that the whole corpus sits
# in the page cache. Times djpeg -scale 1/8 on the distinct photos first (the
# yardstick: its time per photo times COUNT, divided by the cores), then on
# every link with one djpeg per core, then the window adding the folder
# (kovra_bench_instant_grid).
#   bench/instant_grid_bench.sh [DIR] [COUNT] [DISTINCT]
#   (default /var/tmp/kovra-bench-grid, 2000, 16)
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
dir=${1:-/var/tmp/kovra-bench-grid}
count=${2:-2000}
distinct=${3:-16}
build="$root/build/bench"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DKOVRA_BUILD_BENCH=ON -DKOVRA_BUILD_TESTS=OFF -DKOVRA_BUILD_UI=ON >/dev/null
cmake --build "$build" -j 2 --target kovra_make_corpus kovra_bench_instant_grid

source="$dir/source"
if [ ! -f "$source/.prepared" ]; then
  mkdir -p "$source"
  "$build/bench/kovra_make_corpus" "$source" "$distinct" 6000 4000 92 >/dev/null
  touch "$source/.prepared"
fi
rm -rf "$dir/photos"
mkdir -p "$dir/photos"
sources=("$source"/photo-*.jpg)
for ((n = 0; n < count; n++)); do
  ln -s "${sources[n % ${#sources[@]}]}" "$dir/photos/$(printf 'DSC_%04d.jpg' "$n")"
done
cat "${sources[@]}" >/dev/null  # into the page cache

cores=$(nproc)
t0=$(date +%s.%N)
for f in "${sources[@]}"; do djpeg -scale 1/8 "$f" >/dev/null; done
t1=$(date +%s.%N)
python3 - "$t0" "$t1" "${#sources[@]}" "$count" "$cores" <<'PY'
import sys
t0, t1, n, count, cores = float(sys.argv[1]), float(sys.argv[2]), *map(int, sys.argv[3:])
per = (t1 - t0) / n
print(f"djpeg -scale 1/8: {per * 1000:.1f} ms per photo; {count} photos on {cores} cores: "
      f"{per * count / cores:.2f} s (x1.2: {1.2 * per * count / cores:.2f} s)")
PY
# The same files through djpeg, one process per file on every core at once,
# at the workers' own lowered priority (nice 10): the yardstick on a machine
# that is busy with other work too.
t0=$(date +%s.%N)
find "$dir/photos" -name '*.jpg' -print0 |
  nice -n 10 xargs -0 -P "$cores" -n 1 djpeg -scale 1/8 -outfile /dev/null
t1=$(date +%s.%N)
python3 -c "import sys; print('djpeg -scale 1/8 on %d cores over the %d links: %.2f s' % (int(sys.argv[3]), int(sys.argv[4]), float(sys.argv[2]) - float(sys.argv[1])))" \
  "$t0" "$t1" "$cores" "$count"
/usr/bin/time -f 'kovra_bench_instant_grid: %e s wall, %U s user, %S s system, %M KB peak' \
  "$build/bench/kovra_bench_instant_grid" "$dir/photos"
