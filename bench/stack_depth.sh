#!/usr/bin/env bash
# How deep the connection threads' stacks go on the deepest paths: the demo server of a
# build (use an AddressSanitizer build for the worst case) serves full page renders and
# solves, then the resident part of every connection thread's stack is read from
# /proc/<pid>/smaps. A stack page once touched stays resident, so the largest resident
# stack is the deepest use. The threads get a stack of an unusual size (1028 KiB) so
# that their mappings can be told from the others.
#
#   bench/stack_depth.sh [BUILD_DIR] [SESSIONS]     (defaults: build 8)
set -euo pipefail
cd "$(dirname "$0")/.."
. bench/lib.sh

build=${1:-build}
sessions=${2:-8}
stack_kib=1028

begin_bench stack-depth

port=$(free_port)
stage_demo "$build" "$tmp/demo" "$port" \
  "[LIMITS]\r\nThreadStackSize=$((stack_kib * 1024))\r\nParkedThreads=1000\r\nParkedThreadIdle=3600\r\nMaxConnectionsPerAddress=0\r\n"
pid=$(start_demo "$tmp/demo" "$port")
pids+=("$pid")
python3 bench/open_sessions.py "$port" "$sessions" --solve >/dev/null
# A thread's stack is one anonymous read-write mapping of the stack size less its guard
# page.
awk -v want="$((stack_kib - 4))" '
  /^[0-9a-f]+-[0-9a-f]+ / { anonymous = (NF == 5 && $2 == "rw-p"); size = 0; next }
  /^Size:/ { size = $2; next }
  /^Rss:/ { if (anonymous && size == want) { n++; if ($2 > max) max = $2; sum += $2 } }
  END { printf "connection thread stacks: %d, deepest %d KiB resident (of %d KiB), mean %.1f KiB\n", n, max, want, (n ? sum / n : 0) }
' "/proc/$pid/smaps"
