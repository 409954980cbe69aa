// The live panel on phones, tablets and several screens: layout at each size, pop-outs, the
// on-screen flight controls, knobs by wheel and drag, touches aimed at small areas, quick keys, the
// units setting and the dimmer. Sizes and densities are those of scripts/browser-test.sh's devices.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { base, api, state, get, until, DEVICES, openPage, settled, screenshot, touchDrag, line } from './support.mjs';

const canvasBox = (page, selector) => page.evaluate((s) => {
  const r = document.querySelector(s).getBoundingClientRect();
  return { left: r.left, top: r.top, right: r.right, bottom: r.bottom, width: r.width, height: r.height,
    vw: innerWidth, vh: innerHeight };
}, selector);

function assertInside(b, what) {
  assert.ok(b.left >= -0.5 && b.top >= -0.5 && b.right <= b.vw + 0.5 && b.bottom <= b.vh + 0.5,
    `${what} lies inside the viewport: ${JSON.stringify(b)}`);
}

test('at every size the panel uses the screen, and each pop-out fills it', async () => {
  await api({ cmd: 'reset', demo: true });
  try {
    for (const [name, device] of Object.entries(DEVICES)) {
      const { page, errors, close } = await openPage(base, device);
      try {
        const b = await canvasBox(page, 'canvas[data-window="1"]');
        assertInside(b, `${name}: the panel`);
        const width = b.width / b.vw, height = b.height / b.vh;
        if (name === 'phone') assert.ok(width >= 0.95, `phone: the panel spans ${width} of the width`);
        if (name === 'landscape') assert.ok(height >= 0.8 || width >= 0.95, `landscape: ${width} wide, ${height} high`);
        assert.ok(Math.max(width, height) >= 0.6, `${name}: ${width} wide, ${height} high`);
        // The flight controls come by themselves on touch screens only.
        assert.equal(await page.getByRole('slider', { name: 'Throttle' }).isVisible(), Boolean(device.hasTouch), name);
        await screenshot(page, `size-${name}`);

        for (const [query, selector] of [['?window=10101', 'canvas[data-window="10101"]'],
          ['?instance=Altimeter_ft', 'canvas[data-instance="Altimeter_ft"]']]) {
          await page.goto(`${base}${query}`);
          await settled(page);
          const p = await canvasBox(page, selector);
          assertInside(p, `${name} ${query}`);
          assert.ok(Math.max(p.width / p.vw, p.height / p.vh) >= 0.99, `${name} ${query} fills the viewport: ${JSON.stringify(p)}`);
          assert.equal(await page.locator('header').isVisible(), false);
          await screenshot(page, `popout-${name}-${query.slice(1).replace('=', '-')}`);
        }
        // The flight computer's pop-out opened its window, which is live and drawn.
        assert.equal((await api({ cmd: 'windows' })).windows.find((w) => w.id === 10101).shown, true);
        assert.ok(await page.evaluate(() => window.skelvanPanel.state.lists.get('Q4D').commands.length > 0));
        assert.deepEqual(errors, []);
      } finally {
        await api({ cmd: 'window', id: 10101, shown: false });
        await close();
      }
    }
  } finally {
    await api({ cmd: 'reset', demo: false });
  }
});

test('a pop-out takes input like the whole page', async () => {
  await api({ cmd: 'reset', demo: false });
  const { page, close } = await openPage(`${base}?instance=Masterswitch`, DEVICES.phone);
  try {
    const index = async () => (await state('Masterswitch')).find((e) => e.kind === 'icon').index;
    const was = await index();
    const p = await page.evaluate(() => window.skelvanPanel.clientPoint('Masterswitch', 60, 60));
    await page.touchscreen.tap(p[0], p[1]);
    await until('the switch to move', async () => (await index()) !== was);
  } finally {
    await close();
  }
});

