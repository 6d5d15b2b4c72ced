#!/usr/bin/env bash
# Receive path of the tester frame: TCP throughput with timer ticks, UDP losses at 200 datagrams
# a second, and the cost of one tick with 1 MB and 100 MB in the receive view.
# Usage: bench/receive.sh <release build folder>
set -euo pipefail
build=${1:-build/release}
echo "== tester frame receive path"
QT_QPA_PLATFORM=offscreen "$build/bench/receive_bench"
