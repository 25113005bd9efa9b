#!/usr/bin/env bash
# A try-out of several instances behind the reverse proxy, on loopback: N instances of
# a calculation (default: the staged demo), each in a folder of its own made by
# deploy/make-instance.sh and all sharing the calculation's DATA/, and HAProxy in the
# foreground with deploy/haproxy.cfg made to fit (its address, one server line per
# instance, its log in the run folder). Prints the address and the instances; Ctrl-C
# (or SIGTERM) stops everything.
#
# Usage: scripts/run-cluster.sh N [calculation folder]
#   without a folder: the demo, staged into $BUILD/demo (BUILD: default "build")
# Environment:
#   ORVWS_PROXY_PORT   the proxy's port (default 8000)
#   ORVWS_FIRST_PORT   the first instance's port; the others follow (default 8101)
#   ORVWS_CLUSTER_DIR  the run folder: instances/, haproxy.cfg, the output of each
#                      program (default: a new temporary folder, removed at the end)
set -euo pipefail

cd "$(dirname "$0")/.."
root=$PWD

usage() {
  echo "usage: $0 N [calculation folder]   (N from 1 to 32)" >&2
  exit 2
}
[ $# -ge 1 ] && [ $# -le 2 ] || usage
count=$1
case "$count" in '' | *[!0-9]*) usage ;; esac
[ "$count" -ge 1 ] && [ "$count" -le 32 ] || usage

haproxy=$(command -v haproxy || true)
[ -n "$haproxy" ] || [ ! -x /usr/sbin/haproxy ] || haproxy=/usr/sbin/haproxy
if [ -z "$haproxy" ]; then
  echo "run-cluster: haproxy is not installed (scripts/install-deps.sh installs it)" >&2
  exit 1
fi

if [ $# -ge 2 ]; then
  calc=$2
else
  build=${BUILD:-build}
  ./scripts/stage-demo.sh "$build" >/dev/null
  calc="$build/demo"
fi
calc=$(realpath "$calc")
proxy_port=${ORVWS_PROXY_PORT:-8000}
first_port=${ORVWS_FIRST_PORT:-8101}

if [ -n "${ORVWS_CLUSTER_DIR:-}" ]; then
  run=$ORVWS_CLUSTER_DIR
  mkdir -p "$run"
  remove_run=no
else
  run=$(mktemp -d "${TMPDIR:-/tmp}/orv-cluster-XXXXXX")
  remove_run=yes
fi
run=$(realpath "$run")

pids=()
stopping=no
stop() {
  [ "$stopping" = no ] || return 0
  stopping=yes
  trap - INT TERM
  echo "run-cluster: stopping"
  for pid in "${pids[@]}"; do kill -TERM "$pid" 2>/dev/null || true; done
  for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
  [ "$remove_run" = no ] || rm -rf "$run"
  echo "run-cluster: stopped"
}
trap 'stop; exit 130' INT
trap 'stop; exit 143' TERM
trap stop EXIT

# Waits (at most 20 s) until FILE holds TEXT, or fails when process PID ended first.
wait_for() {
  local file=$1 text=$2 pid=$3 i
  for ((i = 0; i < 200; i++)); do
    grep -q "$text" "$file" 2>/dev/null && return 0
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
  done
  echo "run-cluster: no \"$text\" from $file:" >&2
  cat "$file" >&2 || true
  return 1
}

mkdir -p "$run/instances"
ports=()
for ((i = 0; i < count; i++)); do
  port=$((first_port + i))
  ports+=("$port")
  "$root/deploy/make-instance.sh" "$calc" "$run/instances/$port" "$port" >/dev/null
  "$run/instances/$port/ORVWS" -SERVE </dev/null >"$run/instances/$port.out" 2>&1 &
  pids+=($!)
  echo "run-cluster: instance $port (pid $!) in $run/instances/$port"
done
for ((i = 0; i < count; i++)); do
  wait_for "$run/instances/${ports[$i]}.out" "serving on" "${pids[$i]}"
done

# The proxy's configuration: deploy/haproxy.cfg with this run's address, its log on
# its standard output, and the first server line repeated once per instance.
awk -v proxy_port="$proxy_port" -v ports="${ports[*]}" '
  /^[ \t]*bind / { sub(/bind .*/, "bind 127.0.0.1:" proxy_port) }
  /^[ \t]*log \/dev\/log/ { sub(/log .*/, "log stdout format raw local0") }
  /^[ \t]*server / {
    if (!done) {
      n = split(ports, p, " ")
      match($0, /127\.0\.0\.1:[0-9]+/)
      first = substr($0, RSTART + 10, RLENGTH - 10)
      for (i = 1; i <= n; i++) { line = $0; gsub(first, p[i], line); print line }
      done = 1
    }
    next
  }
  { print }' "$root/deploy/haproxy.cfg" >"$run/haproxy.cfg"
"$haproxy" -c -q -f "$run/haproxy.cfg"
"$haproxy" -db -f "$run/haproxy.cfg" </dev/null >"$run/haproxy.log" 2>&1 &
pids+=($!)
proxy_pid=$!
echo "run-cluster: proxy on port $proxy_port (pid $proxy_pid), configuration $run/haproxy.cfg"

# Up once a request through it reaches an instance.
up=no
for ((i = 0; i < 200; i++)); do
  reply=$( (exec 3<>"/dev/tcp/127.0.0.1/$proxy_port" &&
    printf 'GET /$/ping HTTP/1.0\r\nHost: 127.0.0.1\r\n\r\n' >&3 && timeout 5 cat <&3) 2>/dev/null || true)
  case "$reply" in *Pong*) up=yes; break ;; esac
  kill -0 "$proxy_pid" 2>/dev/null || break
  sleep 0.1
done
if [ "$up" = no ]; then
  echo "run-cluster: the proxy does not answer:" >&2
  cat "$run/haproxy.log" >&2
  exit 1
fi

echo "run-cluster: open http://127.0.0.1:$proxy_port/\$/start (Ctrl-C stops everything)"
# Until a signal; an instance that ends (or is killed) leaves the others running.
wait "$proxy_pid" || true
echo "run-cluster: the proxy ended:" >&2
tail -n 20 "$run/haproxy.log" >&2
exit 1
