// A phone on the network opens the address that `panelhost serve --bind 0.0.0.0` printed: run by
// scripts/network-test.sh inside the phone's own network namespace, where the panel's machine is
// reachable only at that address. PANEL_URL is the printed address, with its ?token=.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { createRequire } from 'node:module';
import { until as untilWithin, touchDrag, line, DEVICES } from '../browser/support.mjs';

const require = createRequire(new URL('../browser/package.json', import.meta.url));
const { chromium } = require('playwright-core');

const printed = process.env.PANEL_URL;
if (!printed) throw new Error('PANEL_URL is not set: run scripts/network-test.sh');
const origin = new URL(printed).origin;
const token = new URL(printed).searchParams.get('token');
const artifacts = process.env.PANEL_ARTIFACTS || os.tmpdir();
const PHONE = DEVICES.phone;
// Across a network things take a little longer than on loopback.
const until = (what, check, timeout = 15000) => untilWithin(what, check, timeout);

const withToken = (p, t = token) => `${origin}${p}${p.includes('?') ? '&' : '?'}token=${t}`;
async function api(command, t = token) {
  const r = await fetch(t === null ? `${origin}/api` : withToken('/api', t), {
    method: 'POST', headers: { 'Content-Type': 'application/json' }, body: JSON.stringify(command),
  });
  return { status: r.status, body: r.status === 200 ? await r.json() : await r.text() };
}
const get = async (name) => (await api({ cmd: 'get', token: name })).body.value;
// Chromium as a phone, every answer of status 400 and up noted.
async function phone() {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'phone-chromium-'));
  const ctx = await chromium.launchPersistentContext(dir, {
    executablePath: '/usr/bin/chromium', headless: true, ...PHONE,
    args: ['--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run',
      '--disable-background-networking', '--disable-component-update', '--disable-sync'],
  });
  const refused = [];
  const errors = [];
  ctx.on('response', (r) => { if (r.status() >= 400) refused.push(`${r.status()} ${r.url()}`); });
  ctx.on('page', (p) => p.on('pageerror', (e) => errors.push(e.message)));
  const page = ctx.pages()[0] || await ctx.newPage();
  page.on('pageerror', (e) => errors.push(e.message));
  return { ctx, page, refused, errors, close: async () => { await ctx.close(); fs.rmSync(dir, { recursive: true, force: true }); } };
}
const drawn = (page) => page.waitForFunction(() => window.skelvanPanel && window.skelvanPanel.settled()
  && document.getElementById('connection').textContent === 'connected'
  && [...window.skelvanPanel.state.lists.values()].some((l) => l.commands.length > 0), null, { timeout: 30000 });

test('the printed address gives the live panel on a phone, and the phone flies it', async () => {
  assert.ok(token, `the printed address carries a token: ${printed}`);
  assert.notEqual(new URL(printed).hostname, '127.0.0.1');
  await api({ cmd: 'reset', demo: true });
  const { ctx, page, refused, errors, close } = await phone();
  try {
    await page.goto(printed);
    await drawn(page);
    fs.mkdirSync(artifacts, { recursive: true });
    await page.screenshot({ path: path.join(artifacts, 'network-phone.png') });

    // The on-screen throttle, once the demo has the engine running, turns it faster.
    await until('the demo to start the engine', async () => (await get('engine_speed')) > 1000, 60000);
    const idle = await get('engine_speed');
    const track = await page.locator('#throttle .track').boundingBox();
    const x = track.x + track.width / 2;
    await touchDrag(page, line([x, track.y + track.height - 12], [x, track.y + 4]));
    await until('full throttle', async () => (await get('throttle_lever')) >= 0.99);
    await until('the engine to speed up', async () => (await get('engine_speed')) > idle + 1000);

    // The pop-out button opens the panel alone, live.
    const [popup] = await Promise.all([ctx.waitForEvent('page'), page.locator('#popout-main').click()]);
    await popup.waitForLoadState();
    assert.equal(new URL(popup.url()).searchParams.get('token'), token, popup.url());
    await drawn(popup);
    const messages = await popup.evaluate(() => window.skelvanPanel.stats.messages);
    await until('the pop-out to update', () => popup.evaluate((n) => window.skelvanPanel.stats.messages > n, messages));
    // One gauge alone, by its address.
    await page.goto(withToken('/?instance=Altimeter_ft'));
    await drawn(page);

    // Served on the network, the Screens menu shows each pop-out's address as a QR code.
    await page.goto(printed);
    await drawn(page);
    await page.locator('#menu-toggle').click();
    const feet = page.locator('#screens li', { hasText: 'Altimeter, feet' });
    await feet.getByRole('button', { name: /QR code/ }).click();
    const qr = feet.locator('img.qr');
    await until('the QR code to load', () => qr.evaluate((i) => i.complete && i.naturalWidth > 0));
    assert.equal(new URL(await qr.getAttribute('src'), printed).searchParams.get('token'), token);

    // "Add to Home Screen": the manifest loads under the token and starts a page that works.
    await page.goto(printed);
    await drawn(page);
    const cdp = await page.context().newCDPSession(page);
    const manifest = await cdp.send('Page.getAppManifest');
    assert.deepEqual(manifest.errors, []);
    assert.match(manifest.url, /\/manifest\.webmanifest\?token=/);
    const start = new URL(JSON.parse(manifest.data).start_url, manifest.url).href;
    assert.equal(new URL(start).searchParams.get('token'), token);
    await page.goto(start);
    await drawn(page);

    assert.deepEqual(refused, [], 'nothing the page asked for was refused');
    assert.deepEqual(errors, []);
  } finally {
    await close();
    await api({ cmd: 'reset', demo: false });
  }
});

test('without the token, or with a wrong one, the API and the stream are refused', async () => {
  for (const t of [null, 'not-the-token', `${token}0`]) {
    assert.equal((await api({ cmd: 'status' }, t)).status, 401, String(t));
    for (const p of ['/events', '/render.png', '/manifest.webmanifest', '/bitmaps/Skelvan.json']) {
      const r = await fetch(t === null ? `${origin}${p}` : withToken(p, t));
      assert.equal(r.status, 401, `${p} with ${t}`);
      await r.body?.cancel();
    }
  }
  // A page opened without the token says what is missing.
  const { page, close } = await phone();
  try {
    await page.goto(`${origin}/`);
    await page.waitForFunction(() => document.getElementById('connection').textContent === 'access token needed');
  } finally {
    await close();
  }
});
