// Measures the live panel in the demo's climb, its busiest phase (not a test; nothing here passes or
// fails). Needs `npm ci` in tests/browser (scripts/browser-test.sh does it) and Debian's Chromium:
//   node bench/live/measure.mjs [build/release/host/panelhost] [seconds per figure, default 15]
//                               [streams|page|idle|latency|startup|all, default all]
// Prints JSON:
// - bytes per second per viewer on the update stream;
// - the host process's CPU share (of one core), its updates a second and the control API's answer
//   time with 1, 20, 100 and 1000 stream viewers; 500 viewers opening their streams at once;
// - Chromium's CPU for the panel paused (nothing moves) beside a static empty page's;
// - the page's script time per drawn frame at device pixel ratio 1 and 2 (median, 95th percentile),
//   frames drawn per second (the needles' frame rate) and Chromium's CPU (all its processes, share
//   of one core), also as a ratio to the bare page's below; `?fps=20` (what the battery choice
//   draws) and `?smooth=0` as well, for comparison;
// - the baseline for the frame rate: a bare page in the same browser that changes a small square of
//   a panel-sized canvas every animation frame. On a busy machine not even it reaches the display's
//   60 frames a second; the needles' rate is also given as a share of it.
// - latency.mjs's figures (a FlightGear datagram to the stream and to the canvas's pixels) and
//   startup.mjs's (serve's first stream frame beside the console's first answer, the page's full
//   paint beside its own first contentful paint), each run here as its own process, with the
//   targets they are read against.
// Every figure but those two is taken with the demo in its climb: the host is stepped there before
// each.
import { spawn } from 'node:child_process';
import { createRequire } from 'node:module';
import fs from 'node:fs';
import http from 'node:http';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const here = path.dirname(fileURLToPath(import.meta.url));
const require = createRequire(path.join(here, '../../tests/browser/package.json'));
const { chromium } = require('playwright-core');

const exe = process.argv[2] || 'build/release/host/panelhost';
const seconds = Number(process.argv[3] || 15);
const only = process.argv[4] || 'all';  // streams, page, idle, latency, startup or all
const sections = ['streams', 'page', 'idle', 'latency', 'startup'];
if (only !== 'all' && !sections.includes(only)) throw new Error(`unknown section '${only}': ${sections.join(', ')} or all`);
const wanted = (section) => only === 'all' || only === section;
const root = fs.mkdtempSync(path.join(os.tmpdir(), 'panel-live-'));
const child = spawn(exe, ['--root', root, 'serve', '--port', '0', '--max-viewers', '1000'],
  { stdio: ['ignore', 'pipe', 'inherit'] });
const base = await new Promise((resolve) => {
  let out = '';
  child.stdout.on('data', (d) => { out += d; const m = out.match(/http:\/\/\S+/); if (m) resolve(m[0]); });
});
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
const api = async (command) => (await fetch(new URL('/api', base), {
  method: 'POST', headers: { 'Content-Type': 'application/json' }, body: JSON.stringify(command),
})).json();
const cpuSeconds = () => {
  const f = fs.readFileSync(`/proc/${child.pid}/stat`, 'utf8').split(') ')[1].split(' ');
  return (Number(f[11]) + Number(f[12])) / 100;  // USER_HZ
};
const quantiles = (xs) => {
  const s = [...xs].sort((a, b) => a - b);
  const at = (q) => (s.length ? +s[Math.min(s.length - 1, Math.floor(q * s.length))].toFixed(2) : null);
  return { n: s.length, median: at(0.5), p95: at(0.95) };
};

// Into the climb, well above the field (the climb lasts about four minutes of flight).
async function climb() {
  const s = await api({ cmd: 'status' });
  if (s.phase === 'climb' && s.sim_time > 80 && s.sim_time < 200) return;
  await api({ cmd: 'reset', demo: true });
  for (let i = 0; i < 60; ++i) {
    await api({ cmd: 'step', updates: 180 });
    const now = await api({ cmd: 'status' });
    if (now.phase === 'climb' && now.sim_time > 80) return;
  }
  throw new Error('the demo did not reach its climb');
}

// The control API's answer time, n status commands one after another (ms).
async function apiTimes(n) {
  const times = [];
  for (let i = 0; i < n; ++i) {
    const t0 = performance.now();
    await api({ cmd: 'status' });
    times.push(performance.now() - t0);
    await sleep(50);
  }
  return quantiles(times);
}