test('a touch drag on the on-screen throttle flies the model and ends the demo; the stick springs back', async () => {
  await api({ cmd: 'reset', demo: true });
  const { page, close } = await openPage(base, DEVICES.phone);
  try {
    for (const name of ['Throttle', 'Flaps', 'Trim', 'Stick', 'Rudder'])
      assert.equal(await page.getByLabel(name, { exact: true }).count(), 1, name);
    const track = await page.locator('#throttle .track').boundingBox();
    const x = track.x + track.width / 2;
    await touchDrag(page, line([x, track.y + track.height - 12], [x, track.y + 4]));
    await until('full throttle', async () => (await get(392)) >= 0.99);
    assert.equal((await api({ cmd: 'status' })).demo, false, 'the demo has ended');
    await touchDrag(page, line([x, track.y + 4], [x, track.y + track.height / 2]));
    await until('half throttle', async () => Math.abs(await get(392) - 0.5) < 0.06);

    // Flaps snap to their notches.
    const flaps = await page.locator('#flaps .track').boundingBox();
    await touchDrag(page, line([flaps.x + flaps.width / 2, flaps.y + 5], [flaps.x + flaps.width / 2, flaps.y + flaps.height - 5]));
    await until('landing flaps', async () => (await get(328)) === 16383);

    // The stick deflects while held and centres when let go.
    const pad = await page.locator('#stick').boundingBox();
    const knob = () => page.locator('#stick').getAttribute('aria-valuetext');
    const cdp = await page.context().newCDPSession(page);
    const touch = (type, x, y) => cdp.send('Input.dispatchTouchEvent', { type, touchPoints: type === 'touchEnd' ? [] : [{ x, y, id: 2 }] });
    await touch('touchStart', pad.x + pad.width / 2, pad.y + pad.height / 2);
    await touch('touchMove', pad.x + pad.width * 0.9, pad.y + pad.height * 0.9);
    assert.match(await knob(), /elevator 0\.9\d, ailerons 0\.9\d/);
    await touch('touchEnd');
    assert.equal(await knob(), 'elevator 0.00, ailerons 0.00');
    await cdp.detach();
  } finally {
    await close();
    await api({ cmd: 'reset', demo: false });
  }
});

test('the wheel and a drag on the COM knobs tune the radio', async () => {
  await api({ cmd: 'reset', demo: false });
  const { page, close } = await openPage(base, DEVICES.desktop);
  try {
    const standby = async () => Number((await state('Icom'))[2].text);
    const at = (gx, gy) => page.evaluate(([x, y]) => window.skelvanPanel.clientPoint('Icom', x, y), [gx, gy]);
    const f0 = await standby();
    // Over the whole-megahertz knob's up half: a notch up clicks it, a notch down its down half.
    const big = await at(567, 52);
    await page.mouse.move(big[0], big[1]);
    await page.mouse.wheel(0, -100);
    await page.mouse.wheel(0, -100);
    await until('two megahertz up', async () => Math.abs((await standby()) - (f0 + 2)) < 1e-6);
    await page.mouse.wheel(0, 100);
    await until('one down', async () => Math.abs((await standby()) - (f0 + 1)) < 1e-6);
    const f1 = await standby();
    // Dragging the fraction knob towards its up half: one click per 10 CSS pixels.
    const small = await at(562, 105);
    const scale = await page.evaluate(() => window.skelvanPanel.state.views.get(1).scale);
    assert.ok(scale > 0.5, `the panel is drawn at ${scale}`);
    await page.mouse.move(small[0], small[1]);
    await page.mouse.down();
    for (let dx = 2; dx <= 35; dx += 3) await page.mouse.move(small[0] + dx, small[1]);
    await page.mouse.up();
    await until('three channels up', async () => Math.abs((await standby()) - f1 - 0.075) < 0.006);
    const f2 = await standby();
    await page.mouse.move(small[0], small[1]);
    await page.mouse.down();
    for (let dx = 2; dx <= 35; dx += 3) await page.mouse.move(small[0] - dx, small[1]);
    await page.mouse.up();
    await until('three channels down', async () => Math.abs((await standby()) - f1) < 0.006);
    assert.notEqual(f2, f1);
  } finally {
    await close();
  }
});

test('quick key presses all count, also while a menu has focus', async () => {
  await api({ cmd: 'reset', demo: false });
  await api({ cmd: 'control', name: 'throttle', value: 1 });
  const { page, close } = await openPage(base, DEVICES.desktop);
  try {
    await page.locator('#units').focus();
    for (let i = 0; i < 10; ++i) await page.keyboard.press('PageDown');
    await until('throttle at 0.5', async () => (await get(392)) === 0.5);
    assert.equal(await page.locator('#units').inputValue(), '0', 'the menu itself did not change');
    for (let i = 0; i < 4; ++i) await page.keyboard.press('t');
    await until('four trim steps', async () => (await get(783)) === 0.25);
    await page.keyboard.press('f');
    await page.keyboard.press('f');
    await until('landing flaps', async () => (await get(328)) === 16383);
    // A key cap is one line.
    const lines = await page.locator('#keys kbd', { hasText: 'Page Down' }).evaluate((k) => k.getClientRects().length);
    assert.equal(lines, 1);
  } finally {
    await close();
  }
});

