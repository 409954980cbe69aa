// Measures how long a FlightGear datagram takes to reach the update stream (not a test; nothing
// here passes or fails): the panel is served with the FlightGear source, a feed at the host's update
// rate sends datagrams whose airspeed changes each time, and each datagram's latency is the time to
// the first stream event after it that changes a picture.
//   node bench/live/latency.mjs [build/release/host/panelhost] [datagrams, default 300]
// Prints JSON: the latency's median, 95th percentile and largest in milliseconds, and the events a
// second the stream sent.
import { spawn } from 'node:child_process';
import dgram from 'node:dgram';
import fs from 'node:fs';
import http from 'node:http';
import os from 'node:os';
import path from 'node:path';

const exe = process.argv[2] || 'build/release/host/panelhost';
const count = Number(process.argv[3] || 300);
const rate = 18;  // the host's updates a second, and the feed's datagrams
const root = fs.mkdtempSync(path.join(os.tmpdir(), 'panel-latency-'));
const feed = dgram.createSocket('udp4');
const fgPort = 20000 + Math.floor(Math.random() * 20000);
const child = spawn(exe, ['--root', root, '--source', 'flightgear', '--fg-in', `127.0.0.1:${fgPort}`,
  '--fg-out', '127.0.0.1:9', 'serve', '--port', '0'], { stdio: ['ignore', 'pipe', 'inherit'] });
const base = await new Promise((resolve) => {
  let out = '';
  child.stdout.on('data', (d) => { out += d; const m = out.match(/http:\/\/\S+/); if (m) resolve(m[0]); });
});
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

// One datagram of flightgear/Protocol/skelvan.xml: the engine running, the airspeed given.
function datagram(knots) {
  const fields = [knots.toFixed(2), '1500.0', '0.000', '2.0', '0.00', '270.0', '0.000', '5200.0',
    '1300.0', '350.0', '180.0', '40.00', '1', '30.00', '10.00', '0', '122.800', '118.100', '1013.25',
    '1', '1', '3', '0.600', '0.000', '0.0000', '0', '0', '1', '1', '650.0', '110.0', '85.0', '3.500',
    '0.300'];
  return Buffer.from(fields.join(',') + '\n');
}

const events = [];  // arrival times of events that change a picture
const stream = http.get(new URL('/events', base), (res) => {
  let buffer = '';
  res.on('data', (chunk) => {
    const now = performance.now();
    buffer += chunk;
    let end;
    while ((end = buffer.indexOf('\n\n')) >= 0) {
      const event = buffer.slice(0, end);
      buffer = buffer.slice(end + 2);
      if (event.includes('"d":') || event.includes('"lists":')) events.push(now);
    }
  });
});

// Locks the link on and lets the needles settle, then the measured feed.
for (let i = 0; i < rate * 2; ++i) {
  feed.send(datagram(60), fgPort, '127.0.0.1');
  await sleep(1000 / rate);
}
await sleep(1000);
const sent = [];
const start = performance.now();
for (let i = 0; i < count; ++i) {
  const due = start + i * 1000 / rate;
  while (performance.now() < due) await sleep(Math.max(0, Math.min(2, due - performance.now())));
  sent.push(performance.now());
  feed.send(datagram(60 + (i % 2 ? 5 : -5)), fgPort, '127.0.0.1');
}
await sleep(500);
const latencies = [];
for (const t of sent) {
  const e = events.find((x) => x >= t);
  if (e !== undefined) latencies.push(e - t);
}
if (process.env.LATENCY_RAW) console.log(latencies.slice(0, 40).map((x) => x.toFixed(1)).join(" "));
latencies.sort((a, b) => a - b);
const at = (q) => latencies[Math.min(latencies.length - 1, Math.floor(q * latencies.length))];
const seconds = (performance.now() - start) / 1000;
console.log(JSON.stringify({
  datagrams: sent.length, answered: latencies.length,
  latency_ms: { median: +at(0.5).toFixed(1), p95: +at(0.95).toFixed(1), max: +latencies.at(-1).toFixed(1) },
  picture_events_per_second: +(events.filter((x) => x >= start).length / seconds).toFixed(1),
}));
stream.destroy();
feed.close();
child.kill('SIGINT');
await new Promise((r) => child.on('exit', r));
fs.rmSync(root, { recursive: true, force: true });
