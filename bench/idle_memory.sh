#!/usr/bin/env bash
# Idle resident memory of the foreground server (ORVWS -SERVE with the pump demo), this
# build against a previous build, in one run: ROUNDS interleaved rounds, each starting
# either build in turn, asking it for one "/$/ping" and reading its memory a moment
# later. Prints every round, the medians and their ratio, and for each build the
# desktop toolkit's libraries that `ldd` lists and that the idle process maps.
#
#   bench/idle_memory.sh [BUILD_DIR] [PREVIOUS_BUILD_DIR] [ROUNDS]
#                                    (defaults: build build-previous 5)
#
# PREVIOUS_BUILD_DIR is the build folder of any earlier commit (its bin/ORVWS and
# bin/orv_solver), as for bench/callback_wrk.sh.
set -euo pipefail
cd "$(dirname "$0")/.."
. bench/lib.sh

build=${1:-build}
previous=${2:-build-previous}
rounds=${3:-5}
builds=(previous current)

for b in "$build" "$previous"; do
  for f in "$b/bin/ORVWS" "$b/bin/orv_solver"; do
    [ -x "$f" ] || { echo "missing $f" >&2; exit 1; }
  done
done

begin_bench idle-memory

dir_of() { if [ "$1" = previous ]; then echo "$previous"; else echo "$build"; fi; }
# VmRSS, RssAnon and RssFile (KiB) and the toolkit libraries mapped, of one idle start.
measure() {  # name round
  local name=$1 port pid
  port=$(free_port)
  stage_demo "$(dir_of "$name")" "$tmp/$name-$2" "$port"
  pid=$(start_demo "$tmp/$name-$2" "$port")
  pids+=("$pid")
  python3 -c "import urllib.request; urllib.request.urlopen('http://127.0.0.1:$port/\$/ping').read()"
  sleep 2  # the start's last allocations and the first purge pass settle
  local rss anon file qt
  read -r rss anon file <<<"$(awk '/^VmRSS:/ {r=$2} /^RssAnon:/ {a=$2} /^RssFile:/ {f=$2} END {print r, a, f}' "/proc/$pid/status")"
  qt=$(awk '$6 ~ /libQt/ {print $6}' "/proc/$pid/maps" | sort -u | wc -l)
  kill "$pid"
  wait "$pid" 2>/dev/null || true
  printf '%5s  %-9s %9s %9s %9s %14s\n' "$2" "$name" "$rss" "$anon" "$file" "$qt"
  echo "$rss" >>"$tmp/rss-$name"
  echo "$anon" >>"$tmp/anon-$name"
  echo "$file" >>"$tmp/file-$name"
}

echo "ORVWS -SERVE with the pump demo, idle after one ping; $rounds interleaved rounds"
printf '%5s  %-9s %9s %9s %9s %14s\n' round build "RSS KiB" "anon KiB" "file KiB" "Qt libs mapped"
for round in $(seq 1 "$rounds"); do
  for name in "${builds[@]}"; do measure "$name" "$round"; done
done

echo
echo "medians over $rounds rounds:"
printf '| %-8s | %8s | %8s | %8s |\n' build "RSS MB" "anon MB" "file MB"
for name in "${builds[@]}"; do
  printf '| %-8s | %8.1f | %8.1f | %8.1f |\n' "$name" \
    "$(awk -v v="$(median $(cat "$tmp/rss-$name"))" 'BEGIN {print v / 1024}')" \
    "$(awk -v v="$(median $(cat "$tmp/anon-$name"))" 'BEGIN {print v / 1024}')" \
    "$(awk -v v="$(median $(cat "$tmp/file-$name"))" 'BEGIN {print v / 1024}')"
done
awk -v a="$(median $(cat "$tmp/rss-current"))" -v b="$(median $(cat "$tmp/rss-previous"))" \
  'BEGIN { printf "this build idles at %.2f times the resident memory of the previous one\n", a / b }'
for name in "${builds[@]}"; do
  echo "ldd $(dir_of "$name")/bin/ORVWS, the toolkit's libraries: $(ldd "$(dir_of "$name")/bin/ORVWS" | grep -c 'libQt' || true)"
done
