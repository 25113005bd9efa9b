#!/usr/bin/env bash
# Runs every benchmark executable of a build (default: build/).
set -euo pipefail
build=${1:-build}
for b in "$build"/bin/bench_*; do
  [ -x "$b" ] || continue
  echo "== $(basename "$b")"
  case "$(basename "$b")" in
    # The soak's short run here; the full 10 minutes on demand.
    bench_soak) "$b" --seconds 60 ;;
    *) "$b" ;;
  esac
done
