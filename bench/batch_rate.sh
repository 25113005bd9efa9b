#!/usr/bin/env bash
# Batch runs: cases per second of the real executable on the staged pump demo, at 1 and
# 2 jobs, in interleaved rounds (1, 2, 1, 2, ...) so that both see the same load; prints
# each round, the median of each and their ratio. Usage: bench/batch_rate.sh [build]
# [cases] [rounds]. Runs in a temporary copy of the demo; touches nothing else.
set -euo pipefail
build=${1:-build}
cases=${2:-200}
rounds=${3:-3}
demo="$build/demo"
[ -x "$demo/ORVWS" ] || { echo "batch_rate: stage the demo first (scripts/stage-demo.sh $build)" >&2; exit 1; }
work=$(mktemp -d "${TMPDIR:-/tmp}/orv-batch-bench-XXXXXX")
trap 'rm -rf "$work"' EXIT
cp -r "$demo"/. "$work"/
{
  echo "Q,D,Fluid,CheckBox1,RadioGroup1"
  for ((i = 0; i < cases; i++)); do
    echo "$((20 + i % 80)),$((80 + i % 40)),$((i % 5)),$((i % 2)),$((i % 3))"
  done
} > "$work/cases.csv"

declare -A rates
for ((r = 1; r <= rounds; r++)); do
  for jobs in 1 2; do
    line=$(cd "$work" && ./ORVWS -BATCH=cases.csv -OUT=out.csv -JOBS=$jobs 2>&1 >/dev/null | grep ' cases in ' || true)
    rate=$(sed -n 's/.*(\([0-9.]*\) cases\/s).*/\1/p' <<< "$line")
    echo "round $r, $jobs job(s): $line"
    rates[$jobs]+="$rate "
  done
done
median() { tr ' ' '\n' <<< "$1" | sed '/^$/d' | sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }
m1=$(median "${rates[1]}")
m2=$(median "${rates[2]}")
echo "median cases/s: 1 job $m1, 2 jobs $m2, ratio $(awk -v a="$m1" -v b="$m2" 'BEGIN {printf "%.2f", b / a}')"
