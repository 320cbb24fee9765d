#!/usr/bin/env bash
# Loads and saves photos of a generated 24 MP corpus and compares with the
# peers on the same files.
#   bench/photo_bench.sh [DIR] [COUNT]     (default /var/tmp/kovra-bench-photo, 8 files)
# kovra's save flushes every file to disk; the peers are timed without a
# flush and, for exiv2, also with a sync of each file it wrote.
# The folder must be on a real disk, not tmpfs, and outside the repository.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
dir=${1:-/var/tmp/kovra-bench-photo}
count=${2:-8}
build="$root/build/bench"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DKOVRA_BUILD_BENCH=ON -DKOVRA_BUILD_TESTS=OFF -DKOVRA_BUILD_UI=ON >/dev/null
cmake --build "$build" -j 2 --target kovra_make_corpus kovra_bench_photo kovra-cli

if [ ! -f "$dir/.prepared" ]; then
  mkdir -p "$dir"
  "$build/bench/kovra_make_corpus" "$dir" "$count" 6000 4000 92
  # Camera-like files: an Exif block with a date and a thumbnail.
  exiftool -q -overwrite_original -EXIF:DateTimeOriginal='2019:05:12 14:30:00' \
    -EXIF:Make=Bench -EXIF:Model=Corpus "$dir"/*.jpg
  cfg=$(mktemp -u)  # no file: the built-in defaults
  "$build/kovra-cli" --config "$cfg" thumbnail "$dir"/*.jpg
  touch "$dir/.prepared"
fi
cat "$dir"/*.jpg >/dev/null   # warm page cache

echo "== kovra"
"$build/bench/kovra_bench_photo" "$dir"

work=$(mktemp -d "$dir/peers.XXXXXX")
trap 'rm -rf "$work"' EXIT
n=$(ls "$dir"/*.jpg | wc -l)
ms() { python3 -c "import sys; print('%.2f ms per file' % ((float(sys.argv[2]) - float(sys.argv[1])) * 1000 / $n))" "$@"; }

echo "== durable copy (cp, then sync of the copy)"
t0=$(date +%s.%N)
for f in "$dir"/*.jpg; do cp "$f" "$work/"; sync "$work/$(basename "$f")"; done
t1=$(date +%s.%N); ms "$t0" "$t1"

echo "== exiv2 -pa, one process for all files"
t0=$(date +%s.%N); exiv2 -pa "$dir"/*.jpg >/dev/null 2>&1 || true; t1=$(date +%s.%N); ms "$t0" "$t1"

cat >"$work/exiv2.cmd" <<'CMD'
set Iptc.Application2.Headline String Fire in Moscow
set Iptc.Application2.ObjectName String Fire in Moscow
set Iptc.Application2.Caption String A warehouse burns on the outskirts of the city.
set Iptc.Application2.City String Moscow
add Iptc.Application2.Keywords String fire
add Iptc.Application2.Keywords String moscow
set Xmp.dc.title lang="x-default" Fire in Moscow
set Xmp.dc.description lang="x-default" A warehouse burns on the outskirts of the city.
set Xmp.photoshop.City Moscow
CMD
echo "== exiv2 writing the fields, one process for all files (no flush)"
for f in "$dir"/*.jpg; do cp "$f" "$work/"; done
t0=$(date +%s.%N); exiv2 -m "$work/exiv2.cmd" "$work"/*.jpg; t1=$(date +%s.%N); ms "$t0" "$t1"

echo "== exiv2 writing the fields, one process for all files, then sync of each file"
for f in "$dir"/*.jpg; do cp "$f" "$work/"; done
sync
t0=$(date +%s.%N)
exiv2 -m "$work/exiv2.cmd" "$work"/*.jpg
for f in "$work"/*.jpg; do sync "$f"; done
t1=$(date +%s.%N); ms "$t0" "$t1"

echo "== exiftool writing the fields, one process for all files (no flush)"
for f in "$dir"/*.jpg; do cp "$f" "$work/"; done
t0=$(date +%s.%N)
exiftool -q -overwrite_original -IPTC:Headline='Fire in Moscow' -IPTC:ObjectName='Fire in Moscow' \
  -IPTC:Caption-Abstract='A warehouse burns on the outskirts of the city.' -IPTC:City=Moscow \
  -IPTC:Keywords=fire -IPTC:Keywords=moscow -XMP-dc:Title='Fire in Moscow' \
  -XMP-photoshop:City=Moscow "$work"/*.jpg
t1=$(date +%s.%N); ms "$t0" "$t1"