// n update streams read for the given time; bytes each and how many were refused.
async function viewers(n, ms) {
  const open = [];
  for (let i = 0; i < n; ++i) {
    const v = { bytes: 0, status: 0, counting: false };
    v.req = http.get(new URL('/events', base), (res) => {
      v.status = res.statusCode;
      res.on('data', (d) => { if (v.counting) v.bytes += d.length; });
      res.on('error', () => {});
    });
    v.req.on('error', () => {});
    open.push(v);
  }
  await sleep(1500 + n);  // every viewer has had its first event
  for (const v of open) v.counting = true;
  const u0 = (await api({ cmd: 'status' })).updates;
  const c0 = cpuSeconds();
  const t0 = Date.now();
  const answers = apiTimes(Math.floor(ms / 100));
  await sleep(ms);
  const cpu = (cpuSeconds() - c0) / ((Date.now() - t0) / 1000);
  const elapsed = (Date.now() - t0) / 1000;
  const updates = ((await api({ cmd: 'status' })).updates - u0) / elapsed;
  const api_ms = await answers;
  for (const v of open) v.req.destroy();
  const served = open.filter((v) => v.status === 200);
  return {
    viewers: n,
    refused: open.filter((v) => v.status !== 200).length,
    host_cpu_share: +cpu.toFixed(4),
    updates_per_second: +updates.toFixed(1),
    api_ms,
    bytes_per_second_per_viewer: served.length
      ? Math.round(served.reduce((a, v) => a + v.bytes, 0) / served.length / elapsed) : 0,
  };
}

// CPU seconds of the Chromium processes that use the profile folder `dir`.
function chromiumSeconds(dir) {
  let ticks = 0;
  for (const pid of fs.readdirSync('/proc').filter((d) => /^\d+$/.test(d))) {
    try {
      if (!fs.readFileSync(`/proc/${pid}/cmdline`, 'utf8').includes(dir)) continue;
      const f = fs.readFileSync(`/proc/${pid}/stat`, 'utf8').split(') ')[1].split(' ');
      ticks += Number(f[11]) + Number(f[12]);
    } catch { /* gone meanwhile */ }
  }
  return ticks / 100;
}

// A bare page's animation frames per second: the most the browser draws here and now.
async function barePage(p, ms) {
  await p.setContent('<body style="margin:0;background:#2e3134"><canvas></canvas></body>');
  return p.evaluate(async (ms) => {
    const canvas = document.querySelector('canvas');
    canvas.width = Math.round(innerWidth * devicePixelRatio);
    canvas.height = Math.round(innerHeight * devicePixelRatio);
    canvas.style.width = `${innerWidth}px`;
    const g = canvas.getContext('2d');
    let frames = 0;
    const t0 = performance.now();
    await new Promise((done) => {
      const frame = (now) => {
        g.fillStyle = frames % 2 ? '#c0c0c0' : '#404040';
        g.fillRect(100, 100, 120, 120);
        frames += 1;
        if (now - t0 < ms) requestAnimationFrame(frame); else done();
      };
      requestAnimationFrame(frame);
    });
    return frames / ((performance.now() - t0) / 1000);
  }, ms);
}

