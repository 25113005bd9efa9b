#!/usr/bin/env bash
# New TLS connections per second: this server's TLS listener against Debian's nginx
# (one worker), side by side on loopback, with the same certificate.
#
#   bench/tls_handshake.sh [BUILD_DIR] [SECONDS_PER_RUN] [ROUNDS]
#
# For an ECDSA P-256 and an RSA 2048 certificate (made with the `openssl` command) it
# starts bench_transport_server --tls-dir (the application's HTTP server, a 300-byte
# page through the full packet path) and nginx with the same page and certificate,
# then runs bench_tls_handshake_load at 16 and 64 connections against each: every
# connection a full handshake, one GET, "Connection: close". Rounds interleave the two
# servers (ROUNDS, default 3, of SECONDS_PER_RUN, default 5). One more run per server
# and connection count offers the previous session (resumption). Reports connections
# per second (mean over the rounds), CPU time per connection of the server process(es)
# and the ratios. Installs nginx with apt-get when it is missing; everything it starts
# is stopped on exit.
set -euo pipefail
cd "$(dirname "$0")/.."

build=${1:-build}
seconds=${2:-5}
rounds=${3:-3}
server_bin=$build/bin/bench_transport_server
load_bin=$build/bin/bench_tls_handshake_load
connections=(16 64)

. bench/lib.sh

for b in "$server_bin" "$load_bin"; do
  if [ ! -x "$b" ]; then
    echo "missing $b: cmake --build $build --target bench_transport_server bench_tls_handshake_load" >&2
    exit 1
  fi
done
ensure_tools nginx:nginx
begin_bench tls-bench
server_pid=""
nginx_pid=""

start_servers() {  # certificate directory
  local certs=$1
  mkdir -p "$tmp/www" "$tmp/nginx"
  "$server_bin" --port 0 --port-file "$tmp/port" --page-file "$tmp/www/index.html" \
    --tls-dir "$certs" >"$tmp/server.log" 2>&1 &
  server_pid=$!
  pids+=("$server_pid")
  for _ in $(seq 1 100); do [ -s "$tmp/port" ] && break; sleep 0.1; done
  orv_port=$(cat "$tmp/port")
  wait_for_port "$orv_port"

  nginx_port=$(free_port)
  local user_line=""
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
  keepalive_timeout 0;
  default_type text/html;
  client_body_temp_path $tmp/nginx/body;
  proxy_temp_path $tmp/nginx/proxy;
  fastcgi_temp_path $tmp/nginx/fastcgi;
  uwsgi_temp_path $tmp/nginx/uwsgi;
  scgi_temp_path $tmp/nginx/scgi;
  ssl_protocols TLSv1.2 TLSv1.3;
  ssl_session_cache shared:BENCH:4m;
  server {
    listen 127.0.0.1:$nginx_port ssl backlog=511;
    ssl_certificate $certs/cert.pem;
    ssl_certificate_key $certs/key.pem;
    root $tmp/www;
  }
}
CONF
  /usr/sbin/nginx -c "$tmp/nginx/nginx.conf" -p "$tmp/nginx" >"$tmp/nginx/stdout.log" 2>&1 &
  nginx_pid=$!
  pids+=("$nginx_pid")
  wait_for_port "$nginx_port"
}
stop_servers() {
  local pid
  for pid in $server_pid $nginx_pid; do kill "$pid" 2>/dev/null || true; done
  for pid in $server_pid $nginx_pid; do wait "$pid" 2>/dev/null || true; done
  server_pid=""
  nginx_pid=""
  pids=()
  rm -f "$tmp/port"
}
pids_of() {
  if [ "$1" = orv ]; then echo "$server_pid"; else echo "$nginx_pid $(pgrep -P "$nginx_pid" | tr '\n' ' ')"; fi
}

