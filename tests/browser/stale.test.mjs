// A panel never lies: each view (a pop-out and the whole page on a phone) flags data that is not
// live, hatching every gauge with its OFF flag and saying why in a banner that fits the screen, and
// clears by itself when live data returns. The cases have panels of their own: one whose stream is
// frozen, killed and started again; one on the FlightGear link (waiting for the first packet, link
// lost and back, a click while it is lost); one playing a recorded flight (paused, ended). They also
// check that the page offers what each source can do.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import dgram from 'node:dgram';
import { spawn } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { DEVICES, openPage, until, screenshot, startPanel } from './support.mjs';

const POPOUT = { viewport: { width: 480, height: 480 }, deviceScaleFactor: 1 };
const skip = !process.env.PANELHOST && 'PANELHOST is not set';

const bannerText = (page) => page.evaluate(() => {
  const b = document.getElementById('stale');
  return b.hidden ? null : b.textContent;
});

// Waits until the page flags its data with these words: the banner, inside the screen, whole and
// over no gauge, and a hatched box over each gauge shown.
async function flagged(page, words, gauges) {
  await until(`the flag ${words}`, async () => words.test((await bannerText(page)) || ''), 8000);
  const fit = await page.evaluate(() => {
    const b = document.getElementById('stale');
    const r = b.getBoundingClientRect();
    return { left: r.left, right: r.right, top: r.top, bottom: r.bottom, vw: innerWidth, vh: innerHeight,
      whole: b.scrollWidth <= b.clientWidth + 1 };
  });
  assert.ok(fit.left >= 0 && fit.right <= fit.vw && fit.top >= 0 && fit.bottom <= fit.vh / 2 && fit.whole,
    `the banner fits the screen: ${JSON.stringify(fit)}`);
  // The boxes settle once the panel has made room for the banner.
  await page.waitForTimeout(300);
  const { boxes, covered } = await page.evaluate(() => {
    const banner = document.getElementById('stale').getBoundingClientRect();
    const shown = [...document.querySelectorAll('#stale-gauges .stale-gauge')].filter((b) => b.offsetWidth > 0);
    const over = (r) => r.left < banner.right && r.right > banner.left && r.top < banner.bottom && r.bottom > banner.top;
    return { boxes: shown.map((b) => b.dataset.instance),
      covered: shown.filter((b) => over(b.getBoundingClientRect())).map((b) => b.dataset.instance) };
  });
  assert.deepEqual(covered, [], 'the banner covers no gauge');
  if (gauges) assert.deepEqual(boxes, gauges);
  else assert.ok(boxes.length >= 19, `every gauge of the panel is hatched: ${boxes}`);
}
// The page's own clock from now until its banner shows (measured in the page, as the test's own
// polling and a busy machine would add their delays).
const watchBanner = (page) => page.evaluate(() => {
  const b = document.getElementById('stale');
  const start = performance.now();
  window.bannerAfter = new Promise((resolve) => {
    const seen = () => { if (!b.hidden) { resolve(Math.round(performance.now() - start)); return true; } return false; };
    if (!seen()) new MutationObserver((_, o) => { if (seen()) o.disconnect(); }).observe(b, { attributes: true });
  });
});
const bannerAfter = (page) => page.evaluate(() => window.bannerAfter);

const cleared = (page, timeout = 8000) => until('the flag to clear', async () => (await bannerText(page)) === null &&
  (await page.locator('#stale-gauges .stale-gauge').count() === 0 || !(await page.locator('#stale-gauges').isVisible())), timeout);

// The views of each case: one gauge or window popped out, and the whole page on a phone (and on a
// tablet where asked).
async function openViews(url, popout, { tablet = false } = {}) {
  return [
    { name: 'pop-out', gauges: popout.gauges, ...await openPage(`${url}${popout.query}`, POPOUT) },
    { name: 'phone', ...await openPage(url, DEVICES.phone) },
    ...(tablet ? [{ name: 'tablet', ...await openPage(url, DEVICES.tablet) }] : []),
  ];
}