async function page(dpr, query) {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'panel-chromium-'));
  const ctx = await chromium.launchPersistentContext(dir, {
    executablePath: '/usr/bin/chromium', headless: true, viewport: { width: 1600, height: 1000 },
    deviceScaleFactor: dpr,
    args: ['--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run',
      '--disable-background-networking', '--disable-component-update', '--disable-sync'],
  });
  try {
    const p = ctx.pages()[0] || await ctx.newPage();
    if (query === 'empty') {  // the reference for an idle panel: a static page, nothing drawn
      await p.setContent('<body style="margin:0;background:#2e3134"></body>');
      await sleep(1000);
      const c0 = chromiumSeconds(dir), t0 = Date.now();
      await sleep(seconds * 1000);
      return { dpr, query, chromium_cpu_share: +((chromiumSeconds(dir) - c0) / ((Date.now() - t0) / 1000)).toFixed(4) };
    }
    if (query === 'bare') {
      const c0 = chromiumSeconds(dir), t0 = Date.now();
      const fps = await barePage(p, seconds * 1000);
      return { dpr, query, frames_per_second: +fps.toFixed(1),
        chromium_cpu_share: +((chromiumSeconds(dir) - c0) / ((Date.now() - t0) / 1000)).toFixed(3) };
    }
    await p.goto(new URL(query, base).href);
    await p.waitForFunction(() => window.skelvanPanel && window.skelvanPanel.settled(), null, { timeout: 20000 });
    await sleep(1000);
    await p.evaluate(() => { window.skelvanPanel.stats.scriptMs.length = 0; window.skelvanPanel.stats.frames = 0; });
    const t0 = Date.now(), c0 = chromiumSeconds(dir);
    await sleep(seconds * 1000);
    const cpu = (chromiumSeconds(dir) - c0) / ((Date.now() - t0) / 1000);
    const r = await p.evaluate(() => ({ ms: [...window.skelvanPanel.stats.scriptMs], frames: window.skelvanPanel.stats.frames }));
    return {
      dpr, query, script_ms_per_frame: quantiles(r.ms),
      frames_per_second: +(r.frames / ((Date.now() - t0) / 1000)).toFixed(1),
      chromium_cpu_share: +cpu.toFixed(4),
    };
  } finally {
    await ctx.close();
    fs.rmSync(dir, { recursive: true, force: true });
  }
}

// Viewers that open their streams all at once: how many were refused.
async function burst(n) {
  const statuses = await Promise.all(Array.from({ length: n }, () => new Promise((resolve) => {
    const req = http.get(new URL('/events', base), (res) => { resolve(res.statusCode); req.destroy(); });
    req.on('error', () => resolve(0));
  })));
  await sleep(1000);
  return { viewers_at_once: n, refused: statuses.filter((s) => s !== 200).length };
}

const out = { seconds_per_figure: seconds, streams: [], page: [], idle: [] };
try {
  for (const n of wanted('streams') ? [1, 20, 100, 1000] : []) {
    await climb();
    out.streams.push(await viewers(n, seconds * 1000));
    await sleep(1000);
  }
  if (wanted('streams')) out.burst = await burst(500);
  // Idle: the model paused, the page beside a static page in the same browser.
  if (wanted('idle')) {
    await api({ cmd: 'sim', running: false });
    for (const query of ['empty', '/']) out.idle.push(await page(1, query));
    await api({ cmd: 'sim', running: true });
    const [empty, panel] = out.idle;
    panel.ratio_to_empty_page = +(panel.chromium_cpu_share / Math.max(empty.chromium_cpu_share, 1e-4)).toFixed(2);
  }
  const pages = !wanted('page') ? []
    : [[1, 'bare'], [1, '/'], [1, '/?fps=20'], [2, 'bare'], [2, '/'], [2, '/?fps=20'], [2, '/?smooth=0']];
  for (const [dpr, query] of pages) {
    await climb();
    out.page.push(await page(dpr, query));
  }
  for (const figure of out.page) {
    const bare = out.page.find((b) => b.query === 'bare' && b.dpr === figure.dpr);
    if (figure === bare || !bare) continue;
    figure.frames_share_of_bare_page = +(figure.frames_per_second / bare.frames_per_second).toFixed(3);
    figure.cpu_ratio_to_bare_page = +(figure.chromium_cpu_share / bare.chromium_cpu_share).toFixed(2);
  }
  // The other scripts' figures, each from its own process: they start their own panelhost.
  const script = (name, ...args) => new Promise((resolve, reject) => {
    const run = spawn(process.execPath, [path.join(here, name), exe, ...args], { stdio: ['ignore', 'pipe', 'inherit'] });
    let text = '';
    run.stdout.on('data', (d) => { text += d; });
    run.on('exit', (code) => (code === 0 ? resolve(JSON.parse(text)) : reject(new Error(`${name} ended with ${code}`))));
  });
  if (wanted('latency')) {
    out.latency = await script('latency.mjs', '30');
    out.latency.targets = { datagram_to_changed_pixels_ms: { median: 20, p95: 40 } };
  }
  if (wanted('startup')) {
    const s = (await script('startup.mjs', '', '5')).now;
    out.startup = { ...s, targets: { serve_over_console: 2, spawn_to_full_paint_ms: 400 } };
  }
  console.log(JSON.stringify(out, null, 1));
} finally {
  child.kill('SIGTERM');
  await new Promise((r) => child.on('exit', r));
  fs.rmSync(root, { recursive: true, force: true });
}