run_load() {  # key name port connections mode(full|resume) -> appends "rate cpu_us" to a file
  local key=$1 name=$2 port=$3 conns=$4 mode=$5 pids t0 t1 out
  pids=$(pids_of "$name")
  # shellcheck disable=SC2086
  t0=$(cpu_ticks $pids)
  out=$("$load_bin" --port "$port" --connections "$conns" --seconds "$seconds" \
    $([ "$mode" = resume ] && echo --resume))
  # shellcheck disable=SC2086
  t1=$(cpu_ticks $pids)
  local rate completed failed resumed
  rate=$(sed -n 's/.* rate=\([0-9.]*\).*/\1/p' <<<"$out")
  completed=$(sed -n 's/.* completed=\([0-9]*\).*/\1/p' <<<"$out")
  failed=$(sed -n 's/.* failed=\([0-9]*\).*/\1/p' <<<"$out")
  resumed=$(sed -n 's/.* resumed=\([0-9]*\)%.*/\1/p' <<<"$out")
  local cpu
  cpu=$(awk -v t=$((t1 - t0)) -v hz="$(getconf CLK_TCK)" -v n="$completed" \
    'BEGIN { if (n > 0) printf "%.0f", t * 1e6 / hz / n; else print 0 }')
  echo "$rate $cpu $failed $resumed" >>"$tmp/$key-$name-$conns-$mode"
}

summary() {  # key name conns mode -> "mean_rate mean_cpu failed resumed%"
  awk '{r+=$1; c+=$2; f+=$3; p=$4; n++} END {printf "%.1f %.0f %d %d\n", r/n, c/n, f, p}' \
    "$tmp/$1-$2-$3-$4"
}

echo "bench_tls_handshake_load: ${rounds} interleaved rounds of ${seconds}s per point; one GET of 300 bytes per connection"
for cert in ec rsa; do
  certs="$tmp/certs-$cert"
  mkdir -p "$certs"
  if [ "$cert" = ec ]; then newkey=(-newkey ec -pkeyopt ec_paramgen_curve:P-256); else newkey=(-newkey rsa:2048); fi
  openssl req -x509 "${newkey[@]}" -sha256 -days 2 -nodes -subj /CN=localhost \
    -keyout "$certs/key.pem" -out "$certs/cert.pem" >/dev/null 2>&1
  start_servers "$certs"
  for r in $(seq 1 "$rounds"); do
    for c in "${connections[@]}"; do
      if ((r % 2)); then order=(orv nginx); else order=(nginx orv); fi
      for s in "${order[@]}"; do
        if [ "$s" = orv ]; then p=$orv_port; else p=$nginx_port; fi
        run_load "$cert" "$s" "$p" "$c" full
      done
    done
  done
  for c in "${connections[@]}"; do
    run_load "$cert" orv "$orv_port" "$c" resume
    run_load "$cert" nginx "$nginx_port" "$c" resume
  done
  stop_servers

  echo
  echo "certificate: $([ "$cert" = ec ] && echo 'ECDSA P-256' || echo 'RSA 2048')"
  printf '%-6s %-6s %5s %12s %12s %8s %9s\n' mode server conns "conn/s" "CPU us/conn" failed resumed
  for mode in full resume; do
    for c in "${connections[@]}"; do
      for s in orv nginx; do
        read -r rate cpu failed resumed <<<"$(summary "$cert" "$s" "$c" "$mode")"
        printf '%-6s %-6s %5s %12s %12s %8s %8s%%\n' "$mode" "$s" "$c" "$rate" "$cpu" "$failed" "$resumed"
      done
    done
  done
  for mode in full resume; do
    for c in "${connections[@]}"; do
      read -r a x _ _ <<<"$(summary "$cert" orv "$c" "$mode")"
      read -r b y _ _ <<<"$(summary "$cert" nginx "$c" "$mode")"
      awk -v a="$a" -v b="$b" -v x="$x" -v y="$y" -v c="$c" -v m="$mode" -v k="$cert" \
        'BEGIN { printf "ratio orv/nginx %-3s %-6s at %2d connections: %.2f of the connections per second, %.2f times the CPU per connection\n", k, m, c, a / b, (y > 0 ? x / y : 0) }'
    done
  done
done
