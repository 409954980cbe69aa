// The live panel of the Windows panelhost.exe under wine, driven in Debian's Chromium over
// loopback: scripts/windows-test.sh starts it and gives its address in PANEL_URL, and a Linux
// panelhost's in LINUX_PANEL_URL. The Windows build draws no picture itself (no Cairo), so the
// page's canvas is held against the Linux host's /render.png of the same state, with the measure of
// the Linux browser tests. Not named *.test.mjs: scripts/browser-test.sh does not run it.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { api, base, state, until, openPage, settled, screenshot } from './support.mjs';

const linux = process.env.LINUX_PANEL_URL;
if (!linux) throw new Error('LINUX_PANEL_URL is not set: run scripts/windows-test.sh');

async function linuxApi(command) {
  const r = await fetch(new URL('/api', linux), {
    method: 'POST', headers: { 'Content-Type': 'application/json' }, body: JSON.stringify(command),
  });
  return r.json();
}

// The same commands on both hosts: the same state, paused.
const SAME_STATE = [
  { cmd: 'reset', demo: false },
  { cmd: 'sim', running: false },
  { cmd: 'set', token: 'engine_speed', value: 2400 },
  { cmd: 'set', token: 'airspeed', value: 70 },
  { cmd: 'step', updates: 3 },
];

// Waits until no display list changes any more (the needles finish their turn).
async function stable() {
  let last = '';
  for (let i = 0; i < 40; ++i) {
    const now = JSON.stringify((await api({ cmd: 'display' })).instances.map((x) => x.revision));
    if (now === last) return;
    last = now;
    await new Promise((r) => setTimeout(r, 300));
  }
  throw new Error('the panel did not come to rest');
}

let panel;
before(async () => {
  for (const command of SAME_STATE) {
    const [w, l] = [await api(command), await linuxApi(command)];
    assert.equal(w.ok, true, `Windows host: ${JSON.stringify(command)}: ${JSON.stringify(w)}`);
    assert.equal(l.ok, true, `Linux host: ${JSON.stringify(command)}: ${JSON.stringify(l)}`);
  }
  panel = await openPage(`${base}?scale=1&smooth=0`, { viewport: { width: 1900, height: 1150 } });
});
after(async () => {
  if (panel) await panel.close();
});

test('the page loads, connects and draws the panel as the Linux host draws the same state', async () => {
  await stable();
  await new Promise((r) => setTimeout(r, 300));  // the last lists reach the page
  await settled(panel.page);
  const png = Buffer.from(await (await fetch(new URL('/render.png?window=1', linux))).arrayBuffer());
  const r = await panel.page.evaluate(async (source) => {
    const canvas = document.querySelector('canvas[data-window="1"]');
    const a = window.skelvanPanel.pixels(1).data;
    const img = new Image();
    img.src = source;
    await img.decode();
    const c = document.createElement('canvas');
    c.width = img.width;
    c.height = img.height;
    c.getContext('2d').drawImage(img, 0, 0);
    const b = c.getContext('2d').getImageData(0, 0, img.width, img.height).data;
    if (a.length !== b.length) return { size: [canvas.width, canvas.height, img.width, img.height] };
    let sum = 0, far = 0;
    for (let i = 0; i < a.length; i += 4) {
      const d = Math.max(Math.abs(a[i] - b[i]), Math.abs(a[i + 1] - b[i + 1]), Math.abs(a[i + 2] - b[i + 2]));
      sum += d;
      if (d > 48) far++;
    }
    return { mean: sum / (a.length / 4), far: far / (a.length / 4) };
  }, `data:image/png;base64,${png.toString('base64')}`);
  await screenshot(panel.page, 'wine-panel');
  assert.equal(r.size, undefined, `canvas and picture differ in size: ${r.size}`);
  assert.ok(r.mean < 1.0, `mean difference ${r.mean}`);
  assert.ok(r.far < 0.003, `share of clearly different pixels ${r.far}`);
  assert.deepEqual(panel.errors, []);
});

test('a click on the master switch reaches the Windows host', async () => {
  const a = await api({ cmd: 'inspect', module: 'Skelvan' });
  const [child] = a.inspect.gauges.find((g) => g.name === 'Masterswitch').mouse.filter((m) => m.kind === 'child');
  const icon = async () => (await state('Masterswitch')).find((e) => e.kind === 'icon').index;
  const before = await icon();
  const point = await panel.page.evaluate(([x, y]) => window.skelvanPanel.clientPoint('Masterswitch', x, y),
    [child.box[0] + child.box[2] / 2, child.box[1] + child.box[3] / 2]);
  await panel.page.mouse.click(point[0], point[1]);
  await until('the switch to move on the host', async () => (await icon()) !== before);
});

test('the Windows host says that /render.png is not in its build', async () => {
  const r = await fetch(new URL('/render.png?window=1', base));
  assert.equal(r.status, 501);
  assert.match(await r.text(), /not in this build \(no Cairo\)/);
});
