#!/usr/bin/env bash
# Checks the TLS listener with Debian's testssl.sh: stages the demo into a temporary
# folder with a certificate made by the `openssl` command (ECDSA P-256 by default, or
# "rsa" for RSA 2048), serves it with a TLS port on 127.0.0.1, runs testssl.sh against
# that port (protocols, ciphers, server preferences, known vulnerabilities) and prints
# how many findings it rated at each severity, then every finding rated LOW or worse.
# Findings about the certificate itself (self-signed, short-lived, no revocation
# information: what a test certificate is) are listed apart; any other finding rated
# MEDIUM or worse makes it exit 1. Installs testssl.sh with apt-get when missing.
#
#   scripts/tls-check.sh [BUILD_DIR] [ec|rsa]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
key=${2:-ec}

if ! command -v testssl >/dev/null 2>&1; then
  SUDO=""
  [ "$(id -u)" -eq 0 ] || SUDO="sudo"
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends testssl.sh >/dev/null
fi
./scripts/stage-demo.sh "$build" >/dev/null

tmp=$(mktemp -d /tmp/orv-tls-check.XXXXXX)
server_pid=""
cleanup() {
  if [ -n "$server_pid" ]; then kill "$server_pid" 2>/dev/null || true; wait "$server_pid" 2>/dev/null || true; fi
  rm -rf "$tmp"
}
trap cleanup EXIT

cp -r "$build/demo" "$tmp/demo"
if [ "$key" = rsa ]; then newkey=(-newkey rsa:2048); else newkey=(-newkey ec -pkeyopt ec_paramgen_curve:P-256); fi
openssl req -x509 "${newkey[@]}" -sha256 -days 90 -nodes -subj /CN=localhost \
  -addext subjectAltName=DNS:localhost,IP:127.0.0.1 \
  -keyout "$tmp/demo/key.pem" -out "$tmp/demo/cert.pem" >/dev/null 2>&1
port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])')
ssl_port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])')
printf '[PORTS]\r\nPort=%s\r\nSSLPort=%s\r\n' "$port" "$ssl_port" >"$tmp/demo/port.ini"
"$tmp/demo/ORVWS" -SERVE >"$tmp/server.out" 2>&1 &
server_pid=$!
for _ in $(seq 1 100); do grep -q 'serving on https' "$tmp/server.out" && break; sleep 0.1; done

timeout 900 testssl --quiet --color 0 --warnings batch --openssl-timeout 10 \
  --protocols --server-defaults --server-preference --each-cipher --vulnerable \
  --jsonfile "$tmp/result.json" "127.0.0.1:$ssl_port" >"$tmp/testssl.txt" 2>&1 || true
[ -s "$tmp/result.json" ] || { echo "testssl.sh gave no result:"; cat "$tmp/testssl.txt"; exit 1; }

python3 - "$tmp/result.json" <<'PY'
import json, sys, collections
findings = json.load(open(sys.argv[1]))
order = ["CRITICAL", "HIGH", "MEDIUM", "LOW", "WARN", "INFO", "OK"]
def about_certificate(f):
    return f["id"].startswith(("cert_", "intermediate_cert")) or f["id"] == "DNS_CAArecord"
listener = [f for f in findings if not about_certificate(f)]
certificate = [f for f in findings if about_certificate(f)]
for name, group in (("listener (protocols, ciphers, preferences, vulnerabilities)", listener),
                    ("certificate (the test's self-signed one)", certificate)):
    counts = collections.Counter(f.get("severity", "?") for f in group)
    print(f"{name}: " + ", ".join(f"{s} {counts.get(s, 0)}" for s in order))
    for f in group:
        if f.get("severity") in ("CRITICAL", "HIGH", "MEDIUM", "LOW"):
            print(f"  {f['severity']}: {f['id']}: {f['finding']}")
sys.exit(1 if any(f.get("severity") in ("CRITICAL", "HIGH", "MEDIUM") for f in listener) else 0)
PY
