#!/usr/bin/env bash
# The background change request (the callback a typing visitor's page sends) under
# load, this build against a previous build, in one run on loopback.
#
# Both builds' pump demos are staged and started; 64 sessions are opened on each
# through the browser's start sequence (bench/open_sessions.py); then wrk (a load
# generator that stays far from being the bottleneck) replays the callback of those
# sessions round robin (bench/callback_wrk.lua) at 16 and 64 sessions, one connection
# per session, in ROUNDS interleaved rounds. Every round also sends "/$/ping" (the
# framework's smallest request) to each build the same way, at 64 connections, so that
# each callback's cost is also given as a ratio to a ping of the same server in the same
# round: a busy minute on the shared machine moves both alike. Prints every run and the
# medians: requests per second, p50/p99 latency, and the server's CPU time per request
# (user + system from /proc/<pid>/stat), with the ratios of this build to the previous
# one and of each build's callback to its ping.
#
#   bench/callback_wrk.sh [BUILD_DIR] [PREVIOUS_BUILD_DIR] [SECONDS] [ROUNDS]
#                                     (defaults: build build-previous 10 5)
#
# PREVIOUS_BUILD_DIR is the build folder of any earlier commit (its bin/ORVWS and
# bin/orv_solver), for example:
#   git worktree add /tmp/prev <commit> && cmake -S /tmp/prev -B /tmp/prev/build -G Ninja \
#     -DCMAKE_BUILD_TYPE=RelWithDebInfo && cmake --build /tmp/prev/build --target ORVWS orv_solver
set -euo pipefail
cd "$(dirname "$0")/.."
. bench/lib.sh

build=${1:-build}
previous=${2:-build-previous}
seconds=${3:-10}
rounds=${4:-5}
session_counts=(16 64)
ping_connections=64
builds=(previous current)

for b in "$build" "$previous"; do
  for f in "$b/bin/ORVWS" "$b/bin/orv_solver"; do
    [ -x "$f" ] || { echo "missing $f" >&2; exit 1; }
  done
done
ensure_tools wrk:wrk

begin_bench callback-wrk

declare -A port pid
for name in "${builds[@]}"; do
  dir=$build
  [ "$name" = previous ] && dir=$previous
  port[$name]=$(free_port)
  stage_demo "$dir" "$tmp/$name" "${port[$name]}"
  pid[$name]=$(start_demo "$tmp/$name" "${port[$name]}")
  pids+=("${pid[$name]}")
  python3 bench/open_sessions.py "${port[$name]}" 64 >"$tmp/sessions-$name.txt"
done
echo "previous build on :${port[previous]} ($previous), this build on :${port[current]} ($build)"
echo "wrk -t2 -d${seconds}s --latency, one connection per session; $rounds rounds"
echo

run_wrk() {  # build sessions|ping round
  local name=$1 n=$2 out="$tmp/wrk-$1-$2-$3.txt" t0 t1
  t0=$(cpu_ticks "${pid[$name]}")
  if [ "$n" = ping ]; then
    wrk -t2 -c"$ping_connections" -d"${seconds}s" --latency \
      "http://127.0.0.1:${port[$name]}/\$/ping" >"$out" 2>&1
  else
    wrk -t2 -c"$n" -d"${seconds}s" --latency -s bench/callback_wrk.lua \
      "http://127.0.0.1:${port[$name]}/" -- "$tmp/sessions-$name.txt" "$n" >"$out" 2>&1
  fi
  t1=$(cpu_ticks "${pid[$name]}")
  local rps p50 p99 total errors non2xx cpu
  rps=$(awk '/^Requests\/sec:/ {print $2}' "$out")
  p50=$(awk '$1=="50%" {print $2}' "$out")
  p99=$(awk '$1=="99%" {print $2}' "$out")
  total=$(awk '/requests in/ {print $1}' "$out")
  errors=$(awk '/Socket errors/ {sub(/.*Socket errors: /,""); print}' "$out")
  non2xx=$(awk '/Non-2xx/ {print $NF}' "$out")
  cpu=$(awk -v t=$((t1 - t0)) -v hz="$(getconf CLK_TCK)" -v n="$total" \
    'BEGIN { if (n > 0) printf "%.1f", t * 1e6 / hz / n; else print "-" }')
  printf '%5s  %-9s %8s %12s %10s %10s %11s  %s%s\n' "$3" "$name" "$n" "$rps" "$p50" "$p99" "$cpu" \
    "${errors:-no socket errors}" "${non2xx:+, non-2xx: $non2xx}"
  echo "$rps" >>"$tmp/rps-$name-$n"
  echo "$cpu" >>"$tmp/cpu-$name-$n"
  to_ms "$p50" >>"$tmp/p50-$name-$n"
  to_ms "$p99" >>"$tmp/p99-$name-$n"
}
# wrk's latencies ("812.00us", "1.20ms", "2.01s") in ms.
to_ms() {
  awk -v v="$1" 'BEGIN { n = v + 0; if (v ~ /us$/) n /= 1000; else if (v ~ /[0-9]s$/ && v !~ /ms$/) n *= 1000; printf "%.2f\n", n }'
}

printf '%5s  %-9s %8s %12s %10s %10s %11s  %s\n' round build sessions "requests/s" p50 p99 "CPU us/req" errors
for round in $(seq 1 "$rounds"); do
  for n in ping "${session_counts[@]}"; do
    for name in "${builds[@]}"; do run_wrk "$name" "$n" "$round"; done
  done
  # This round's callback cost in pings of the same server.
  for n in "${session_counts[@]}"; do
    for name in "${builds[@]}"; do
      awk -v a="$(tail -n 1 "$tmp/cpu-$name-$n")" -v b="$(tail -n 1 "$tmp/cpu-$name-ping")" \
        'BEGIN { if (b > 0) printf "%.3f\n", a / b }' >>"$tmp/pings-$name-$n"
    done
  done
done

echo
echo "medians over $rounds rounds:"
printf '| %8s | %-8s | %10s | %8s | %8s | %10s |\n' sessions build "requests/s" "p50 ms" "p99 ms" "CPU us/req"
for n in ping "${session_counts[@]}"; do
  for name in "${builds[@]}"; do
    printf '| %8s | %-8s | %10.0f | %8.2f | %8.2f | %10.1f |\n' "$n" "$name" \
      "$(median $(cat "$tmp/rps-$name-$n"))" "$(median $(cat "$tmp/p50-$name-$n"))" \
      "$(median $(cat "$tmp/p99-$name-$n"))" "$(median $(cat "$tmp/cpu-$name-$n"))"
  done
done
for n in "${session_counts[@]}"; do
  awk -v n="$n" -v a="$(median $(cat "$tmp/rps-current-$n"))" -v b="$(median $(cat "$tmp/rps-previous-$n"))" \
    -v x="$(median $(cat "$tmp/cpu-current-$n"))" -v y="$(median $(cat "$tmp/cpu-previous-$n"))" \
    'BEGIN { printf "%2d sessions: this build %.2f times the requests per second of the previous one, %.2f times its CPU per request\n", n, a / b, x / y }'
done
for n in "${session_counts[@]}"; do
  for name in "${builds[@]}"; do
    echo "$n sessions, $name build: a callback costs $(median $(cat "$tmp/pings-$name-$n")) pings' CPU (median of the rounds' ratios: $(tr '\n' ' ' <"$tmp/pings-$name-$n"))"
  done
done
