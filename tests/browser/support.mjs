// Helpers shared by the browser tests: the control API of the panel under test, waiting, and
// Chromium pages of a given size, touch and pixel density.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { chromium } from 'playwright-core';

export const base = process.env.PANEL_URL;
export const artifacts = process.env.PANEL_ARTIFACTS || os.tmpdir();
if (!base) throw new Error('PANEL_URL is not set: run scripts/browser-test.sh');

const chromiumArgs = ['--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run',
  '--disable-background-networking', '--disable-component-update', '--disable-sync'];

export async function api(command) {
  const r = await fetch(new URL('/api', base), {
    method: 'POST', headers: { 'Content-Type': 'application/json' }, body: JSON.stringify(command),
  });
  return r.json();
}
export async function state(instance) {
  const a = await api({ cmd: 'state', instance });
  assert.equal(a.ok, true, JSON.stringify(a));
  return a.elements;
}
export async function get(token) {
  return (await api({ cmd: 'get', token })).value;
}
// Waits until no display list changes any more (a paused panel's needles finish their turn).
export async function stable() {
  let last = '';
  for (let i = 0; i < 40; ++i) {
    const now = JSON.stringify((await api({ cmd: 'display' })).instances.map((x) => x.revision));
    if (now === last) return;
    last = now;
    await new Promise((r) => setTimeout(r, 300));
  }
  throw new Error('the panel did not come to rest');
}
export async function until(what, check, timeout = 10000) {
  const end = Date.now() + timeout;
  for (;;) {
    const value = await check();
    if (value) return value;
    if (Date.now() > end) throw new Error(`timed out waiting for ${what}`);
    await new Promise((r) => setTimeout(r, 100));
  }
}

// The devices of the tests: a phone upright and on its side, a tablet, a desktop screen.
export const DEVICES = {
  phone: { viewport: { width: 390, height: 844 }, deviceScaleFactor: 3, hasTouch: true, isMobile: true },
  landscape: { viewport: { width: 844, height: 390 }, deviceScaleFactor: 3, hasTouch: true, isMobile: true },
  tablet: { viewport: { width: 1024, height: 768 }, deviceScaleFactor: 2, hasTouch: true },
  desktop: { viewport: { width: 1920, height: 1080 }, deviceScaleFactor: 1 },
};

// A page of its own browser (its own storage), loaded and drawn.
export async function openPage(url, device) {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'panel-chromium-'));
  const ctx = await chromium.launchPersistentContext(dir, {
    executablePath: '/usr/bin/chromium', headless: true, args: chromiumArgs, deviceScaleFactor: 1, ...device,
  });
  const page = ctx.pages()[0] || await ctx.newPage();
  const errors = [];
  page.on('pageerror', (e) => errors.push(e.message));
  await page.goto(url);
  await settled(page, 20000);
  return { ctx, page, errors, close: async () => { await ctx.close(); fs.rmSync(dir, { recursive: true, force: true }); } };
}
export const settled = (p, timeout = 10000) =>
  p.waitForFunction(() => window.skelvanPanel && window.skelvanPanel.settled(), null, { timeout });

export async function screenshot(page, name) {
  fs.mkdirSync(artifacts, { recursive: true });
  await page.screenshot({ path: path.join(artifacts, `${name}.png`) });
}

// A finger drawn along a path of client points (Playwright's touchscreen only taps).
export async function touchDrag(page, points, stepMs = 16) {
  const cdp = await page.context().newCDPSession(page);
  const at = ([x, y]) => [{ x, y, id: 1, radiusX: 4, radiusY: 4, force: 1 }];
  await cdp.send('Input.dispatchTouchEvent', { type: 'touchStart', touchPoints: at(points[0]) });
  for (const p of points.slice(1)) {
    await new Promise((r) => setTimeout(r, stepMs));
    await cdp.send('Input.dispatchTouchEvent', { type: 'touchMove', touchPoints: at(p) });
  }
  await cdp.send('Input.dispatchTouchEvent', { type: 'touchEnd', touchPoints: [] });
  await cdp.detach();
}
export function line(from, to, steps = 12) {
  return Array.from({ length: steps + 1 }, (_, i) => [from[0] + (to[0] - from[0]) * i / steps, from[1] + (to[1] - from[1]) * i / steps]);
}

// A `panelhost serve` of a test's own (another flight source, or one to stop and start again), on
// a free loopback port unless `port` is given, with a simulation folder of its own. `api` speaks to
// it; `stop(signal)` ends it and waits.
export async function startPanel(args = [], { port = 0, root } = {}) {
  const panelhost = process.env.PANELHOST;
  if (!panelhost) throw new Error('PANELHOST is not set: run scripts/browser-test.sh');
  const { spawn } = await import('node:child_process');
  const dir = root || fs.mkdtempSync(path.join(os.tmpdir(), 'panel-own-'));
  const child = spawn(panelhost, ['--root', dir, ...args, 'serve', '--port', String(port)],
    { stdio: ['ignore', 'pipe', 'pipe'] });
  let out = '';
  const url = await new Promise((resolve, reject) => {
    const take = (d) => {
      out += d;
      const m = out.match(/http:\/\/\S+/);
      if (m) resolve(m[0]);
    };
    child.stdout.on('data', take);
    child.stderr.on('data', take);
    child.on('exit', (code) => reject(new Error(`panelhost exited with ${code}: ${out}`)));
  });
  const exited = new Promise((resolve) => child.on('exit', resolve));
  return {
    url, child, root: dir, port: Number(new URL(url).port),
    api: (command) => fetch(new URL('/api', url), {
      method: 'POST', headers: { 'Content-Type': 'application/json' }, body: JSON.stringify(command),
    }).then((r) => r.json()),
    async stop(signal = 'SIGTERM') {
      if (child.exitCode === null && child.signalCode === null) {
        child.kill('SIGCONT');  // one a test stopped
        child.kill(signal);
      }
      await exited;
    },
  };
}
