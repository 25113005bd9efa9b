#!/usr/bin/env bash
# What the access log costs: two copies of this server (the pump demo staged from
# BUILD_DIR, ORVWS -SERVE), one with the access log on (the default) and one with
# "[LOG] AccessLog=0", answering "/$/ping" (the framework's smallest request, where a
# log line weighs most) on fresh connections.
#
# wrk -t2 -c CONNECTIONS -d SECONDS -H "Connection: close", in ROUNDS interleaved rounds
# (each round runs both, in alternating order, so a noisy minute on the shared machine
# hits both). Prints every run, then the medians of requests per second and of the
# server's CPU time per request (user + system, from /proc/<pid>/stat) and the ratios
# on / off; last, the lines the log holds against the requests wrk counted (equal: no
# line dropped).
#
#   bench/access_log_cost.sh [BUILD_DIR] [SECONDS] [ROUNDS] [CONNECTIONS]
#                                                        (defaults: build 10 5 64)
#
# Installs wrk with apt-get when it is missing. Everything it starts is stopped on exit.
set -euo pipefail
cd "$(dirname "$0")/.."
. bench/lib.sh

build=${1:-build}
seconds=${2:-10}
rounds=${3:-5}
conns=${4:-64}

for f in "$build/bin/ORVWS" "$build/bin/orv_solver"; do
  [ -x "$f" ] || { echo "missing $f: make build" >&2; exit 1; }
done
ensure_tools wrk:wrk

begin_bench access-log-cost

on_port=$(free_port)
stage_demo "$build" "$tmp/on" "$on_port"
on_pid=$(start_demo "$tmp/on" "$on_port")
pids+=("$on_pid")
off_port=$(free_port)
stage_demo "$build" "$tmp/off" "$off_port" $'[LOG]\r\nAccessLog=0\r\n'
off_pid=$(start_demo "$tmp/off" "$off_port")
pids+=("$off_pid")

port_of() { case $1 in on) echo "$on_port" ;; off) echo "$off_port" ;; esac; }
pid_of() { case $1 in on) echo "$on_pid" ;; off) echo "$off_pid" ;; esac; }

echo "access log on at :$on_port, off at :$off_port; wrk -t2 -c$conns -d${seconds}s -H \"Connection: close\" /\$/ping; $rounds rounds"
echo
total_on=0
run_wrk() {  # on|off round
  local name=$1 out="$tmp/wrk-$1-$2.txt" t0 t1 rps total cpu
  t0=$(cpu_ticks "$(pid_of "$name")")
  wrk -t2 -c"$conns" -d"${seconds}s" -H "Connection: close" \
    "http://127.0.0.1:$(port_of "$name")/\$/ping" >"$out" 2>&1
  t1=$(cpu_ticks "$(pid_of "$name")")
  rps=$(awk '/^Requests\/sec:/ {print $2}' "$out")
  total=$(awk '/requests in/ {print $1}' "$out")
  cpu=$(awk -v t=$((t1 - t0)) -v hz="$(getconf CLK_TCK)" -v n="$total" \
    'BEGIN { if (n > 0) printf "%.1f", t * 1e6 / hz / n; else print "-" }')
  printf '%5s  %-4s %12s %10s %11s  %s\n' "$2" "$name" "$rps" "$total" "$cpu" \
    "$(awk '/Socket errors|Non-2xx/' "$out" | tr '\n' ' ')"
  echo "$rps" >>"$tmp/rps-$name"
  echo "$cpu" >>"$tmp/cpu-$name"
  [ "$name" = on ] && total_on=$((total_on + total))
  return 0
}

printf '%5s  %-4s %12s %10s %11s  %s\n' round log "requests/s" requests "CPU us/req" errors
for round in $(seq 1 "$rounds"); do
  if ((round % 2)); then order=(on off); else order=(off on); fi
  for s in "${order[@]}"; do run_wrk "$s" "$round"; done
done

echo
ron=$(median $(cat "$tmp/rps-on")); roff=$(median $(cat "$tmp/rps-off"))
con=$(median $(cat "$tmp/cpu-on")); coff=$(median $(cat "$tmp/cpu-off"))
awk -v a="$ron" -v b="$roff" -v c="$con" -v d="$coff" 'BEGIN {
  printf "medians: on %.0f req/s, off %.0f req/s: ratio on/off %.3f\n", a, b, a / b
  printf "CPU per request: on %.1f us, off %.1f us: ratio on/off %.3f\n", c, d, c / d }'
# wrk's count leaves out requests still open when its time ended; the server answers
# (and logs) those too, so the log may hold a few more lines than wrk counted.
sleep 2  # the writer writes at least once a second
echo "access log: $(wc -l <"$tmp/on/ORVWS-access.log") lines for $total_on requests wrk counted; $(grep -c 'access log dropped' "$tmp/on/ORVWS.log" 2>/dev/null || true) drop reports"
