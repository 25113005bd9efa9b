#!/usr/bin/env bash
# Fresh-connection load test of the transport, side by side on loopback:
#
#   orvws     this server (the pump demo staged from BUILD_DIR, ORVWS -SERVE) answering
#             "/$/ping", the framework's smallest request;
#   nginx     Debian's nginx, one worker, serving the same answer body from a file;
#   c-thread  a plain C server that starts one thread per connection with glibc's
#             stack cache (bench/thread_per_connection_server.c), sending exactly the
#             bytes this server sends.
#
# wrk -t2 -d SECONDS --latency -H "Connection: close" at 16, 64 and 256 connections, in
# ROUNDS interleaved rounds (every round runs every server at every concurrency in
# turn, so a noisy minute on the shared machine hits all of them). Prints every run,
# then per concurrency the medians of requests per second and of the server's CPU time
# per request (user + system of all its processes, from /proc/<pid>/stat), and the
# ratios. Then opens 1,000 idle connections to this server and reports the resident
# memory and threads they cost.
#
#   bench/transport_wrk.sh [BUILD_DIR] [SECONDS] [ROUNDS]     (defaults: build 10 3)
#
# KEEPALIVE=1 measures kept connections instead: this server with [HTTP] KeepAlive=1,
# nginx with keep-alive on, the C server keeping each connection on its thread, and wrk
# sending request after request on each connection (no "Connection: close"); the idle
# connections part is left out.
#
# NGINX_LISTEN_OPTIONS adds options to nginx's listen line, for example "deferred" (its
# own way of taking a connection only once data has arrived, off by default in nginx;
# this server does so by default, see [LIMITS] FirstDataWait).
#
# Installs wrk and nginx-light with apt-get when they are missing. Everything it starts
# is stopped on exit.
set -euo pipefail
cd "$(dirname "$0")/.."
. bench/lib.sh

build=${1:-build}
seconds=${2:-10}
rounds=${3:-3}
connections=(16 64 256)
servers=(orvws nginx c-thread)
idle_count=1000
keep_alive=${KEEPALIVE:-0}
orv_ini=""
nginx_keepalive="keepalive_timeout 0;"
close_header=(-H "Connection: close")
if [ "$keep_alive" = 1 ]; then
  orv_ini=$'[HTTP]\r\nKeepAlive=1\r\n'
  nginx_keepalive="keepalive_timeout 65; keepalive_requests 100000000;"
  close_header=()
fi

for f in "$build/bin/ORVWS" "$build/bin/orv_solver"; do
  [ -x "$f" ] || { echo "missing $f: make build" >&2; exit 1; }
done
ensure_tools wrk:wrk nginx:nginx-light cc:gcc

begin_bench transport-wrk

# --- this server --------------------------------------------------------------------
orv_port=$(free_port)
stage_demo "$build" "$tmp/demo" "$orv_port" "$orv_ini"
orv_pid=$(start_demo "$tmp/demo" "$orv_port")
pids+=("$orv_pid")
# The whole answer to a ping as the load asks for it, captured once: the references
# send it. Read up to its Content-Length (a kept connection stays open).
python3 - "$orv_port" "$tmp/answer" "$tmp/body" "$keep_alive" <<'PY'
import socket, sys
s = socket.create_connection(("127.0.0.1", int(sys.argv[1])))
close = b"" if sys.argv[4] == "1" else b"Connection: close\r\n"
s.sendall(b"GET /$/ping HTTP/1.1\r\nHost: 127.0.0.1\r\n" + close + b"\r\n")
data = b""
while b"\r\n\r\n" not in data:
    data += s.recv(65536)
head, body = data.split(b"\r\n\r\n", 1)
length = [int(l.split(b":")[1]) for l in head.split(b"\r\n") if l.lower().startswith(b"content-length:")][0]
while len(body) < length:
    body += s.recv(65536)
open(sys.argv[2], "wb").write(head + b"\r\n\r\n" + body)
open(sys.argv[3], "wb").write(body)
PY

