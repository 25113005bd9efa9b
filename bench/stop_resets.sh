#!/usr/bin/env bash
# A stop under load must answer, not reset: the demo server is started and stopped
# (SIGTERM) ROUNDS times while CLIENTS clients on loopback request "/$/ping" in a loop,
# one request per connection, until the server is gone. Each request ends in one of:
#   answered  a whole answer (status line, headers, the body to its Content-Length)
#   refused   the connection was not accepted (the server no longer takes new ones)
#   reset     accepted, then reset or closed before the whole answer came
# Prints the counts of each round and the totals; "reset" must stay 0.
#
#   bench/stop_resets.sh [BUILD_DIR] [ROUNDS] [CLIENTS]     (defaults: build 20 32)
set -euo pipefail
cd "$(dirname "$0")/.."
. bench/lib.sh

build=${1:-build}
rounds=${2:-20}
clients=${3:-32}
for f in "$build/bin/ORVWS" "$build/bin/orv_solver"; do
  [ -x "$f" ] || { echo "missing $f: make build" >&2; exit 1; }
done

begin_bench stop_resets
port=$(free_port)
stage_demo "$build" "$tmp/demo" "$port"

total_answered=0 total_refused=0 total_reset=0
for round in $(seq 1 "$rounds"); do
  server_pid=$(start_demo "$tmp/demo" "$port")
  pids=("$server_pid")
  counts=$(python3 - "$port" "$clients" "$server_pid" <<'PY'
import os, signal, socket, sys, threading, time
port, clients, server = int(sys.argv[1]), int(sys.argv[2]), int(sys.argv[3])
request = b"GET /$/ping HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n"
counts = {"answered": 0, "refused": 0, "reset": 0}
lock = threading.Lock()
stopped = threading.Event()

def whole(reply):
    head, sep, body = reply.partition(b"\r\n\r\n")
    if not sep or not head.startswith(b"HTTP/1."):
        return False
    for line in head.split(b"\r\n")[1:]:
        name, _, value = line.partition(b":")
        if name.strip().lower() == b"content-length":
            return len(body) >= int(value)
    return False

def client():
    while True:
        s = socket.socket()
        s.settimeout(10)
        try:
            s.connect(("127.0.0.1", port))
        except OSError:
            s.close()
            with lock:
                counts["refused"] += 1
            if stopped.is_set():
                return
            time.sleep(0.01)
            continue
        reply = b""
        try:
            s.sendall(request)
            while True:
                chunk = s.recv(65536)
                if not chunk:
                    break
                reply += chunk
        except OSError:
            pass
        s.close()
        with lock:
            counts["answered" if whole(reply) else "reset"] += 1

threads = [threading.Thread(target=client) for _ in range(clients)]
for t in threads:
    t.start()
time.sleep(1.0)
os.kill(server, signal.SIGTERM)
stopped.set()
for t in threads:
    t.join()
print(counts["answered"], counts["refused"], counts["reset"])
PY
)
  # The server was started in a subshell, so it is no child to wait for: watched instead.
  while kill -0 "$server_pid" 2>/dev/null; do sleep 0.05; done
  read -r answered refused reset <<<"$counts"
  echo "round $round: answered $answered, refused $refused, reset $reset"
  total_answered=$((total_answered + answered))
  total_refused=$((total_refused + refused))
  total_reset=$((total_reset + reset))
done
echo "total over $rounds stops with $clients clients: answered $total_answered, refused $total_refused, reset $total_reset"
