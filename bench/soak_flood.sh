#!/usr/bin/env bash
# A long pty flood into the frame with the log and the receive capture running: every byte must
# arrive in order in both files, and RSS must stay below the base before the flood plus twice the
# view's cap, and flat once the view is full. Beside it, cat copies the same kind of flood from a pty into a file for a short run.
# Usage: bench/soak_flood.sh <release build folder> [seconds, default 600] [bytes per second, 0 =
# as fast as the frame takes it]
set -euo pipefail
build=${1:-build/release}
seconds=${2:-600}
rate=${3:-0}
bench="$build/bench/soak_flood"
short=$((seconds < 20 ? seconds : 20))
echo "== flood soak: numbered 64-byte lines into a pty"
echo -n "   "
"$bench" cat "$short"
echo "   the program, log and receive captures running:"
QT_QPA_PLATFORM=offscreen "$bench" frame "$seconds" "$rate"
