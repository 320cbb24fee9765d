#!/usr/bin/env bash
# Uploads 24 MP photos with kovra-cli to a local pyftpdlib server and compares
# the wall time and peak memory with curl -T sending the same files to the
# same server.
#   bench/upload_bench.sh [DIR] [COUNT]     (default /var/tmp/kovra-bench-upload, 20 files)
# The folder must be on a real disk, not tmpfs, and outside the repository.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
dir=${1:-/var/tmp/kovra-bench-upload}
count=${2:-20}
build="$root/build/bench"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DKOVRA_BUILD_BENCH=ON -DKOVRA_BUILD_TESTS=OFF -DKOVRA_BUILD_UI=OFF >/dev/null
cmake --build "$build" -j 2 --target kovra_make_corpus kovra-cli
cli="$build/kovra-cli"

work=$(mktemp -d "${TMPDIR:-/tmp}/kovra-upload-bench.XXXXXX")
server_pid=""
cleanup() {
  [ -n "$server_pid" ] && kill "$server_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
cfg="$work/kovra.cfg"
export HOME="$work" XDG_CONFIG_HOME="$work/xdg"

if [ ! -f "$dir/.prepared" ]; then
  mkdir -p "$dir"
  "$build/bench/kovra_make_corpus" "$dir" "$count" 6000 4000 92
  # Every required field, the first photo the main photo.
  "$cli" --config "$cfg" set --field HeadlineEng="Bench" --field KeywordsEng="bench" \
    --field DateCreated=2026-12-14 "$dir"/*.jpg >/dev/null
  "$cli" --config "$cfg" set --main-photo on "$(ls "$dir"/*.jpg | head -1)" >/dev/null
  touch "$dir/.prepared"
fi
files=("$dir"/*.jpg)
largest=$(stat -c %s "${files[@]}" | sort -n | tail -1)
total=$(stat -c %s "${files[@]}" | paste -sd+ | bc)

mkdir -p "$work/home"
/usr/bin/python3 "$root/tests/upload/ftp_server.py" "$work/home" "$work/port" "$work/log" \
  bench bench-pass &
server_pid=$!
for _ in $(seq 100); do [ -f "$work/port" ] && break; sleep 0.1; done
port=$(cat "$work/port")

"$cli" --config "$cfg" settings set AuthorNameEng=Bench AuthorFamilyEng=Mark Photocode=BM \
  SaveUploadedFile=false
printf 'bench-pass\n' | "$cli" --config "$cfg" settings add-target --name Bench --source hlv \
  --host 127.0.0.1 --port "$port" --user bench --password-stdin
cat "${files[@]}" >/dev/null   # warm page cache

measure() {  # label, command...
  local label=$1
  shift
  rm -f "$work"/home/*
  /usr/bin/time -f "%e %M" -o "$work/time" "$@" >/dev/null 2>"$work/err" || {
    cat "$work/err"
    exit 1
  }
  read -r seconds kib <"$work/time"
  printf '%-34s %7.2f s  %8.1f MB peak  (%d files arrived)\n' "$label" "$seconds" \
    "$(echo "$kib / 1024" | bc -l)" "$(ls "$work/home" | wc -l)"
}

echo "$count files, $(echo "$total / 1048576" | bc) MB in all, largest $(echo "$largest / 1048576" | bc -l | cut -c1-5) MB"
for round in 1 2 3; do
  echo "== round $round"
  measure "kovra-cli upload" "$cli" --config "$cfg" upload --target Bench "${files[@]}"
  measure "curl -T, one process" curl -sS -T "{$(IFS=,; echo "${files[*]}")}" \
    "ftp://127.0.0.1:$port/" --user bench:bench-pass
  measure "curl -T, one process per file" sh -c '
    port=$1; shift
    for f in "$@"; do curl -sS -T "$f" "ftp://127.0.0.1:$port/" --user bench:bench-pass || exit 1; done
  ' sh "$port" "${files[@]}"
done
