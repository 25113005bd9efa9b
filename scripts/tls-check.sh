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

. bench/lib.sh
ensure_tools testssl:testssl.sh
begin_bench tls-check

port=$(free_port)
ssl_port=$(free_port)
stage_demo "$build" "$tmp/demo" "$port" "SSLPort=$ssl_port"$'\r\n'
if [ "$key" = rsa ]; then newkey=(-newkey rsa:2048); else newkey=(-newkey ec -pkeyopt ec_paramgen_curve:P-256); fi
openssl req -x509 "${newkey[@]}" -sha256 -days 90 -nodes -subj /CN=localhost \
  -addext subjectAltName=DNS:localhost,IP:127.0.0.1 \
  -keyout "$tmp/demo/key.pem" -out "$tmp/demo/cert.pem" >/dev/null 2>&1
pids+=("$(start_demo "$tmp/demo" "$ssl_port")")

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
