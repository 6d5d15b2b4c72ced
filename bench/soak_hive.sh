#!/usr/bin/env bash
# Settings under contention: 8 processes write 1,000 values each into one hive while a ninth reads;
# one writer is killed with SIGKILL part way. A writer reports its writes done (prints their count)
# only after a flush of the store returned true; every write reported done must be there, and
# standard error stays empty. Beside it, the same number of plain appends with fsync (dd) as the
# machine's reference for the cost of a durable write.
# Usage: bench/soak_hive.sh <release build folder> [writes per writer]
set -euo pipefail
build=${1:-build/release}
count=${2:-1000}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export SERTAVO_CONFIG_DIR="$work/config"
soak="$build/bench/soak_hive"

echo "== settings contention: 8 writers x $count values, one reader, writer 8 killed part way"
start=$(date +%s.%N)
pids=()
for w in 1 2 3 4 5 6 7 8; do
    # No wrapper: the kill below must reach the writer itself.
    "$soak" write "$w" "$count" >"$work/w$w.out" 2>"$work/w$w.err" &
    pids+=($!)
done
timeout 900 "$soak" read 20 >"$work/reader.out" 2>"$work/reader.err" &
reader=$!

reported() { tail -n 1 "$1" 2>/dev/null | grep -E '^[0-9]+$' || echo 0; }

# Kill writer 8 once it has reported a third of its writes.
victim=${pids[7]}
while kill -0 "$victim" 2>/dev/null && [[ $(reported "$work/w8.out") -lt $((count / 3)) ]]; do
    sleep 0.05
done
kill -9 "$victim" 2>/dev/null || true
for p in "${pids[@]}"; do wait "$p" || true; done
end=$(date +%s.%N)
wait "$reader" || true

lost=0
total=0
for w in 1 2 3 4 5 6 7 8; do
    done_count=$(reported "$work/w$w.out")
    missing=$("$soak" check "$w" "${done_count:-0}" 2>>"$work/check.err")
    lost=$((lost + missing))
    total=$((total + done_count))
    printf 'writer %d: %5s writes reported done, %s of them missing\n' "$w" "${done_count:-0}" "$missing"
done
read -r reads found <"$work/reader.out" || true
seconds=$(echo "$end - $start" | bc -l)
echo "reader: ${reads:-0} reads (${found:-0} found) while the writers ran"
printf 'writes reported done: %d in %.1f s, %.0f a second\n' "$total" "$seconds" "$(echo "$total / $seconds" | bc -l)"
errors=$(cat "$work"/*.err | wc -l)
echo "standard error: $errors lines"
cat "$work"/*.err | head -n 10

start=$(date +%s.%N)
for ((i = 0; i < total / 10; i++)); do
    echo "value $i" | dd of="$work/ref" oflag=append,dsync conv=notrunc status=none
done
end=$(date +%s.%N)
printf 'reference, dd append with dsync: %.0f writes a second\n' "$(echo "($total / 10) / ($end - $start)" | bc -l)"
[[ $lost -eq 0 && $errors -eq 0 ]]