# --- nginx with its own configuration -----------------------------------------------
nginx_port=$(free_port)
mkdir -p "$tmp/nginx" "$tmp/www"
cp "$tmp/body" "$tmp/www/ping"
user_line=""
[ "$(id -u)" -eq 0 ] && user_line="user root;"
cat >"$tmp/nginx/nginx.conf" <<CONF
$user_line
worker_processes 1;
daemon off;
pid $tmp/nginx/nginx.pid;
error_log $tmp/nginx/error.log;
events { worker_connections 4096; }
http {
  access_log off;
  $nginx_keepalive
  sendfile on;
  default_type text/plain;
  client_body_temp_path $tmp/nginx/body;
  proxy_temp_path $tmp/nginx/proxy;
  fastcgi_temp_path $tmp/nginx/fastcgi;
  uwsgi_temp_path $tmp/nginx/uwsgi;
  scgi_temp_path $tmp/nginx/scgi;
  server {
    listen 127.0.0.1:$nginx_port backlog=511 ${NGINX_LISTEN_OPTIONS:-};
    root $tmp/www;
  }
}
CONF
/usr/sbin/nginx -c "$tmp/nginx/nginx.conf" -p "$tmp/nginx" >"$tmp/nginx/stdout.log" 2>&1 &
nginx_pid=$!
pids+=("$nginx_pid")
wait_for_port "$nginx_port"

# --- the C thread-per-connection server ---------------------------------------------
cc -O2 -pthread -o "$tmp/c-thread" bench/thread_per_connection_server.c
c_port=$(free_port)
KEEPALIVE=$keep_alive "$tmp/c-thread" "$c_port" "$tmp/answer" &
c_pid=$!
pids+=("$c_pid")
wait_for_port "$c_port"

port_of() { case $1 in orvws) echo "$orv_port" ;; nginx) echo "$nginx_port" ;; c-thread) echo "$c_port" ;; esac; }
path_of() { case $1 in orvws) echo '/$/ping' ;; nginx) echo /ping ;; c-thread) echo /ping ;; esac; }
pids_of() {
  case $1 in
    orvws) echo "$orv_pid" ;;
    nginx) echo "$nginx_pid $(pgrep -P "$nginx_pid" | tr '\n' ' ')" ;;
    c-thread) echo "$c_pid" ;;
  esac
}

echo "orvws on :$orv_port, nginx (1 worker) on :$nginx_port, c-thread on :$c_port"
echo "answer: $(wc -c <"$tmp/answer") bytes ($(wc -c <"$tmp/body") of body); wrk -t2 -d${seconds}s --latency ${close_header[*]:+-H \"Connection: close\"}; $rounds rounds; load average $(cut -d' ' -f1-3 /proc/loadavg)"
echo

run_wrk() {  # server connections round
  local name=$1 c=$2 out="$tmp/wrk-$1-$2-$3.txt" p t0 t1
  p=$(pids_of "$name")
  # shellcheck disable=SC2086
  t0=$(cpu_ticks $p)
  wrk -t2 -c"$c" -d"${seconds}s" --latency "${close_header[@]}" \
    "http://127.0.0.1:$(port_of "$name")$(path_of "$name")" >"$out" 2>&1
  # shellcheck disable=SC2086
  t1=$(cpu_ticks $p)
  local rps p50 p99 total errors non2xx cpu
  rps=$(awk '/^Requests\/sec:/ {print $2}' "$out")
  p50=$(awk '$1=="50%" {print $2}' "$out")
  p99=$(awk '$1=="99%" {print $2}' "$out")
  total=$(awk '/requests in/ {print $1}' "$out")
  errors=$(awk '/Socket errors/ {sub(/.*Socket errors: /,""); print}' "$out")
  non2xx=$(awk '/Non-2xx/ {print $NF}' "$out")
  cpu=$(awk -v t=$((t1 - t0)) -v hz="$(getconf CLK_TCK)" -v n="$total" \
    'BEGIN { if (n > 0) printf "%.1f", t * 1e6 / hz / n; else print "-" }')
  printf '%5s  %-9s %5s %12s %10s %10s %11s  %s%s\n' "$3" "$name" "$c" "$rps" "$p50" "$p99" "$cpu" \
    "${errors:-no socket errors}" "${non2xx:+, non-2xx: $non2xx}"
  echo "$rps" >>"$tmp/rps-$name-$c"
  echo "$cpu" >>"$tmp/cpu-$name-$c"
  echo "$p99" | awk '{ n = $1 + 0; if ($1 ~ /us$/) n /= 1000; else if ($1 ~ /[0-9]s$/ && $1 !~ /ms$/) n *= 1000; printf "%.3f\n", n }' >>"$tmp/p99-$name-$c"
}

