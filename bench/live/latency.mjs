// Measures how long a FlightGear datagram takes to show (not a test; nothing here passes or fails).
// The panel is served with the FlightGear source and fed 18 datagrams a second, the host's update
// rate, on loopback:
// - stream: each datagram changes the airspeed; its latency is the time to the first stream event
//   after it that changes a picture;
// - page: in headless Chromium at `?smooth=0`, the airspeed steps every 0.6 s; the latency is from
//   the datagram that carries the step to the first changed pixels of the airspeed indicator on the
//   canvas (watched every animation frame).
//   node bench/live/latency.mjs [build/release/host/panelhost] [steps, default 30] [stream|page|all]
// Prints JSON: median, 95th percentile and largest latency in milliseconds.
import { spawn } from 'node:child_process';
import { createRequire } from 'node:module';
import dgram from 'node:dgram';
import fs from 'node:fs';
import http from 'node:http';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const here = path.dirname(fileURLToPath(import.meta.url));
const exe = process.argv[2] || 'build/release/host/panelhost';
const steps = Number(process.argv[3] || 30);
const only = process.argv[4] || 'all';
const rate = Number(process.env.FEED_RATE || 18);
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
const now = () => performance.timeOrigin + performance.now();  // epoch ms, as the page's
const stats = (xs) => {
  const s = [...xs].sort((a, b) => a - b);
  const at = (q) => s[Math.min(s.length - 1, Math.floor(q * s.length))];
  return { n: s.length, median: +at(0.5).toFixed(1), p95: +at(0.95).toFixed(1), max: +s.at(-1).toFixed(1) };
};

// One datagram of flightgear/Protocol/skelvan.xml: the engine running, the airspeed given.
function datagram(knots) {
  const fields = [knots.toFixed(2), '1500.0', '0.000', '2.0', '0.00', '270.0', '0.000', '5200.0',
    '1300.0', '350.0', '180.0', '40.00', '1', '30.00', '10.00', '0', '122.800', '118.100', '1013.25',
    '1', '1', '3', '0.600', '0.000', '0.0000', '0', '0', '1', '1', '650.0', '110.0', '85.0', '3.500',
    '0.300'];
  return Buffer.from(fields.join(',') + '\n');
}

// The feed: 18 datagrams a second on a fixed schedule; `knots` is what the next one carries, and
// `onSend` hears each send time.
let knots = 60;
let onSend = () => {};
let feeding = true;
const fed = (async () => {
  const start = performance.now();
  for (let i = 0; feeding; ++i) {
    const due = start + i * 1000 / rate;
    while (performance.now() < due) await sleep(Math.max(0, Math.min(2, due - performance.now())));
    const t = now();
    feed.send(datagram(knots), fgPort, '127.0.0.1');
    onSend(t, knots);
  }
})();
await sleep(2000);  // the link locks on, the needles settle

const result = {};
if (only === 'all' || only === 'stream') {
  const events = [];
  const stream = http.get(new URL('/events', base), (res) => {
    let buffer = '';
    res.on('data', (chunk) => {
      const t = now();
      buffer += chunk;
      for (let end; (end = buffer.indexOf('\n\n')) >= 0; buffer = buffer.slice(end + 2))
        if (/"(d|lists)":/.test(buffer.slice(0, end))) events.push(t);
    });
  });
  await sleep(500);
  const sent = [];
  onSend = (t) => sent.push(t);
  for (let i = 0; i < steps * 10; ++i) { knots = i % 2 ? 65 : 55; await sleep(1000 / rate); }
  onSend = () => {};
  await sleep(500);
  stream.destroy();
  const latencies = [];
  for (const t of sent.slice(1, -1)) {
    const e = events.find((x) => x >= t);
    if (e !== undefined) latencies.push(e - t);
  }
  result.datagram_to_stream_event_ms = stats(latencies);
}
if (only === 'all' || only === 'page') {
  const require = createRequire(path.join(here, '../../tests/browser/package.json'));
  const { chromium } = require('playwright-core');
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'panel-chromium-'));
  const ctx = await chromium.launchPersistentContext(dir, {
    executablePath: '/usr/bin/chromium', headless: true, viewport: { width: 1600, height: 1000 },
    args: ['--no-sandbox', '--disable-gpu', '--no-first-run', '--disable-background-networking'],
  });
  const page = ctx.pages()[0] || await ctx.newPage();
  const url = new URL(base);
  url.searchParams.set('smooth', '0');
  await page.goto(url.toString());
  await page.waitForFunction(() => window.skelvanPanel && window.skelvanPanel.settled(), null, { timeout: 30000 });
  const latencies = [];
  for (let i = 0; i < steps; ++i) {
    await sleep(600);
    // Watches the airspeed indicator's pixels every frame; resolves with the first change's time.
    // They are read in a task queued from each animation frame, so after the page's own drawing in
    // that frame: read in the frame's callbacks, a change would be seen only a frame after it was
    // drawn (the watcher's callback runs before the drawing that was asked for after it).
    const watching = page.evaluate(() => new Promise((resolve) => {
      const p = window.skelvanPanel;
      const s = p.state;
      const inst = [...s.instances.values()].find((x) => /airspeed/i.test(x.id));
      const key = [...s.views.keys()].find((k) => s.views.get(k).window === inst.window) ?? inst.window;
      const v = s.views.get(key);
      const box = [inst.placement.x, inst.placement.y, inst.placement.width, inst.placement.height]
        .map((n) => Math.round(n * v.k));
      const print = () => { const d = p.pixels(key, box).data; let h = 0; for (let n = 0; n < d.length; n += 8) h = (h * 31 + d[n]) >>> 0; return h; };
      const first = print();
      window.__watching = true;
      const check = () => (print() !== first ? resolve(performance.timeOrigin + performance.now())
        : requestAnimationFrame(() => setTimeout(check, 0)));
      requestAnimationFrame(() => setTimeout(check, 0));
    }));
    await page.waitForFunction(() => window.__watching === true);
    await page.evaluate(() => { window.__watching = false; });
    const sentAt = new Promise((resolve) => { onSend = (t) => { onSend = () => {}; resolve(t); }; });
    knots = knots === 60 ? 70 : 60;
    const t = await sentAt;
    latencies.push((await watching) - t);
  }
  result.datagram_to_changed_pixels_ms = stats(latencies);
  await ctx.close();
  fs.rmSync(dir, { recursive: true, force: true });
}
console.log(JSON.stringify(result));
feeding = false;
await fed;
feed.close();
child.kill('SIGINT');
await new Promise((r) => child.on('exit', r));
fs.rmSync(root, { recursive: true, force: true });
