#!/usr/bin/env bash
# Soak test of the live panel: `panelhost serve` flies the demo flight for MINUTES (default 60)
# with VIEWERS update streams reading it (default 8, PANEL_SOAK_VIEWERS) and a control API command
# every second, and reports the host's resident memory (RSS) once a minute and its growth at the
# end. Uses the release build when there is one (PANEL_BUILD to choose). Exits non-zero when the
# host dies or stops answering; memory is reported, not judged.
#
# PANEL_SOAK_SOURCE=flightgear flies a recorded FlightGear feed instead of the demo
# (tests/data/flightgear/skelvan-ground-start.txt, sent again and again at FlightGear's rate over
# UDP on loopback) and records the flight meanwhile (--record); the recording's size and state are
# reported each minute too.
set -euo pipefail
cd "$(dirname "$0")/.."
minutes=${1:-60}
viewers=${PANEL_SOAK_VIEWERS:-8}
build=${PANEL_BUILD:-build/release}
[ -x "$build/host/panelhost" ] || build=build/debug
exe=$build/host/panelhost
if [ ! -x "$exe" ]; then
  echo "soak: no panelhost in build/release or build/debug; build first" >&2
  exit 1
fi

source=${PANEL_SOAK_SOURCE:-model}
work=$(mktemp -d)
fg_in=0
extra=()
if [ "$source" = flightgear ]; then
  fg_in=$(python3 -c 'import socket; s=socket.socket(socket.AF_INET, socket.SOCK_DGRAM); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
  fg_out=$(python3 -c 'import socket; s=socket.socket(socket.AF_INET, socket.SOCK_DGRAM); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
  extra=(--source flightgear --fg-in "127.0.0.1:$fg_in" --fg-out "127.0.0.1:$fg_out"
         --record "$work/soak.rec")
fi
"$exe" --root "$work/sim" "${extra[@]}" serve --port 0 >"$work/serve.log" 2>&1 &
pid=$!
trap 'kill -TERM $pid 2>/dev/null || true; wait $pid 2>/dev/null || true; rm -rf "$work"' EXIT
url=
for _ in $(seq 200); do
  url=$(grep -o 'http://[^ ]*' "$work/serve.log" | head -n 1 || true)
  [ -n "$url" ] && break
  sleep 0.1
done
[ -n "$url" ] || { cat "$work/serve.log" >&2; exit 1; }

echo "soak: $exe, $minutes min, $viewers viewers, source $source, $url"
python3 - "$pid" "$url" "$minutes" "$viewers" "$fg_in" "$work/soak.rec" \
  tests/data/flightgear/skelvan-ground-start.txt <<'PY'
import json, os, socket, sys, threading, time, urllib.parse
pid, url, minutes, viewers = int(sys.argv[1]), sys.argv[2], float(sys.argv[3]), int(sys.argv[4])
fg_in, recording, feed_file = int(sys.argv[5]), sys.argv[6], sys.argv[7]
address = urllib.parse.urlparse(url)
host, port = address.hostname, address.port
events = [0] * viewers

def rss_kb():
    with open(f"/proc/{pid}/status") as f:
        return next(int(l.split()[1]) for l in f if l.startswith("VmRSS:"))

def view(i):
    # A viewer that loses its stream comes back, as the page does.
    while True:
        try:
            s = socket.create_connection((host, port), timeout=30)
            s.sendall(f"GET /events HTTP/1.1\r\nHost: {host}:{port}\r\n\r\n".encode())
            tail = b""
            while chunk := s.recv(65536):
                events[i] += (tail + chunk).count(b"\n\ndata: ")
                tail = chunk[-8:]
        except OSError:
            time.sleep(1)

def api(command):
    s = socket.create_connection((host, port), timeout=10)
    body = json.dumps(command).encode()
    s.sendall(f"POST /api HTTP/1.1\r\nHost: {host}:{port}\r\nContent-Type: application/json\r\n"
              f"Connection: close\r\nContent-Length: {len(body)}\r\n\r\n".encode() + body)
    data = b""
    while chunk := s.recv(65536):
        data += chunk
    return json.loads(data.split(b"\r\n\r\n", 1)[1])

def feed():
    # The recorded datagrams at their own times, over and over, as FlightGear would send them.
    lines = []
    with open(feed_file) as f:
        for line in f:
            if line.startswith("#") or not line.strip():
                continue
            at, datagram = line.split(" ", 1)
            lines.append((float(at), datagram.rstrip("\n") + "\n"))
    s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    while True:
        start = time.monotonic()
        for at, datagram in lines:
            delay = start + at - time.monotonic()
            if delay > 0:
                time.sleep(delay)
            s.sendto(datagram.encode(), ("127.0.0.1", fg_in))

for i in range(viewers):
    threading.Thread(target=view, args=(i,), daemon=True).start()
if fg_in:
    threading.Thread(target=feed, daemon=True).start()
start = time.monotonic()
first = rss_kb()
print(f"  0 min  RSS {first / 1024:7.1f} MB", flush=True)
samples = [first]
minute = 1
while time.monotonic() - start < minutes * 60:
    time.sleep(1)
    status = api({"cmd": "status"})
    if not status.get("ok"):
        sys.exit(f"soak: the host answered {status}")
    if time.monotonic() - start >= minute * 60:
        rss = rss_kb()
        samples.append(rss)
        print(f"{minute:3d} min  RSS {rss / 1024:7.1f} MB  ({(rss - first) / 1024:+.1f} MB)  "
              f"{status['updates_per_second']:.0f} updates/s, phase {status.get('phase')}, "
              f"events per viewer {min(events)} to {max(events)}", flush=True)
        if fg_in:
            src = status.get("source", {})
            print(f"         packets {src.get('packets')}, dropped {src.get('dropped')}, "
                  f"recording {src.get('recording')}, {os.path.getsize(recording) / 1e6:.1f} MB "
                  f"recorded", flush=True)
        minute += 1
half = samples[len(samples) // 2:]
print(f"soak: RSS {first / 1024:.1f} MB at the start, {samples[-1] / 1024:.1f} MB at the end "
      f"({(samples[-1] - first) / 1024:+.1f} MB); over the second half "
      f"{(half[-1] - half[0]) / 1024:+.1f} MB")
PY
