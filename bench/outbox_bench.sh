#!/usr/bin/env bash
# The outbox with COUNT 24 MP photos and two pyftpdlib targets on 127.0.0.1:
#  - kovra-cli upload to both targets (queuing, then both targets sent side by
#    side over one kept session each) against curl -T sending the same files
#    over one connection, to one target and to both in turn, with wall time
#    and peak memory;
#  - the queuing alone (copies built, spooled durably, items recorded)
#    against cp of the same files and a sync;
#  - the window: an Upload to both targets through the real main window
#    (offscreen), the longest stall of its event loop while the outbox sends.
#   bench/outbox_bench.sh [DIR] [COUNT]   (default /var/tmp/kovra-bench-upload, 100 files)
# The folder must be on a real disk, not tmpfs, and outside the repository.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
dir=${1:-/var/tmp/kovra-bench-upload}
count=${2:-100}
build="$root/build/bench"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DKOVRA_BUILD_BENCH=ON -DKOVRA_BUILD_TESTS=OFF -DKOVRA_BUILD_UI=ON >/dev/null
cmake --build "$build" -j 2 --target kovra_make_corpus kovra-cli kovra_bench_outbox_queue \
  kovra_bench_outbox_window
cli="$build/kovra-cli"

work=$(mktemp -d "${TMPDIR:-/var/tmp}/kovra-outbox-bench.XXXXXX")
cleanup() {
  [ -f "$work/pids" ] && xargs kill <"$work/pids" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
cfg="$work/kovra.cfg"
export HOME="$work" XDG_CONFIG_HOME="$work/xdg" XDG_STATE_HOME="$work/state"

if [ ! -f "$dir/.prepared" ] || [ "$(ls "$dir"/*.jpg | wc -l)" -ne "$count" ]; then
  rm -rf "$dir"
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

start_server() {  # name -> port
  mkdir -p "$work/$1"
  # Its output goes elsewhere: the command substitution that calls this
  # would otherwise wait for the server to end.
  /usr/bin/python3 "$root/tests/upload/ftp_server.py" "$work/$1" "$work/$1.port" "$work/$1.log" \
    "$1" "$1-pass" >/dev/null 2>&1 &
  echo $! >>"$work/pids"
  for _ in $(seq 100); do [ -s "$work/$1.port" ] && break; sleep 0.1; done
  cat "$work/$1.port"
}
port_a=$(start_server agency)
port_b=$(start_server stock)

"$cli" --config "$cfg" settings set AuthorNameEng=Bench AuthorFamilyEng=Mark Photocode=BM \
  SaveUploadedFile=false
printf 'agency-pass\n' | "$cli" --config "$cfg" settings add-target --name Agency --source hlv \
  --host 127.0.0.1 --port "$port_a" --user agency --password-stdin
printf 'stock-pass\n' | "$cli" --config "$cfg" settings add-target --name Stock --source shutter \
  --host 127.0.0.1 --port "$port_b" --user stock --password-stdin
# The built-in agency target of a new configuration points nowhere.
"$cli" --config "$cfg" settings remove-target Halvane
cat "${files[@]}" >/dev/null   # warm page cache

measure() {  # label, command...
  local label=$1
  shift
  rm -rf "$work"/agency/* "$work"/stock/* "$XDG_STATE_HOME"
  sync
  /usr/bin/time -f "%e %M" -o "$work/time" "$@" >/dev/null 2>"$work/err" || {
    cat "$work/err"
    exit 1
  }
  read -r seconds kib <"$work/time"
  printf '%-44s %7.2f s  %8.1f MB peak  (%d + %d files arrived)\n' "$label" "$seconds" \
    "$(echo "$kib / 1024" | bc -l)" "$(ls "$work/agency" | wc -l)" "$(ls "$work/stock" | wc -l)"
}

echo "$count files, $(echo "$total / 1048576" | bc) MB in all, largest $(echo "$largest / 1048576" | bc -l | cut -c1-5) MB"
for round in 1 2 3; do
  echo "== round $round"
  measure "kovra-cli upload, both targets" "$cli" --config "$cfg" upload "${files[@]}"
  measure "curl -T, one connection, one target" curl -sS -T "{$(IFS=,; echo "${files[*]}")}" \
    "ftp://127.0.0.1:$port_a/" --user agency:agency-pass
  measure "curl -T, one connection per target, in turn" sh -c '
    set -e
    curl -sS -T "{$1}" "ftp://127.0.0.1:$2/" --user agency:agency-pass
    curl -sS -T "{$1}" "ftp://127.0.0.1:$3/" --user stock:stock-pass
  ' sh "$(IFS=,; echo "${files[*]}")" "$port_a" "$port_b"
done

echo "== queuing alone (nothing sent)"
for round in 1 2 3; do
  rm -rf "$XDG_STATE_HOME" "$work/copy"
  sync
  "$build/bench/kovra_bench_outbox_queue" "$cfg" "$XDG_STATE_HOME/kovra" "$dir"
  sync
  t0=$(date +%s.%N)
  mkdir -p "$work/copy" && cp "${files[@]}" "$work/copy/" && sync
  t1=$(date +%s.%N)
  echo "cp and sync of the same files: $(echo "$t1 - $t0" | bc) s"
done

echo "== through the window"
rm -rf "$work"/agency/* "$work"/stock/* "$XDG_STATE_HOME"
"$build/bench/kovra_bench_outbox_window" "$cfg" "$dir"
echo "($(ls "$work/agency" | wc -l) + $(ls "$work/stock" | wc -l) files arrived)"