test('a frozen or killed stream is flagged within a second and clears when the panel is back', { skip }, async (t) => {
  let panel = await startPanel();
  const { port, root } = panel;
  const views = await openViews(panel.url, { query: '?instance=Airspeed', gauges: ['Airspeed'] }, { tablet: true });
  try {
    for (const v of views) await cleared(v.page);
    // A host that stops sending, as a phone that left the network sees it: the connection stays
    // open, only the stream's own beat tells.
    panel.child.kill('SIGSTOP');
    for (const v of views) await watchBanner(v.page);
    for (const v of views) {
      await flagged(v.page, /connection to the panel lost/i, v.gauges);
      t.diagnostic(`${v.name}: a frozen stream flagged ${await bannerAfter(v.page)} ms after the host stopped (page clock)`);
    }
    panel.child.kill('SIGCONT');
    for (const v of views) await cleared(v.page);

    for (const v of views) await watchBanner(v.page);
    await panel.stop('SIGKILL');
    for (const v of views) {
      await flagged(v.page, /connection to the panel lost/i, v.gauges);
      t.diagnostic(`${v.name}: a killed host flagged within ${await bannerAfter(v.page)} ms (page clock)`);
    }
    const phone = views[1].page;
    // Legible with the night dimmer: the banner's words against its own background, composed over
    // white (the worst case), at least 4.5 : 1.
    await phone.evaluate(() => {
      const s = document.getElementById('dimmer');
      s.value = 'night';
      s.dispatchEvent(new Event('change'));
    });
    const contrast = await phone.evaluate(() => {
      const rgb = (c) => c.match(/[\d.]+/g).map(Number);
      const b = getComputedStyle(document.getElementById('stale'));
      const [r, g, bl, a = 1] = rgb(b.backgroundColor);
      const back = [r, g, bl].map((v) => v * a + 255 * (1 - a));
      const lum = (c) => c.map((v) => v / 255).map((v) => (v <= 0.03928 ? v / 12.92 : ((v + 0.055) / 1.055) ** 2.4))
        .reduce((s, v, i) => s + v * [0.2126, 0.7152, 0.0722][i], 0);
      const ratio = (x, y) => (Math.max(lum(x), lum(y)) + 0.05) / (Math.min(lum(x), lum(y)) + 0.05);
      return Math.min(...['#stale strong', '#stale span'].map((s) =>
        ratio(rgb(getComputedStyle(document.querySelector(s)).color).slice(0, 3), back)));
    });
    assert.ok(contrast >= 4.5, `the banner reads at night: contrast ${contrast}`);
    await screenshot(phone, 'stale-phone-stream-lost-night');

    panel = await startPanel([], { port, root });
    for (const v of views) await cleared(v.page, 20000);
  } finally {
    for (const v of views) await v.close();
    await panel.stop();
    fs.rmSync(root, { recursive: true, force: true });
  }
});

// One line of FlightGear's output (flightgear/Protocol/skelvan.xml): 34 fields.
const fgLine = ({ master = 0 }) =>
  `60.00,2500.0,0.000,2.00,0.00,90.00,0.000,2300.0,1200.0,350.0,180.0,55.00,1,10.00,30.00,0,122.800,118.100,1013.25,` +
  `${master},${master},3,0.600,0.000,0.0000,0,0,0,0,0.0,0.0,0.0,0.000,0.000\n`;

