#!/usr/bin/env bash
# Soak of the tester frame: 1,000 connect/disconnect cycles each for TCP, UDP and a pty through the
# real frame (offscreen), with open descriptors and resident memory before and after (wanted:
# the same descriptors, RSS growth under 5 MB). Beside it, the same number of bare TCP connects
# from bash against the same kind of listener, as the machine's reference for the time.
# Usage: bench/soak_connect.sh <release build folder> [cycles]
set -euo pipefail
build=${1:-build/release}
cycles=${2:-1000}
config=$(mktemp -d)
trap 'rm -rf "$config"; [[ -n "${listener:-}" ]] && kill "$listener" 2>/dev/null || true' EXIT

echo "== connect/disconnect soak, $cycles cycles a channel"
start=$(date +%s.%N)
SERTAVO_CONFIG_DIR="$config" QT_QPA_PLATFORM=offscreen timeout 900 "$build/bench/soak_connect" "$cycles"
end=$(date +%s.%N)
echo "tester frame: $(echo "($end - $start) * 1000 / (3 * $cycles)" | bc -l | xargs printf '%.2f') ms a cycle"

if command -v socat >/dev/null; then
    port=$((20000 + RANDOM % 20000))
    socat TCP-LISTEN:$port,bind=127.0.0.1,reuseaddr,fork /dev/null &
    listener=$!
    sleep 0.3
    start=$(date +%s.%N)
    # Bounded: a reference that stalls must not hold up the soak's own figures.
    if timeout 120 bash -c "for ((i = 0; i < $cycles; i++)); do exec 3<>/dev/tcp/127.0.0.1/$port && exec 3>&-; done"; then
        end=$(date +%s.%N)
        echo "reference, bash /dev/tcp connect+close: $(echo "($end - $start) * 1000 / $cycles" | bc -l | xargs printf '%.2f') ms a cycle"
    else
        echo "reference, bash /dev/tcp connect+close: did not finish within 120 s"
    fi
fi
