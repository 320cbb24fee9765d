#!/usr/bin/env bash
# Writes the corpus of the add-folder benchmark: one 24 MP photo with an Exif
# thumbnail (embedded by exiftool) and COUNT symbolic links to it, so that the
# whole corpus sits in the page cache like a folder that was just copied.
#   bench/make_thumb_corpus.sh [DIR] [COUNT]   (default /var/tmp/kovra-bench-add, 1000)
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
dir=${1:-/var/tmp/kovra-bench-add}
count=${2:-1000}
build="$root/build/bench"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DKOVRA_BUILD_BENCH=ON -DKOVRA_BUILD_TESTS=OFF -DKOVRA_BUILD_UI=ON >/dev/null
cmake --build "$build" -j 2 --target kovra_make_corpus kovra_bench_add_folder
source="$dir/source"
mkdir -p "$source" "$dir/photos"
"$build/bench/kovra_make_corpus" "$source" 1 6000 4000 92
"$build/bench/kovra_make_corpus" "$source/thumb" 1 160 107 80
exiftool -q -overwrite_original "-ThumbnailImage<=$source/thumb/photo-1.jpg" "$source/photo-1.jpg"
for ((n = 1; n <= count; n++)); do
  ln -sf "$source/photo-1.jpg" "$dir/photos/$(printf 'IMG_%04d.jpg' "$n")"
done
echo "run: $build/bench/kovra_bench_add_folder $dir/photos"
