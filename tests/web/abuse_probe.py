#!/usr/bin/env python3
"""Measures how the live panel's server holds up under abuse, against a panelhost executable.

    python3 tests/web/abuse_probe.py build/release/host/panelhost [--only NAME ...]

Starts `panelhost serve` on a free loopback port with a temporary simulation folder for each probe
and prints one line per measurement. A report, never a test: the timings depend on the machine.
"""
import argparse
import json
import os
import re
import signal
import socket
import subprocess
import sys
import tempfile
import threading
import time


def free_port():
    s = socket.socket()
    s.bind(("127.0.0.1", 0))
    port = s.getsockname()[1]
    s.close()
    return port


class Panel:
    def __init__(self, exe, port=None, extra=()):
        self.root = tempfile.mkdtemp(prefix="abuse-probe-")
        self.port = port or free_port()
        self.proc = subprocess.Popen(
            [exe, "--root", self.root, "serve", "--port", str(self.port), *extra],
            stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
        self.first_line = self.proc.stdout.readline()

    def alive(self):
        return self.proc.poll() is None

    def rss_mb(self):
        with open(f"/proc/{self.proc.pid}/status") as f:
            for line in f:
                if line.startswith("VmRSS:"):
                    return int(line.split()[1]) / 1024
        return 0

    def hwm_mb(self):
        with open(f"/proc/{self.proc.pid}/status") as f:
            for line in f:
                if line.startswith("VmHWM:"):
                    return int(line.split()[1]) / 1024
        return 0

    def cpu_seconds(self):
        with open(f"/proc/{self.proc.pid}/stat") as f:
            fields = f.read().rsplit(")", 1)[1].split()
        return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")

    def stop(self):
        if self.alive():
            self.proc.send_signal(signal.SIGTERM)
            try:
                self.proc.wait(10)
            except subprocess.TimeoutExpired:
                self.proc.kill()
        subprocess.run(["rm", "-rf", self.root])


def connect(port, timeout=30):
    s = socket.create_connection(("127.0.0.1", port), timeout=timeout)
    return s


def request(port, raw, timeout=30):
    """Sends raw bytes, returns (status or None, seconds)."""
    start = time.monotonic()
    try:
        s = connect(port, timeout)
        s.sendall(raw)
        data = b""
        while b"\r\n" not in data:
            chunk = s.recv(4096)
            if not chunk:
                break
            data += chunk
        s.close()
        m = re.match(rb"HTTP/1\.[01] (\d{3})", data)
        return (int(m.group(1)) if m else None), time.monotonic() - start
    except OSError:
        return None, time.monotonic() - start


def api(port, body=b'{"cmd":"status"}', timeout=30):
    host = f"127.0.0.1:{port}".encode()
    raw = (b"POST /api HTTP/1.1\r\nHost: " + host + b"\r\nContent-Type: application/json\r\n"
           b"Connection: close\r\nContent-Length: " + str(len(body)).encode() + b"\r\n\r\n" + body)
    return request(port, raw, timeout)


def api_json(port, body):
    s = connect(port)
    host = f"127.0.0.1:{port}".encode()
    s.sendall(b"POST /api HTTP/1.1\r\nHost: " + host + b"\r\nContent-Type: application/json\r\n"
              b"Connection: close\r\nContent-Length: " + str(len(body)).encode() + b"\r\n\r\n" + body)
    data = b""
    while True:
        chunk = s.recv(65536)
        if not chunk:
            break
        data += chunk
    s.close()
    return json.loads(data.split(b"\r\n\r\n", 1)[1])


def get(port, path, headers=b"", timeout=60):
    host = f"127.0.0.1:{port}".encode()
    return request(port, b"GET " + path.encode() + b" HTTP/1.1\r\nHost: " + host + b"\r\n" +
                   headers + b"Connection: close\r\n\r\n", timeout)


class Viewer:
    """An event-stream viewer; reads (counting events) unless told not to."""

    def __init__(self, port, read=True, rcvbuf=None):
        self.events = 0
        self.status = None
        self.closed = False
        self.sock = socket.socket()
        if rcvbuf:
            self.sock.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, rcvbuf)
        self.sock.settimeout(60)
        self.sock.connect(("127.0.0.1", port))
        self.sock.sendall(f"GET /events HTTP/1.1\r\nHost: 127.0.0.1:{port}\r\n\r\n".encode())
        if read:
            threading.Thread(target=self.read, daemon=True).start()

    def read(self):
        buf = b""
        try:
            while True:
                chunk = self.sock.recv(65536)
                if not chunk:
                    break
                buf += chunk
                if self.status is None and b"\r\n" in buf:
                    m = re.match(rb"HTTP/1\.[01] (\d{3})", buf)
                    self.status = int(m.group(1)) if m else -1
                self.events += buf.count(b"data: ")
                buf = buf[-8:]
        except OSError:
            pass
        self.closed = True

    def close(self):
        try:
            self.sock.close()
        except OSError:
            pass


