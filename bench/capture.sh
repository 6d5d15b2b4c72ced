#!/usr/bin/env bash
# The log and receive captures on the receive path: a pty flood received by the frame without a
# capture, with each capture and with both, beside cat copying the same flood into a file.
# Usage: bench/capture.sh <release build folder>
set -euo pipefail
build=${1:-build/release}
echo "== captures on a pty flood"
QT_QPA_PLATFORM=offscreen "$build/bench/capture_bench"
