#!/usr/bin/env bash
# Lines per second of the memo logger into the real log control, offscreen. Argument: build folder.
set -euo pipefail
QT_QPA_PLATFORM=offscreen "${1:-build/release}/bench/bench_memologger"
