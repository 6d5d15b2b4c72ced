#!/usr/bin/env bash
# Runs the libFuzzer targets of a fuzz build, each for a given time, and prints what each did.
# Usage: fuzz/run.sh <fuzz build folder> <seconds per target> [target names...]
# New inputs go to <build>/corpus/<name>; the committed seeds in fuzz/corpus are only read. A crash
# leaves its input in <build>/artifacts/<name>/: to keep it fixed, copy it into fuzz/corpus/<corpus>/
# once the fault is fixed. Exits non-zero when any target crashed.
set -uo pipefail
build=${1:?fuzz build folder}
seconds=${2:-60}
shift 2 || shift $#
wanted=("$@")
src=$(cd "$(dirname "$0")" && pwd)

failed=0
printf '%-20s %12s %10s %8s %s\n' target executions exec/s corpus result
while read -r name corpus; do
    [[ -n "$name" ]] || continue
    if [[ ${#wanted[@]} -gt 0 && ! " ${wanted[*]} " =~ " $name " ]]; then
        continue
    fi
    work="$build/corpus/$name"
    artifacts="$build/artifacts/$name"
    log="$build/logs/$name.log"
    mkdir -p "$work" "$artifacts" "$(dirname "$log")"
    dict=()
    [[ -f "$src/dict/$corpus.dict" ]] && dict=(-dict="$src/dict/$corpus.dict")
    ASAN_OPTIONS=detect_leaks=1 LSAN_OPTIONS=suppressions="$src/../tests/lsan.supp" \
    UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
        "$build/fuzz/fuzz_$name" -max_total_time="$seconds" -timeout=20 -rss_limit_mb=2048 -max_len=4096 \
        -print_final_stats=1 -artifact_prefix="$artifacts/" "${dict[@]}" "$work" "$src/corpus/$corpus" \
        >"$log" 2>&1
    rc=$?
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
    rate=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log" | tail -1)
    size=$(find "$work" -type f | wc -l)
    if [[ $rc -eq 0 ]]; then
        result=ok
    else
        result="CRASH (see $log, input in $artifacts/)"
        failed=1
    fi
    printf '%-20s %12s %10s %8s %s\n' "$name" "${runs:-?}" "${rate:-?}" "$size" "$result"
done <"$build/fuzz/targets.txt"
exit $failed
