// The flight computer by hand and the page on each screen: the disc turned by drag, wheel and
// touch on a desktop, a tablet and a phone; the pop-up box's size; the icon's touch target and
// true size.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { base, api, state, until, DEVICES, openPage, settled, screenshot, touchDrag } from './support.mjs';

const SCREENS = { desktop: DEVICES.desktop, tablet: DEVICES.tablet, phone: DEVICES.phone };
const MM = 96 / 25.4;  // CSS pixels per CSS millimetre

const discValue = async () => (await state('Q4D'))[1].value;
const at = (page, id, gx, gy) => page.evaluate(([id, x, y]) => window.skelvanPanel.clientPoint(id, x, y), [id, gx, gy]);
// Client points along an arc about the disc's pivot (gauge 364, 410), degrees clockwise from right.
async function arc(page, from, to, r = 200, steps = 18) {
  const points = [];
  for (let i = 0; i <= steps; ++i) {
    const a = (from + (to - from) * i / steps) * Math.PI / 180;
    points.push(await at(page, 'Q4D', 364 + r * Math.cos(a), 410 + r * Math.sin(a)));
  }
  return points;
}
async function mouseDrag(page, points) {
  await page.mouse.move(...points[0]);
  await page.mouse.down();
  for (const p of points.slice(1)) await page.mouse.move(...p);
  await page.mouse.up();
}
async function openComputer(device) {
  await api({ cmd: 'window', id: 10101, shown: true });
  const opened = await openPage(base, device);
  await opened.page.locator('.popup[data-window="10101"]').waitFor({ state: 'visible' });
  await settled(opened.page);
  return opened;
}

for (const [name, device] of Object.entries(SCREENS)) {
  test(`${name}: the flight computer's disc turns by drag, by the wheel both ways and by touch; its box is readable`, async () => {
    await api({ cmd: 'reset', demo: false });
    const { page, errors, close } = await openComputer(device);
    try {
      // The box about as large as the flight computer popped out on this screen (less its title bar).
      const box = await page.locator('.popup[data-window="10101"] canvas.window').boundingBox();
      const vw = device.viewport.width, vh = device.viewport.height;
      const popped = Math.min(vw / 714, vh / 814) * 714;
      assert.ok(box.width >= Math.min(714, popped) * 0.95, `the box's disc is ${box.width} CSS px wide; popped out ${popped}`);
      assert.ok(box.x >= -0.5 && box.x + box.width <= vw + 0.5 && box.y + box.height <= vh + 0.5, `the box is on the screen: ${JSON.stringify(box)}`);
      if (name === 'phone') await screenshot(page, 'computer-phone');

      // A quarter turn clockwise by dragging the disc's face (3598 steps a turn), then back.
      const v0 = await discValue();
      const near = (want) => async () => Math.abs((await discValue()) - want) <= 12;
      await mouseDrag(page, await arc(page, -120, -30));
      await until(`a quarter turn from ${v0}: ${await discValue()}`, near(v0 + 900));
      await mouseDrag(page, await arc(page, -30, -120));
      await until(`back: ${await discValue()}`, near(v0));

      // The wheel anywhere on the disc: a fine step a notch, clockwise for a notch up.
      const v1 = await discValue();
      const face = await at(page, 'Q4D', 300, 300);
      await page.mouse.move(...face);
      for (let i = 0; i < 3; ++i) await page.mouse.wheel(0, -100);
      await until('three steps clockwise', async () => (await discValue()) === v1 + 3);
      for (let i = 0; i < 5; ++i) await page.mouse.wheel(0, 100);
      await until('five back', async () => (await discValue()) === v1 - 2);
      // Over the large clockwise arrow the wheel follows its direction too: the large pair's steps.
      await page.mouse.move(...await at(page, 'Q4D', 670, 728));
      await page.mouse.wheel(0, -100);
      await until('a large step clockwise', async () => (await discValue()) === v1 + 98);
      await page.mouse.wheel(0, 100);
      await page.mouse.wheel(0, 100);
      await until('two large steps back', async () => (await discValue()) === v1 - 102);

      // A finger round the rim, counter-clockwise this time.
      if (device.hasTouch) {
        const v2 = await discValue();
        await touchDrag(page, await arc(page, 60, -30, 250));
        await until(`a quarter turn back by touch from ${v2}: ${await discValue()}`, near(v2 - 900));
      }
      assert.deepEqual(errors, []);
    } finally {
      await api({ cmd: 'window', id: 10101, shown: false });
      await close();
    }
  });
}