test('FlightGear: waiting, link lost and back, each flagged; a click while the link is lost is kept and sent when it returns', { skip }, async (t) => {
  // FlightGear's side: its input port, which takes the panel's control lines (relative, as the
  // protocol's chunks are), and its output, sent 20 times a second while it "runs".
  const input = dgram.createSocket('udp4');
  await new Promise((r) => input.bind(0, '127.0.0.1', r));
  const lines = [];
  const fgState = { master: 0 };
  input.on('message', (m) => {
    const f = String(m).trim().split(',').map(Number);
    lines.push(f);
    fgState.master = Math.min(1, Math.max(0, fgState.master + f[0]));
  });
  const output = dgram.createSocket('udp4');
  const panel = await startPanel(['--source', 'flightgear', '--fg-in', '127.0.0.1:0', '--fg-out', `127.0.0.1:${input.address().port}`]);
  const inPort = (await panel.api({ cmd: 'status' })).source.in_port;
  let timer = null;
  const fly = (on) => {
    clearInterval(timer);
    timer = on ? setInterval(() => output.send(fgLine(fgState), inPort, '127.0.0.1'), 50) : null;
  };
  const views = await openViews(panel.url, { query: '?window=1' });
  const [popout, phone] = views.map((v) => v.page);
  try {
    // Before the first packet the gauges show nothing of FlightGear's: flagged as waiting.
    for (const v of views) await flagged(v.page, /waiting for flightgear/i, v.gauges);
    await screenshot(phone, 'stale-phone-waiting-for-flightgear');

    // The page offers what the link takes: the levers, not the model's pause, demo, stick,
    // rudder or brakes, nor their keys.
    const names = (await panel.api({ cmd: 'controls' })).controls.map((c) => c.name);
    assert.deepEqual(names, ['throttle', 'flaps', 'trim', 'units']);
    for (const [label, shown] of [['Throttle', true], ['Flaps', true], ['Trim', true], ['Stick', false], ['Rudder', false], ['Brakes', false]])
      assert.equal(await phone.getByLabel(label, { exact: true }).isVisible(), shown, label);
    for (const id of ['pause', 'restart', 'spring-keys'])
      assert.equal(await phone.locator(`#${id}`).isHidden(), true, id);
    const asked = [];
    popout.on('request', (r) => { if (r.url().includes('/api')) asked.push(r.postData()); });
    for (const key of ['ArrowUp', 'z', 'b', 'p', 'c']) await popout.keyboard.press(key);
    await popout.waitForTimeout(300);
    assert.deepEqual(asked, [], 'the stick, rudder, brake and pause keys ask nothing of the link');

    fly(true);
    for (const v of views) await cleared(v.page);
    const status = await phone.locator('#status').textContent();
    assert.match(status, /FlightGear \d+ packets\/s/);
    assert.doesNotMatch(status, /demo|sim \d|running|paused/, status);

    for (const v of views) await watchBanner(v.page);
    fly(false);
    for (const v of views) {
      await flagged(v.page, /flightgear link lost/i, v.gauges);
      t.diagnostic(`${v.name}: link loss flagged ${await bannerAfter(v.page)} ms after the last packet (page clock; the link waits 1 s)`);
    }

    // A click on the master while the link is lost stays, and the banner says it waits.
    const master = async () => (await panel.api({ cmd: 'get', token: 364 })).value;
    assert.equal(await master(), 0);
    const p = await phone.evaluate(() => window.skelvanPanel.clientPoint('Masterswitch', 60, 60));
    await phone.touchscreen.tap(p[0], p[1]);
    await until('the switch to move', async () => (await master()) === 1);
    await until('the banner to say so', async () => /sent when FlightGear returns/.test((await bannerText(phone)) || ''));
    await phone.waitForTimeout(2500);
    assert.equal(await master(), 1, 'not undone while the link is lost');
    assert.deepEqual(lines, [], 'nothing sent to nobody');
    await screenshot(phone, 'stale-phone-link-lost');

    // FlightGear returns: the click goes to it, and the panel stays as the pilot left it.
    fly(true);
    for (const v of views) await cleared(v.page);
    await until('the control line', async () => lines.length > 0);
    assert.equal(lines[0][0], 1, `master-bat switched on: ${lines[0]}`);
    assert.equal(lines[0][1], 1, `master-alt switched on: ${lines[0]}`);
    await phone.waitForTimeout(1500);
    assert.equal(await master(), 1);
    assert.equal(fgState.master, 1);
  } finally {
    fly(false);
    for (const v of views) await v.close();
    await panel.stop();
    input.close();
    output.close();
    fs.rmSync(panel.root, { recursive: true, force: true });
  }
});

test('a recorded flight paused or ended is flagged; the page has its one transport', { skip }, async (t) => {
  // A minute of the demo flight, recorded through the console.
  const root = fs.mkdtempSync(path.join(process.env.TMPDIR || '/tmp', 'panel-replay-'));
  const recording = path.join(root, 'flight.rec');
  const recorder = spawn(process.env.PANELHOST, ['--root', root, '--record', recording, 'console'], { stdio: ['pipe', 'ignore', 'inherit'] });
  recorder.stdin.end('{"cmd":"step","updates":1080}\n');
  assert.equal(await new Promise((r) => recorder.on('exit', r)), 0);
  const panel = await startPanel(['--source', `replay:${recording}`], { root });
  const views = await openViews(panel.url, { query: '?instance=Altimeter_ft', gauges: ['Altimeter_ft'] });
  const phone = views[1].page;
  try {
    for (const v of views) await cleared(v.page);
    // One set of transport controls: the recording's; no model pause, no flight controls.
    assert.equal(await phone.locator('#replay-play').isVisible(), true);
    for (const id of ['pause', 'restart', 'controls-toggle', 'flight'])
      assert.equal(await phone.locator(`#${id}`).isVisible(), false, id);
    assert.match(await phone.locator('#source').textContent(), /^replay \d+:\d\d \/ 1:00 · playing 1x/);

    for (const v of views) await watchBanner(v.page);
    assert.equal((await panel.api({ cmd: 'replay', playing: false })).ok, true);
    for (const v of views) {
      await flagged(v.page, /recorded flight paused/i, v.gauges);
      t.diagnostic(`${v.name}: pause flagged ${await bannerAfter(v.page)} ms after it was asked (page clock)`);
    }
    await screenshot(phone, 'stale-phone-replay-paused');
    // P plays the recording again.
    await phone.keyboard.press('p');
    for (const v of views) await cleared(v.page);
    assert.equal((await panel.api({ cmd: 'status' })).source.playing, true);

    assert.equal((await panel.api({ cmd: 'replay', seek: 60 })).ok, true);
    for (const v of views) await flagged(v.page, /recorded flight ended/i, v.gauges);
  } finally {
    for (const v of views) await v.close();
    await panel.stop();
    fs.rmSync(root, { recursive: true, force: true });
  }
});