def median(xs):
    xs = sorted(xs)
    return xs[len(xs) // 2] if xs else float("nan")


def api_times(port, n=20):
    times = []
    for _ in range(n):
        status, seconds = api(port)
        times.append(seconds if status == 200 else float("inf"))
        time.sleep(0.05)
    return times


def report(name, text):
    print(f"{name:28s} {text}", flush=True)


def probe_port(exe):
    a = Panel(exe)
    b = Panel(exe, port=a.port)
    time.sleep(1)
    if b.alive():
        report("port in use", f"second serve on port {a.port} still running: {b.first_line.strip()!r}")
    else:
        report("port in use", f"second serve exits {b.proc.returncode}: {b.first_line.strip()!r}")
    b.stop()
    a.stop()


def probe_chunked(exe):
    p = Panel(exe)
    s = connect(p.port, 120)
    s.sendall(f"POST /api HTTP/1.1\r\nHost: 127.0.0.1:{p.port}\r\nContent-Type: application/json\r\n"
              "Transfer-Encoding: chunked\r\nConnection: close\r\n\r\n".encode())
    body = b'{"cmd":"status"}' + b" " * (200 * 1024 * 1024 - 16)
    step = 1024 * 1024
    sent = 0
    try:
        for i in range(0, len(body), step):
            part = body[i:i + step]
            s.sendall(b"%x\r\n" % len(part) + part + b"\r\n")
            sent += len(part)
        s.sendall(b"0\r\n\r\n")
    except OSError:
        pass
    data = b""
    try:
        while b"\r\n" not in data:
            chunk = s.recv(4096)
            if not chunk:
                break
            data += chunk
    except OSError:
        pass
    m = re.match(rb"HTTP/1\.[01] (\d{3})", data)
    report("chunked 200 MB body", f"status {m.group(1).decode() if m else None}, "
           f"{sent / 1e6:.0f} MB sent before the answer, peak RSS {p.hwm_mb():.0f} MB")
    p.stop()


def hold_idle(port, n):
    socks = []
    for _ in range(n):
        s = connect(port)
        s.sendall(f"POST /api HTTP/1.1\r\nHost: 127.0.0.1:{port}\r\n".encode())  # never finished
        socks.append(s)
    return socks


def probe_starve(exe):
    p = Panel(exe)
    viewers = [Viewer(p.port) for _ in range(16)]
    idle = hold_idle(p.port, 8)
    time.sleep(0.5)
    t = api_times(p.port, 10)
    report("16 viewers + 8 half-sent", f"POST /api median {median(t) * 1000:.0f} ms, max {max(t) * 1000:.0f} ms")
    for s in idle:
        s.close()
    for v in viewers:
        v.close()
    p.stop()

    p = Panel(exe)
    idle = [connect(p.port) for _ in range(24)]
    time.sleep(0.5)
    t = api_times(p.port, 10)
    report("24 idle connections", f"POST /api median {median(t) * 1000:.0f} ms, max {max(t) * 1000:.0f} ms")
    for s in idle:
        s.close()
    p.stop()

    p = Panel(exe)
    viewers = [Viewer(p.port) for _ in range(20)]
    time.sleep(2)
    refused = sum(1 for v in viewers if v.status == 503)
    report("20 viewers", f"{refused} refused with 503, {sum(1 for v in viewers if v.status == 200)} served")
    for v in viewers:
        v.close()
    p.stop()


def probe_nonreading(exe):
    p = Panel(exe)
    stuck = [Viewer(p.port, read=False, rcvbuf=4096) for _ in range(16)]
    start = time.monotonic()
    freed = None
    while time.monotonic() - start < 90:
        v = Viewer(p.port)
        time.sleep(1)
        ok = v.status == 200
        v.close()
        if ok:
            freed = time.monotonic() - start
            break
    report("16 non-reading viewers", f"a new viewer served after {freed:.0f} s" if freed is not None
           else "a new viewer still refused after 90 s")
    t = api_times(p.port, 10)
    report("  POST /api meanwhile", f"median {median(t) * 1000:.0f} ms")
    for v in stuck:
        v.close()
    p.stop()


def probe_render(exe):
    p = Panel(exe)
    api_json(p.port, b'{"cmd":"window","id":10101,"shown":true}')
    before = api_json(p.port, b'{"cmd":"status"}')["updates"]
    t0 = time.monotonic()
    result = {}

    def render():
        result["r"] = get(p.port, "/render.png?window=10101&scale=16", timeout=120)
    th = threading.Thread(target=render)
    th.start()
    gaps = []
    last = time.monotonic()
    while th.is_alive():
        status, seconds = api(p.port)
        now = time.monotonic()
        gaps.append(seconds)
        last = now
        time.sleep(0.05)
    th.join()
    status, seconds = result["r"]
    after = api_json(p.port, b'{"cmd":"status"}')
    elapsed = time.monotonic() - t0
    rate = (after["updates"] - before) / elapsed
    report("render window 10101 x16", f"status {status} in {seconds:.2f} s, peak RSS {p.hwm_mb():.0f} MB, "
           f"host {rate:.1f} updates/s meanwhile, slowest POST /api {max(gaps) * 1000:.0f} ms")
    # The largest picture allowed (by scale) of the main panel, with the host's rate meanwhile.
    before = api_json(p.port, b'{"cmd":"status"}')["updates"]
    t0 = time.monotonic()
    status, seconds = get(p.port, "/render.png?window=1&scale=2")
    after = api_json(p.port, b'{"cmd":"status"}')["updates"]
    report("render main panel x2", f"status {status} in {seconds:.2f} s, host "
           f"{(after - before) / (time.monotonic() - t0):.1f} updates/s meanwhile")
    p.stop()


def probe_api_render(exe):
    """The render command over POST /api: too large, and the largest main panel with the host's
    rate meanwhile (measured by status commands while it is drawn)."""
    p = Panel(exe)
    status, seconds = api(p.port, b'{"cmd":"render","window":10101,"scale":16}', timeout=120)
    report("api render window 10101 x16", f"status {status} in {seconds:.2f} s, "
           f"peak RSS {p.hwm_mb():.0f} MB")
    before = api_json(p.port, b'{"cmd":"status"}')["updates"]
    t0 = time.monotonic()
    result = {}
    th = threading.Thread(target=lambda: result.update(
        r=api(p.port, b'{"cmd":"render","scale":2}', timeout=120)))
    th.start()
    slowest = 0
    while th.is_alive():
        slowest = max(slowest, api(p.port)[1])
        time.sleep(0.05)
    th.join()
    after = api_json(p.port, b'{"cmd":"status"}')["updates"]
    status, seconds = result["r"]
    report("api render main panel x2", f"status {status} in {seconds:.2f} s, host "
           f"{(after - before) / (time.monotonic() - t0):.1f} updates/s meanwhile, "
           f"slowest POST /api {slowest * 1000:.0f} ms")
    p.stop()


def probe_headers(exe):
    p = Panel(exe)
    host = f"Host: 127.0.0.1:{p.port}\r\n".encode()
    status, _ = request(p.port, b"GET / HTTP/1.1\r\n" + host + b"NoColonHere\r\nConnection: close\r\n\r\n")
    report("header without colon", f"status {status}")
    many = b"".join(b"X-H%d: v\r\n" % i for i in range(2000))
    status, _ = request(p.port, b"GET / HTTP/1.1\r\n" + host + many + b"Connection: close\r\n\r\n")
    report("2000 header lines", f"status {status}")
    status, _ = get(p.port, "/render.png", b"Sec-Fetch-Site: cross-site\r\n")
    report("cross-site, no Origin", f"status {status}")
    status, _ = get(p.port, "/", b"Sec-Fetch-Site: same-origin\r\n")
    report("same-origin, no Origin", f"status {status}")
    p.stop()


def probe_viewers(exe, count=100):
    p = Panel(exe)
    viewers = []
    for _ in range(count):
        viewers.append(Viewer(p.port))
    time.sleep(3)
    served = sum(1 for v in viewers if v.status == 200)
    refused = sum(1 for v in viewers if v.status not in (200, None))
    counts0 = [v.events for v in viewers]
    cpu0, t0 = p.cpu_seconds(), time.monotonic()
    u0 = api_json(p.port, b'{"cmd":"status"}')["updates"]
    times = api_times(p.port, 40)
    time.sleep(max(0, 10 - (time.monotonic() - t0)))
    cpu1, t1 = p.cpu_seconds(), time.monotonic()
    u1 = api_json(p.port, b'{"cmd":"status"}')["updates"]
    got = [v.events - c for v, c in zip(viewers, counts0)]
    report(f"{count} viewers", f"{served} served, {refused} refused; events per viewer in {t1 - t0:.0f} s: "
           f"min {min(got)}, median {median(got)}")
    report("  host meanwhile", f"{(u1 - u0) / (t1 - t0):.1f} updates/s, CPU {100 * (cpu1 - cpu0) / (t1 - t0):.1f} % of a core, "
           f"RSS {p.rss_mb():.0f} MB")
    report("  POST /api meanwhile", f"median {median(times) * 1000:.0f} ms, max {max(times) * 1000:.0f} ms")
    for v in viewers:
        v.close()
    p.stop()


PROBES = {"port": probe_port, "chunked": probe_chunked, "starve": probe_starve,
          "nonreading": probe_nonreading, "render": probe_render,
          "api-render": probe_api_render, "headers": probe_headers,
          "viewers": probe_viewers}

if __name__ == "__main__":
    parser = argparse.ArgumentParser()
    parser.add_argument("exe")
    parser.add_argument("--only", nargs="*", choices=sorted(PROBES))
    args = parser.parse_args()
    for name in args.only or PROBES:
        PROBES[name](os.path.abspath(args.exe))