test('the flight computer icon takes a touch within 9 mm about its middle on a phone and a tablet', async () => {
  await api({ cmd: 'reset', demo: false });
  const shown = async () => (await api({ cmd: 'windows' })).windows.find((w) => w.id === 10101).shown;
  for (const device of [DEVICES.phone, DEVICES.tablet]) {
    await api({ cmd: 'window', id: 10101, shown: false });
    const { page, close } = await openPage(base, device);
    try {
      // On the phone the panel is in parts: the icon's is scrolled to.
      await page.evaluate(() => {
        const s = window.skelvanPanel.state;
        [...s.views.values()].find((v) => v.id === 1 && (!v.group || v.group.has('ICON_Q4D'))).canvas.scrollIntoView();
      });
      const icon = await page.evaluate(() => window.skelvanPanel.clientBox('ICON_Q4D'));
      const mid = [icon.left + icon.width / 2, icon.top + icon.height / 2];
      // Beyond the target's half width (and the lamps, the nearest areas, further off still).
      await page.touchscreen.tap(mid[0] - 4.5 * MM - 4, mid[1]);
      await page.waitForTimeout(500);
      assert.equal(await shown(), false, 'a tap beyond 9 mm does not open it');
      await page.touchscreen.tap(mid[0] - 4.5 * MM + 1, mid[1]);
      await until('the window to open', shown);
    } finally {
      await api({ cmd: 'window', id: 10101, shown: false });
      await close();
    }
  }
});

test('at true size the icon is drawn at its 12 mm and the flight instruments at their 100 mm', async () => {
  const { page, close } = await openPage(base, DEVICES.desktop);
  try {
    await page.locator('#size').selectOption('true');
    await settled(page);
    const width = async (id) => (await page.evaluate((id) => window.skelvanPanel.clientBox(id), id)).width / MM;
    assert.ok(Math.abs(await width('ICON_Q4D') - 12) < 0.3, `the icon is ${await width('ICON_Q4D')} mm`);
    assert.ok(Math.abs(await width('Airspeed') - 100) < 1, `the airspeed indicator is ${await width('Airspeed')} mm`);
  } finally {
    await close();
  }
});

test('a phone upright fills its width and height with the panel, digits of the engine monitor at 2 mm', async () => {
  await api({ cmd: 'reset', demo: true });
  const { page, errors, close } = await openPage(base, DEVICES.phone);
  try {
    for (const controls of [true, false]) {
      const pressed = await page.locator('#controls-toggle').getAttribute('aria-pressed') === 'true';
      if (pressed !== controls) await page.locator('#controls-toggle').click();
      await settled(page);
      const m = await page.evaluate(() => {
        const s = window.skelvanPanel.state;
        const area = document.getElementById('panel-area').getBoundingClientRect();
        const canvases = [...document.querySelectorAll('canvas[data-window="1"]')].map((c) => c.getBoundingClientRect());
        const flydat = [...s.views.values()].find((v) => v.id === 1 && (!v.group || v.group.has('Flydat')));
        const text = s.lists.get('Flydat').commands.find((c) => c.kind === 'text');
        return { vw: innerWidth, vh: innerHeight, area: { top: area.top, height: area.height },
          widths: canvases.map((r) => r.width), drawn: canvases.reduce((sum, r) => sum + r.height, 0),
          digits: text.size * 0.66 * flydat.scale, flight: document.getElementById('flight').getBoundingClientRect().height };
      });
      const what = `controls ${controls ? 'shown' : 'hidden'}: ${JSON.stringify(m)}`;
      for (const w of m.widths) assert.ok(w >= m.vw * 0.95, `each part spans the width; ${what}`);
      assert.ok(m.drawn >= m.area.height - 1, `the gauges fill the panel's area; ${what}`);
      assert.ok(m.area.height + (controls ? m.flight : 0) >= (m.vh - m.area.top) * 0.95, `the panel and controls fill the screen; ${what}`);
      assert.ok(m.digits >= 2 * MM, `the engine monitor's digits are ${m.digits / MM} mm high; ${what}`);
      await screenshot(page, `phone-portrait-controls-${controls ? 'shown' : 'hidden'}`);
    }
    assert.deepEqual(errors, []);
  } finally {
    await close();
    await api({ cmd: 'reset', demo: false });
  }
});