printf '%5s  %-9s %5s %12s %10s %10s %11s  %s\n' round server conns "requests/s" p50 p99 "CPU us/req" errors
for round in $(seq 1 "$rounds"); do
  for c in "${connections[@]}"; do
    for s in "${servers[@]}"; do run_wrk "$s" "$c" "$round"; done
  done
done

echo
echo "medians over $rounds rounds:"
printf '| %5s | %12s | %12s | %12s | %14s | %16s | %22s |\n' conns "orvws req/s" "nginx req/s" "c-thread req/s" "orvws / nginx" "orvws / c-thread" "CPU us/req o / n / c"
for c in "${connections[@]}"; do
  o=$(median $(cat "$tmp/rps-orvws-$c")); n=$(median $(cat "$tmp/rps-nginx-$c")); t=$(median $(cat "$tmp/rps-c-thread-$c"))
  co=$(median $(cat "$tmp/cpu-orvws-$c")); cn=$(median $(cat "$tmp/cpu-nginx-$c")); ct=$(median $(cat "$tmp/cpu-c-thread-$c"))
  awk -v c="$c" -v o="$o" -v n="$n" -v t="$t" -v co="$co" -v cn="$cn" -v ct="$ct" 'BEGIN {
    printf "| %5d | %12.0f | %12.0f | %12.0f | %14.2f | %16.2f | %22s |\n", c, o, n, t, o / n, o / t, co " / " cn " / " ct }'
done
for c in "${connections[@]}"; do
  awk -v c="$c" -v a="$(median $(cat "$tmp/cpu-orvws-$c"))" -v b="$(median $(cat "$tmp/cpu-c-thread-$c"))" \
    'BEGIN { printf "CPU per request at %3d connections: orvws %.2f times the c-thread server\n", c, a / b }'
done
for c in "${connections[@]}"; do
  awk -v c="$c" -v o="$(median $(cat "$tmp/p99-orvws-$c"))" -v n="$(median $(cat "$tmp/p99-nginx-$c"))" \
    -v t="$(median $(cat "$tmp/p99-c-thread-$c"))" \
    'BEGIN { printf "p99 at %3d connections: orvws %.2f ms, nginx %.2f ms, c-thread %.2f ms: orvws %.2f times nginx, c-thread %.2f times nginx\n", c, o, n, t, o / n, t / n }'
done
echo "load average at the end: $(cut -d' ' -f1-3 /proc/loadavg)"
echo
[ "$keep_alive" = 1 ] && exit 0

# --- idle connections ---------------------------------------------------------------
status_of() { awk '/^VmRSS:/ {r=$2} /^Threads:/ {t=$2} END {print r, t}' "/proc/$1/status"; }
fds_of() { find "/proc/$1/fd" -mindepth 1 -maxdepth 1 2>/dev/null | wc -l; }
read -r rss0 thr0 <<<"$(status_of "$orv_pid")"
fd0=$(fds_of "$orv_pid")
python3 - "$orv_port" "$idle_count" >"$tmp/idle.out" 2>&1 <<'PY' &
import socket, sys, time
port, count = int(sys.argv[1]), int(sys.argv[2])
held = [socket.create_connection(("127.0.0.1", port)) for _ in range(count)]
print("open", len(held), flush=True)
time.sleep(18)  # below the first data wait plus the head time-out, which end them
PY
idle_pid=$!
pids+=("$idle_pid")
for _ in $(seq 1 200); do grep -q '^open' "$tmp/idle.out" 2>/dev/null && break; sleep 0.1; done
# Let the server take every connection: a silent one reaches it only after the first
# data wait (a second), a few only after a resent SYN; wait (at most 10 s) until it
# holds a descriptor for each.
for _ in $(seq 1 20); do
  [ "$(fds_of "$orv_pid")" -ge $((fd0 + idle_count)) ] && break
  sleep 0.5
done
read -r rss1 thr1 <<<"$(status_of "$orv_pid")"
kill "$idle_pid" 2>/dev/null || true
awk -v a="$rss0" -v b="$rss1" -v n="$idle_count" -v t0="$thr0" -v t1="$thr1" 'BEGIN {
  printf "orvws idle: RSS %d KiB -> %d KiB with %d idle connections (%.1f KiB each), threads %d -> %d\n", a, b, n, (b - a) / n, t0, t1 }'
