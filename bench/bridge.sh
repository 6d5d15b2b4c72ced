#!/usr/bin/env bash
# `sertavo bridge` between a pty and a TCP peer, beside socat bridging the same two endpoints (a
# pty linked at a path, a TCP client of a loopback peer): throughput with both directions at
# once, and the time a block takes through the bridge at 100 KB/s each way (p50, p99).
# Usage: bench/bridge.sh <release build folder> [MB each way, default 64] [latency seconds, default 10]
set -euo pipefail
build=${1:-build/release}
megabytes=${2:-64}
seconds=${3:-10}
bench="$build/bench/bridge_bench"
sertavo="$build/sertavo"
socat_side=(socat -b 65536 'PTY,link={LINK},raw,echo=0' 'TCP:127.0.0.1:{PORT}')
# no log rendering, as socat has none
bridge_side=("$sertavo" bridge 'pty:{LINK}' 'tcp:127.0.0.1:{PORT}' --format none --log /dev/null)
bridge_logged=("$sertavo" bridge 'pty:{LINK}' 'tcp:127.0.0.1:{PORT}' --format hex16 --log "$(mktemp -u /tmp/bridge_bench_log.XXXXXX)")

echo "== throughput: pty ↔ TCP, ${megabytes} MB each way at once"
echo -n "   socat:                  "
"$bench" throughput "$megabytes" "${socat_side[@]}"
echo -n "   sertavo bridge:         "
"$bench" throughput "$megabytes" "${bridge_side[@]}"
echo -n "   sertavo bridge, hex16:  "
"$bench" throughput "$megabytes" "${bridge_logged[@]}"
rm -f "${bridge_logged[-1]}"

echo "== latency: 1000-byte blocks at 100 KB/s each way for ${seconds} s"
echo -n "   socat:                  "
"$bench" latency "$seconds" "${socat_side[@]}"
echo -n "   sertavo bridge:         "
"$bench" latency "$seconds" "${bridge_side[@]}"
