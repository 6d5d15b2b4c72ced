#!/usr/bin/env bash
# The connection engine in full duplex through a loopback TCP echo peer (socat), beside socat
# itself doing the same round trip; then the idle cost of an open connection.
# Usage: bench/duplex.sh <release build folder> [MB, default 64] [idle seconds, default 60]
set -euo pipefail
build=${1:-build/release}
megabytes=${2:-64}
idle=${3:-60}
bench="$build/bench/duplex_bench"
port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])')
socat TCP-LISTEN:"$port",bind=127.0.0.1,reuseaddr,fork PIPE &
echo_peer=$!
trap 'kill $echo_peer 2>/dev/null || true' EXIT
for _ in $(seq 50); do
    (exec 3<>/dev/tcp/127.0.0.1/"$port") 2>/dev/null && break
    sleep 0.1
done

echo "== duplex: ${megabytes} MB to a socat echo peer and back"
start=$(date +%s.%N)
got=$(head -c "${megabytes}M" /dev/zero | socat -b 131072 -t 10 - TCP:127.0.0.1:"$port" | wc -c)
end=$(date +%s.%N)
echo "   socat:        $(awk -v b="$got" -v s="$start" -v e="$end" 'BEGIN{printf "%.1f MB/s round trip (%d bytes back in %.2f s)", b/(e-s)/1e6, b, e-s}')"
echo -n "   the engine:   "
"$bench" duplex "$port" "$megabytes"

echo "== idle: an open TCP connection for ${idle} s"
echo -n "   the engine:   "
"$bench" idle "$port" "$idle"
