// Measures the panel's start-up (not a test; nothing here passes or fails), each build beside the
// other in the same run, alternating, so that the machine's load falls on both alike. Needs `npm ci`
// in tests/browser (scripts/browser-test.sh does it) and Debian's Chromium:
//   node bench/live/startup.mjs NEW_PANELHOST [BASELINE_PANELHOST] [runs, default 5]
// Prints JSON, for each build the median (and min, max) over the runs of:
// - serve_first_frame_ms: `panelhost serve` spawned to the first bytes of an update stream;
// - console_first_answer_ms: `panelhost console` spawned to its answer to a status command (the
//   reference: a host that loads the same modules but draws nothing);
// - spawn_to_full_paint_ms: `panelhost serve` spawned to the page (opened as soon as the address
//   is printed, in a fresh headless Chromium context) having drawn every window with every picture;
// - spawn_to_fcp_ms: the same spawn to the page's own first contentful paint (the reference);
// - requests, kilobytes: what the page asked for until its full paint.
import { spawn } from 'node:child_process';
import { createRequire } from 'node:module';
import fs from 'node:fs';
import http from 'node:http';
import os from 'node:os';
import path from 'node:path';
import { performance } from 'node:perf_hooks';
import { fileURLToPath } from 'node:url';

const here = path.dirname(fileURLToPath(import.meta.url));
const require = createRequire(path.join(here, '../../tests/browser/package.json'));
const { chromium } = require('playwright-core');

const builds = { now: process.argv[2] || 'build/release/host/panelhost' };
if (process.argv[3]) builds.baseline = process.argv[3];
const runs = Number(process.argv[4] || 5);
const epoch = () => performance.timeOrigin + performance.now();

function start(exe, args) {
  const root = fs.mkdtempSync(path.join(os.tmpdir(), 'panel-startup-'));
  const t0 = epoch();
  const child = spawn(exe, ['--root', root, ...args], { stdio: ['pipe', 'pipe', 'ignore'] });
  const stop = async () => {
    child.kill('SIGTERM');
    await new Promise((r) => (child.exitCode !== null ? r() : child.once('exit', r)));
    fs.rmSync(root, { recursive: true, force: true });
  };
  return { child, t0, stop };
}
const address = (child) => new Promise((resolve, reject) => {
  let out = '';
  child.stdout.on('data', (d) => { out += d; const m = out.match(/http:\/\/\S+/); if (m) resolve(m[0]); });
  child.once('exit', () => reject(new Error('panelhost ended before serving')));
});

async function serveFirstFrame(exe) {
  const s = start(exe, ['serve', '--port', '0']);
  const base = await address(s.child);
  const ms = await new Promise((resolve, reject) => {
    const req = http.get(new URL('/events', base), (res) => {
      res.once('data', () => { resolve(epoch() - s.t0); req.destroy(); });
    });
    req.on('error', reject);
  });
  await s.stop();
  return ms;
}

async function consoleFirstAnswer(exe) {
  const s = start(exe, ['console']);
  s.child.stdin.write('{"cmd":"status"}\n');
  const ms = await new Promise((resolve) => {
    s.child.stdout.once('data', () => resolve(epoch() - s.t0));
  });
  s.child.stdin.end();
  await s.stop();
  return ms;
}

async function firstPaint(browser, exe) {
  const context = await browser.newContext({ viewport: { width: 1280, height: 800 } });
  const page = await context.newPage();
  let requests = 0;
  page.on('request', () => { requests += 1; });
  const s = start(exe, ['serve', '--port', '0']);
  const base = await address(s.child);
  await page.goto(base, { waitUntil: 'commit' });
  const full = await (await page.waitForFunction(() => window.skelvanPanel && window.skelvanPanel.settled() &&
    performance.timeOrigin + performance.now(), null, { polling: 'raf', timeout: 30000 })).jsonValue();
  const page_side = await page.evaluate(() => {
    const fcp = performance.getEntriesByName('first-contentful-paint')[0];
    const bytes = performance.getEntriesByType('resource').reduce((a, e) => a + e.transferSize, 0) +
      performance.getEntriesByType('navigation').reduce((a, e) => a + e.transferSize, 0);
    return { fcp: fcp ? performance.timeOrigin + fcp.startTime : null, bytes };
  });
  await context.close();
  await s.stop();
  return {
    full: full - s.t0,
    fcp: page_side.fcp === null ? null : page_side.fcp - s.t0,
    requests,
    kilobytes: page_side.bytes / 1000,
  };
}

const browser = await chromium.launch({
  executablePath: '/usr/bin/chromium', headless: true,
  args: ['--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run',
    '--disable-background-networking', '--disable-component-update', '--disable-sync'],
});
const samples = Object.fromEntries(Object.keys(builds).map((b) => [b, {
  serve_first_frame_ms: [], console_first_answer_ms: [], spawn_to_full_paint_ms: [], spawn_to_fcp_ms: [],
  requests: [], kilobytes: [],
}]));
// One warm-up of each (the binaries and Chromium into the page cache), then the runs, alternating.
for (const exe of Object.values(builds)) { await serveFirstFrame(exe); await firstPaint(browser, exe); }
for (let run = 0; run < runs; ++run) {
  const order = Object.keys(builds);
  if (run % 2) order.reverse();
  for (const name of order) {
    const exe = builds[name];
    const f = samples[name];
    f.serve_first_frame_ms.push(await serveFirstFrame(exe));
    f.console_first_answer_ms.push(await consoleFirstAnswer(exe));
    const p = await firstPaint(browser, exe);
    f.spawn_to_full_paint_ms.push(p.full);
    if (p.fcp !== null) f.spawn_to_fcp_ms.push(p.fcp);
    f.requests.push(p.requests);
    f.kilobytes.push(p.kilobytes);
  }
}
await browser.close();

const summary = (xs) => {
  const s = [...xs].sort((a, b) => a - b);
  const r = (v) => +v.toFixed(1);
  return s.length ? { median: r(s[Math.floor(s.length / 2)]), min: r(s[0]), max: r(s[s.length - 1]) } : null;
};
const out = { runs, builds };
for (const [name, f] of Object.entries(samples)) {
  out[name] = Object.fromEntries(Object.entries(f).map(([k, xs]) => [k, summary(xs)]));
  const m = out[name];
  out[name].serve_over_console = +(m.serve_first_frame_ms.median / m.console_first_answer_ms.median).toFixed(2);
  if (m.spawn_to_fcp_ms) out[name].full_paint_over_fcp = +(m.spawn_to_full_paint_ms.median / m.spawn_to_fcp_ms.median).toFixed(2);
}
if (out.baseline) {
  out.now_over_baseline = Object.fromEntries(['serve_first_frame_ms', 'spawn_to_full_paint_ms']
    .map((k) => [k, +(out.now[k].median / out.baseline[k].median).toFixed(2)]));
}
console.log(JSON.stringify(out, null, 2));
