#!/usr/bin/env bash
# Slow-sender attacks against the demo server, on loopback: Debian's slowhttptest runs
# slowloris (slow headers), slow body and slow read in turn, each with 1,000
# connections for 60 s from 127.0.0.1, while a visitor from 127.0.0.2 loads the start
# page every 2 s. Prints slowhttptest's closing figures for each attack and the page's
# answer times during it; the page must keep answering within 1 s. The server runs with
# its default limits (so the attacker holds at most MaxConnectionsPerAddress of them).
#
#   bench/slowhttp.sh [BUILD_DIR] [SECONDS] [CONNECTIONS]     (defaults: build 60 1000)
#
# Installs slowhttptest with apt-get when it is missing. Everything it starts is
# stopped on exit.
set -euo pipefail
cd "$(dirname "$0")/.."
. bench/lib.sh

build=${1:-build}
seconds=${2:-60}
connections=${3:-1000}
for f in "$build/bin/ORVWS" "$build/bin/orv_solver"; do
  [ -x "$f" ] || { echo "missing $f: make build" >&2; exit 1; }
done
ensure_tools slowhttptest:slowhttptest

begin_bench slowhttp

port=$(free_port)
ORV_ADDRESS_BOUNDS=1 stage_demo "$build" "$tmp/demo" "$port"
server_pid=$(start_demo "$tmp/demo" "$port")
pids+=("$server_pid")
url="http://127.0.0.1:$port/"
echo "demo server on :$port (pid $server_pid); $connections connections for ${seconds}s per attack"

# The visitor: loads the start page every 2 s, writes one answer time (or "failed") per line.
visitor() {  # file seconds
  python3 - "$port" "$1" "$2" <<'PY'
import http.client, sys, time
port, out, seconds = int(sys.argv[1]), sys.argv[2], float(sys.argv[3])
end = time.monotonic() + seconds
with open(out, "w") as f:
    while time.monotonic() < end:
        start = time.monotonic()
        try:
            c = http.client.HTTPConnection("127.0.0.1", port, timeout=10,
                                           source_address=("127.0.0.2", 0))
            c.request("GET", "/", headers={"User-Agent": "Mozilla/5.0 (X11; Linux x86_64) Chrome/120.0"})
            r = c.getresponse()
            r.read()
            c.close()
            f.write(("%.3f\n" % (time.monotonic() - start)) if r.status == 200 else "failed %d\n" % r.status)
        except Exception as e:
            f.write("failed %s\n" % type(e).__name__)
        f.flush()
        time.sleep(max(0.0, 2.0 - (time.monotonic() - start)))
PY
}

threads_of() { awk '/^Threads:/ {print $2}' "/proc/$server_pid/status"; }
rss_of() { awk '/^VmRSS:/ {print $2}' "/proc/$server_pid/status"; }

attack() {  # name, slowhttptest options...
  local name=$1
  shift
  visitor "$tmp/visitor-$name" "$((seconds + 10))" &
  local vpid=$!
  pids+=("$vpid")
  local peak_threads=0 peak_rss=0 t r
  slowhttptest "$@" -c "$connections" -r 200 -l "$seconds" -u "$url" -p 3 >"$tmp/slow-$name.txt" 2>&1 &
  local spid=$!
  pids+=("$spid")
  while kill -0 "$spid" 2>/dev/null; do
    t=$(threads_of); r=$(rss_of)
    ((t > peak_threads)) && peak_threads=$t
    ((r > peak_rss)) && peak_rss=$r
    sleep 1
  done
  wait "$spid" || true
  wait "$vpid" || true
  echo
  echo "== $name ($*)"
  # slowhttptest's last status block: connection counts and whether the service stayed up.
  sed 's/\x1b\[[0-9;]*[A-Za-z]//g' "$tmp/slow-$name.txt" | grep -E "^(test type|number of connections|slow HTTP test status|closed|pending|connected|error|service available|Exit status)" | tail -9
  echo "server: peak threads $peak_threads, peak RSS $peak_rss KiB"
  python3 - "$tmp/visitor-$name" <<'PY'
import sys
lines = open(sys.argv[1]).read().split()
times = sorted(float(x) for x in lines if x[0].isdigit())
failed = sum(1 for x in lines if x == "failed")
median = times[len(times) // 2] if times else 0
print("page every 2 s: %d answers, %d failed, median %.3f s, max %.3f s, %d over 1 s"
      % (len(times), failed, median, max(times or [0]), sum(1 for t in times if t > 1)))
PY
}

attack slowloris -H -i 10 -x 24
attack "slow body" -B -i 10 -s 8192 -x 24
attack "slow read" -X -k 3 -n 5 -w 10 -y 20 -z 32
