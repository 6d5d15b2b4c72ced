#!/usr/bin/env bash
# Exchange files against loopback peers, beside a minimal Python loop doing the same.
#  1. 10,000 request/answer exchanges (send "ping N", expect it back) with a socat echo peer:
#     exchanges per second over the steps' time (the JUnit times, in microseconds) and over the
#     whole run, and the answer latency p50/p99 (send step + expect step).
#  2. Automatic answers: `sertavo run` as a device (answers only, on tcp-server:PORT); a Python
#     client sends 10,000 requests one at a time and measures the time until the answer: p50/p99.
# Usage: bench/exchange.sh <build folder with the sertavo program>
set -euo pipefail
build=${1:?build folder}
sertavo=$(cd "$build" && pwd)/sertavo
work=$(mktemp -d)
pids=()
trap 'for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done; rm -rf "$work"' EXIT
count=${EXCHANGES:-10000}
port() { python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])'; }
unset DISPLAY

echo_port=$(port)
socat TCP-LISTEN:$echo_port,bind=127.0.0.1,reuseaddr,fork PIPE & pids+=($!)
sleep 0.3

cat >"$work/echo.yaml" <<YAML
line-end: lf
timeout: 2000
steps:
  - repeat: $count
    steps:
      - send: ping
      - expect: "ping\n"
YAML
start=$(date +%s%N)
"$sertavo" run "$work/echo.yaml" --connect tcp:127.0.0.1:$echo_port --junit "$work/echo.xml" >"$work/echo.out" 2>&1 \
  || { tail -5 "$work/echo.out"; exit 1; }
end=$(date +%s%N)
python3 - "$work/echo.xml" "$start" "$end" "$count" <<'PY'
import sys, xml.etree.ElementTree as ET
cases = ET.parse(sys.argv[1]).getroot().iter("testcase")
times = [float(c.get("time")) for c in cases]
pairs = sorted((times[i] + times[i + 1]) * 1e6 for i in range(0, len(times) - 1, 2))
secs = (int(sys.argv[3]) - int(sys.argv[2])) / 1e9
n = int(sys.argv[4])
# The steps run back to back, so their times add up to the exchanges' part of the run: the figure
# to set beside the reference loop, which is timed from its connection on as well. The whole run
# adds the program's start (loading the libraries), the connect and the report.
steps = sum(times)
print(f"sertavo run       {n} exchanges: {n / steps:9.0f} exchanges/s over the steps "
      f"({steps:.2f} s; whole run {secs:.2f} s, {n / secs:.0f}/s with start-up)  "
      f"latency p50 {pairs[len(pairs) // 2]:7.1f} us  p99 {pairs[int(len(pairs) * 0.99)]:7.1f} us")
PY
python3 - "$echo_port" "$count" <<'PY'
import socket, sys, time
s = socket.create_connection(("127.0.0.1", int(sys.argv[1])))
s.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
n = int(sys.argv[2]); lat = []
t0 = time.perf_counter()
for i in range(n):
    a = time.perf_counter(); s.sendall(b"ping\n"); got = b""
    while not got.endswith(b"ping\n"): got += s.recv(4096)
    lat.append((time.perf_counter() - a) * 1e6)
secs = time.perf_counter() - t0; lat.sort()
print(f"python reference  {n} exchanges: {n / secs:9.0f} exchanges/s                    "
      f"latency p50 {lat[n // 2]:7.1f} us  p99 {lat[int(n * 0.99)]:7.1f} us")
PY

# Automatic answers: the program as the device.
dev_port=$(port)
cat >"$work/device.yaml" <<YAML
answers:
  - when: "ping\n"
    send: "pong\n"
YAML
"$sertavo" run "$work/device.yaml" --connect tcp-server:$dev_port >"$work/device.out" 2>&1 & pids+=($!)
py_port=$(port)
python3 - "$py_port" <<'PY' & pids+=($!)
import socket, sys
l = socket.socket(); l.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
l.bind(("127.0.0.1", int(sys.argv[1]))); l.listen(1); c, _ = l.accept()
c.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1); buf = b""
while True:
    d = c.recv(4096)
    if not d: break
    buf += d
    while b"ping\n" in buf:
        buf = buf.split(b"ping\n", 1)[1]; c.sendall(b"pong\n")
PY
sleep 0.5
for who in "sertavo answers:$dev_port" "python answers:$py_port"; do
python3 - "${who##*:}" "$count" "${who%%:*}" <<'PY'
import socket, sys, time
for attempt in range(100):
    try: s = socket.create_connection(("127.0.0.1", int(sys.argv[1]))); break
    except OSError: time.sleep(0.05)
s.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
n = int(sys.argv[2]); lat = []
for i in range(n):
    a = time.perf_counter(); s.sendall(b"ping\n"); got = b""
    while not got.endswith(b"pong\n"): got += s.recv(4096)
    lat.append((time.perf_counter() - a) * 1e6)
lat.sort()
print(f"{sys.argv[3]:<17} {n} requests: reaction (request to answer) p50 {lat[n // 2]:7.1f} us  p99 {lat[int(n * 0.99)]:7.1f} us")
PY
done