test('the Screens menu lists every window and gauge by name with its pop-out; a right click or a long press pops a gauge out', async () => {
  await api({ cmd: 'reset', demo: false });
  const { ctx, page, errors, close } = await openPage(base, DEVICES.desktop);
  try {
    const meta = await page.evaluate(() => window.skelvanPanel.state.meta);
    const links = page.locator('#screens a');
    assert.equal(await links.count(), meta.windows.length + meta.instances.length);
    assert.equal(await page.locator('#screens button', { hasText: 'QR' }).count(), 0, 'no QR codes of a loopback address');
    const feet = page.locator('#screens a', { hasText: 'Altimeter, feet' });
    assert.match(await feet.getAttribute('href'), /\/\?instance=Altimeter_ft$/);
    assert.match(await page.locator('#screens a', { hasText: 'Q4D flight computer' }).getAttribute('href'), /\/\?window=10101$/);
    const [opened] = await Promise.all([ctx.waitForEvent('page'), feet.click()]);
    await opened.locator('canvas[data-instance="Altimeter_ft"]').waitFor();
    await opened.close();

    // A right click on the airspeed indicator pops it out.
    const p = await at(page, 'Airspeed', 150, 40);
    const [right] = await Promise.all([ctx.waitForEvent('page'), page.mouse.click(p[0], p[1], { button: 'right' })]);
    assert.match(right.url(), /\?instance=Airspeed$/);
    await right.close();

    // Names in addresses are matched in any case.
    await page.goto(`${base}?instance=altimeter_FT`);
    await page.locator('canvas[data-instance="Altimeter_ft"]').waitFor();
    assert.deepEqual(errors, []);
  } finally {
    await close();
  }

  // On a phone, a finger held on the vertical speed indicator pops it out when it lifts.
  const phone = await openPage(base, DEVICES.phone);
  try {
    const p = await at(phone.page, 'VSI', 150, 40);
    const cdp = await phone.page.context().newCDPSession(phone.page);
    await cdp.send('Input.dispatchTouchEvent', { type: 'touchStart', touchPoints: [{ x: p[0], y: p[1], id: 3 }] });
    await phone.page.locator('#toast').waitFor({ state: 'visible' });
    const [opened] = await Promise.all([phone.ctx.waitForEvent('page'),
      cdp.send('Input.dispatchTouchEvent', { type: 'touchEnd', touchPoints: [] })]);
    assert.match(opened.url(), /\?instance=VSI$/);
    await cdp.detach();
  } finally {
    await phone.close();
  }
});

