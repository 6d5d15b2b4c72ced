#!/usr/bin/env bash
# Times the traffic logger's renderings (logger_bench, time prefix with milliseconds on every line)
# against xxd on the same 64 MiB of random bytes: wall time, median of 5 runs each, output to
# /dev/null. The ratio is logger / xxd, so below 1.0 the logger is the faster one.
#   hex dump 16  vs  xxd        target <= 1.0 (same shape: 16 bytes a line, hex and characters)
#   plain text   vs  xxd        target <= 2.0
#   binary dump  vs  xxd -b -c1 target <= 2.0 (one byte a line in binary)
# Usage: bench/logger_vs_xxd.sh <release build dir>
set -euo pipefail

build=${1:?usage: $0 <release build dir>}
bench=$build/bench/logger_bench
runs=5
[ -x "$bench" ] || { echo "$bench not found: build the release build first" >&2; exit 1; }
command -v xxd >/dev/null || { echo "xxd is not installed (scripts/bootstrap installs it)" >&2; exit 1; }

data=$(mktemp)
trap 'rm -f "$data"' EXIT
head -c $((64 * 1024 * 1024)) /dev/urandom >"$data"

# Median wall time in milliseconds of running the command $runs times.
median_ms() {
    local times=() t0 t1 i
    for ((i = 0; i < runs; i++)); do
        t0=$(date +%s%N)
        "$@" >/dev/null
        t1=$(date +%s%N)
        times+=($(((t1 - t0) / 1000000)))
    done
    printf '%s\n' "${times[@]}" | sort -n | sed -n "$((runs / 2 + 1))p"
}

failed=0
# compare <label> <target ratio> <format code> <xxd arguments...>
compare() {
    local label=$1 target=$2 code=$3 ours theirs ratio verdict
    shift 3
    ours=$(median_ms "$bench" "$data" "$code")
    theirs=$(median_ms xxd "$@" "$data")
    ratio=$(awk -v a="$ours" -v b="$theirs" 'BEGIN { printf "%.2f", a / b }')
    if awk -v r="$ratio" -v t="$target" 'BEGIN { exit !(r <= t) }'; then verdict=ok; else verdict=MISSED; failed=1; fi
    printf '%-12s logger %6d ms   %-13s %6d ms   ratio %s (target <= %s) %s\n' \
        "$label" "$ours" "xxd $*" "$theirs" "$ratio" "$target" "$verdict"
}

echo "64 MiB of random bytes, median wall time of $runs runs"
compare "hex dump 16" 1.0 H16
compare "plain text" 2.0 TXT
compare "binary dump" 2.0 B01 -b -c1
exit $failed
