#!/usr/bin/env bash
# The send composer's caret escapes on 1 MB and 4 MB of "^A" pairs (the multi-line text and the
# single-line bytes), beside the plain conversion of the same text to bytes that every send does.
# The ratio (both escape forms / reference) stays about the same from 1 MB to 4 MB when the work
# is linear. Argument: build folder.
set -euo pipefail
"${1:-build/release}/bench/caret_bench" 1 4