test('altitude in metres leaves the feet altimeter as it was, paused and running', async () => {
  await api({ cmd: 'reset', demo: false });
  const { page, close } = await openPage(base, DEVICES.desktop);
  const hands = async () => (await state('Altimeter_ft')).filter((e) => e.kind === 'needle').map((e) => e.angle);
  const metric = async () => (await state('Altimeter_mtr')).find((e) => e.kind === 'needle').value;
  try {
    for (const running of [false, true]) {
      await page.locator('#units').selectOption('0');
      await until('feet', async () => (await get(335)) === 0);
      await api({ cmd: 'sim', running });
      await api({ cmd: 'step', updates: 40 });
      const feet = await hands();
      assert.ok(Math.abs(feet[2] - 177.17) < 0.05, `the 100 ft hand on the 492 ft field: ${feet}`);
      await page.locator('#units').selectOption('2');
      await until('metres', async () => (await get(335)) === 2);
      await api({ cmd: 'step', updates: 40 });
      const after = await hands();
      for (let i = 0; i < 3; ++i) assert.ok(Math.abs(after[i] - feet[i]) < 1e-6, `running ${running}: ${feet} then ${after}`);
      assert.ok(Math.abs((await metric()) - 150) < 0.1, `running ${running}: the metric needle at ${await metric()} m`);
    }
  } finally {
    await page.locator('#units').selectOption('0');
    await api({ cmd: 'sim', running: true });
    await close();
  }
});

test('a tap 6 px beside the flight computer icon opens its window; 20 px beside does not', async () => {
  await api({ cmd: 'reset', demo: false });
  await api({ cmd: 'window', id: 10101, shown: false });
  const { page, close } = await openPage(base, DEVICES.tablet);
  try {
    const shown = async () => (await api({ cmd: 'windows' })).windows.find((w) => w.id === 10101).shown;
    const icon = await page.evaluate(() => window.skelvanPanel.clientBox('ICON_Q4D'));
    assert.ok(icon.width < 9 * 96 / 25.4 - 12, `the icon is ${icon.width} CSS px wide here, less than a fingertip`);
    await page.touchscreen.tap(icon.left - 20, icon.top + icon.height / 2);
    await page.waitForTimeout(500);
    assert.equal(await shown(), false);
    await page.touchscreen.tap(icon.left - 6, icon.top + icon.height / 2);
    await until('the window to open', shown);
    await page.locator('.popup[data-window="10101"]').waitFor({ state: 'visible' });
    await page.getByRole('button', { name: 'Close Q4D flight computer' }).tap();
    await until('the window to close', async () => !(await shown()));
  } finally {
    await api({ cmd: 'window', id: 10101, shown: false });
    await close();
  }
});

test('a tooltip closes on the click and stays closed', async () => {
  const { page, close } = await openPage(base, DEVICES.desktop);
  try {
    const p = await page.evaluate(() => window.skelvanPanel.clientPoint('Altimeter_ft', 150, 60));
    await page.mouse.move(p[0], p[1]);
    const tip = page.locator('#tooltip');
    await tip.waitFor({ state: 'visible' });
    await page.mouse.down();
    await page.mouse.up();
    await tip.waitFor({ state: 'hidden' });
    await page.waitForTimeout(1200);
    assert.equal(await tip.isVisible(), false);
  } finally {
    await close();
  }
});

test('the night dimmer darkens the panel but not its text boxes, and is kept', async () => {
  await api({ cmd: 'sim', running: false });
  const { page, close } = await openPage(base, DEVICES.desktop);
  // Mean brightness of an instance's box, or of its first text box.
  const mean = (id, text) => page.evaluate(([id, text]) => {
    const s = window.skelvanPanel.state;
    const i = s.instances.get(id);
    const v = s.views.get(i.window);
    const p = i.placement;
    const box = text ? s.lists.get(id).commands.find((c) => c.kind === 'text').box : [p.x, p.y, p.width, p.height];
    const [x, y, w, h] = box.map((n) => Math.round(n * v.k));
    const d = window.skelvanPanel.pixels(i.window, [x + 2, y + 2, w - 4, h - 4]).data;
    let sum = 0;
    for (let n = 0; n < d.length; n += 4) sum += d[n] + d[n + 1] + d[n + 2];
    return sum / (d.length / 4) / 3;
  }, [id, text]);
  try {
    await api({ cmd: 'set', token: 'kollsman_setting', value: 1013.25 });
    await settled(page);
    const day = [await mean('Airspeed', false), await mean('Altimeter_ft', true)];
    await page.locator('#dimmer').selectOption('night');
    await settled(page);
    const night = [await mean('Airspeed', false), await mean('Altimeter_ft', true)];
    assert.ok(night[0] < day[0] * 0.45, `the panel darkens: ${day[0]} to ${night[0]}`);
    assert.ok(Math.abs(night[1] - day[1]) < 1, `the Kollsman window stays lit: ${day[1]} to ${night[1]}`);
    await page.reload();
    await settled(page);
    assert.equal(await page.locator('#dimmer').inputValue(), 'night');
  } finally {
    await api({ cmd: 'sim', running: true });
    await close();
  }
});