test("zoom, scroll, size and the flight computer box's place are kept over a reload, for each address", async () => {
  await api({ cmd: 'reset', demo: false });
  await api({ cmd: 'window', id: 10101, shown: true });
  const { page, errors, close } = await openPage(base, DEVICES.desktop);
  const layout = () => page.evaluate(() => {
    const area = document.getElementById('panel-area');
    const box = document.querySelector('.popup[data-window="10101"]').getBoundingClientRect();
    return { zoom: window.skelvanPanel.state.zoom, size: window.skelvanPanel.state.sizeMode,
      scroll: [Math.round(area.scrollLeft), Math.round(area.scrollTop)], box: [Math.round(box.left), Math.round(box.top)] };
  });
  try {
    await page.locator('#zoom-in').click();
    await page.locator('#zoom-in').click();
    await page.evaluate(() => { const a = document.getElementById('panel-area'); a.scrollLeft = 300; a.scrollTop = 120; });
    const title = await page.locator('.popup[data-window="10101"] .title span').boundingBox();
    await page.mouse.move(title.x + 20, title.y + 8);
    await page.mouse.down();
    await page.mouse.move(title.x + 120, title.y + 60, { steps: 5 });
    await page.mouse.move(60 + 20, 90 + 8, { steps: 5 });
    await page.mouse.up();
    await page.waitForTimeout(400);  // the scroll is written once it rests
    const before = await layout();
    assert.equal(before.zoom, 1.5625);
    await page.reload();
    await settled(page);
    await page.locator('.popup[data-window="10101"]').waitFor({ state: 'visible' });
    await page.waitForTimeout(100);
    assert.deepEqual(await layout(), before);

    // Another address has a layout of its own; true size is kept as well.
    await page.goto(`${base}?window=1`);
    await settled(page);
    assert.equal(await page.evaluate(() => window.skelvanPanel.state.zoom), 1);
    await page.goto(base);
    await settled(page);
    await page.locator('#size').selectOption('true');
    await page.reload();
    await settled(page);
    assert.equal(await page.locator('#size').inputValue(), 'true');
    assert.equal(await page.evaluate(() => window.skelvanPanel.state.sizeMode), 'true');
    assert.deepEqual(errors, []);
  } finally {
    await api({ cmd: 'window', id: 10101, shown: false });
    await close();
  }
});

test("at night the engine monitor's cells meet without seams, the side panel dims, and the replay time fits a phone", async () => {
  await api({ cmd: 'sim', running: false });
  const { page, close } = await openPage(base, DEVICES.desktop);
  // The largest difference, channel by channel, between the device pixel column where two
  // neighbouring text boxes of the engine monitor meet and the columns two pixels either side.
  const seams = () => page.evaluate(() => {
    const s = window.skelvanPanel.state;
    const v = s.views.get(1);
    const boxes = s.lists.get('Flydat').commands.filter((c) => c.kind === 'text').map((c) => c.box);
    let worst = 0, count = 0;
    for (const a of boxes) {
      const b = boxes.find((o) => o[0] === a[0] + a[2] && o[1] === a[1] && o[3] === a[3]);
      if (!b) continue;
      count += 1;
      const x = Math.round(b[0] * v.k) - v.ox;
      const y0 = Math.ceil(a[1] * v.k) - v.oy + 1, y1 = Math.floor((a[1] + a[3]) * v.k) - v.oy - 1;
      const column = (cx) => window.skelvanPanel.pixels(1, [cx, y0, 1, y1 - y0]).data;
      const seam = column(x), left = column(x - 2), right = column(x + 2);
      for (let n = 0; n < seam.length; n += 4)
        for (let ch = 0; ch < 3; ++ch)
          worst = Math.max(worst, Math.min(Math.abs(seam[n + ch] - left[n + ch]), Math.abs(seam[n + ch] - right[n + ch])));
    }
    return { worst, count };
  });
  try {
    await page.locator('#dimmer').selectOption('night');
    await settled(page);
    const { worst, count } = await seams();
    assert.ok(count >= 4, `${count} pairs of cells side by side`);
    assert.ok(worst <= 6, `a seam ${worst} levels off its cells`);
    const filter = await page.locator('aside').evaluate((a) => getComputedStyle(a).filter);
    assert.match(filter, /brightness\(0\.55\)/);
  } finally {
    await page.locator('#dimmer').selectOption('off');
    await api({ cmd: 'sim', running: true });
    await close();
  }

  const phone = await openPage(base, DEVICES.phone);
  try {
    const lines = await phone.page.evaluate(() => {
      document.getElementById('replay').hidden = false;
      const time = document.getElementById('replay-time');
      time.textContent = '12:34 / 56:07';
      const bar = document.getElementById('replay').getBoundingClientRect();
      return { height: time.getBoundingClientRect().height, line: parseFloat(getComputedStyle(time).lineHeight) || 20,
        right: bar.right, width: innerWidth };
    });
    assert.ok(lines.height < lines.line * 1.5, `the replay time is one line: ${JSON.stringify(lines)}`);
    assert.ok(lines.right <= lines.width + 0.5, `the replay bar fits: ${JSON.stringify(lines)}`);
  } finally {
    await phone.close();
  }
});
