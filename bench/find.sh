#!/usr/bin/env bash
# Finding text in a full receive view (64 MB): the find bar's time to a hit in the last line and
# the worst event-loop stall while it searches, beside grep -c of the same bytes in a file.
# Usage: bench/find.sh <release build folder>
set -euo pipefail
build=${1:-build/release}
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
echo "== find in the receive view"
QT_QPA_PLATFORM=offscreen "$build/bench/find_bench" "$tmp/view.txt"
for args in "Needle" "-i needle" "-i nowhere"; do
    start=$(date +%s%N)
    # shellcheck disable=SC2086
    count=$(grep -c $args "$tmp/view.txt" || true)
    end=$(date +%s%N)
    printf 'reference grep -c %-12s %6.3f s  (%s lines)\n' "$args" "$(awk -v n=$((end - start)) 'BEGIN { print n / 1e9 }')" "$count"
done
