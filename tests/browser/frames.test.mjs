// The page's frames: what moved is redrawn and nothing else is, and the battery choice (kept by the
// browser) or the address's ?fps= spaces the frames out.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { base, api, until, DEVICES, openPage, settled, stable } from './support.mjs';

// The display frame times of the next `n` frames the page draws, from a clean start.
async function nextFrames(page, n) {
  await page.evaluate(() => { window.skelvanPanel.stats.frameTimes.length = 0; });
  await until(`${n} frames`, () => page.evaluate((n) => window.skelvanPanel.stats.frameTimes.length >= n, n), 20000);
  return page.evaluate(() => [...window.skelvanPanel.stats.frameTimes]);
}
const closest = (times) => Math.min(...times.slice(1).map((t, n) => t - times[n]));

test('the throttle moved on a paused panel redraws the throttle and nothing else', async () => {
  await api({ cmd: 'reset', demo: true });
  await api({ cmd: 'sim', running: false });
  const { page, errors, close } = await openPage(base, DEVICES.desktop);
  try {
    await stable();
    await settled(page);
    const snapshot = () => page.evaluate(() => {
      const p = window.skelvanPanel;
      return { draws: { ...p.stats.draws }, regions: p.stats.regions.length };
    });
    const revision = async () => (await api({ cmd: 'display', window: 1 })).instances.find((i) => i.id === 'Throttle').revision;
    const was = await snapshot(), rev = await revision();
    await api({ cmd: 'control', name: 'throttle', delta: 0.3 });
    await until('the throttle to move', async () => (await revision()) !== rev);
    await stable();
    await settled(page);
    // Only the main window's canvas was drawn, and there only within the throttle's box.
    const now = await page.evaluate((from) => {
      const p = window.skelvanPanel;
      const v = p.state.views.get(1);
      const c = p.state.lists.get('Throttle').clip;
      const box = [Math.floor(c[0] * v.k), Math.floor(c[1] * v.k), Math.ceil((c[0] + c[2]) * v.k), Math.ceil((c[1] + c[3]) * v.k)];
      return { draws: { ...p.stats.draws }, regions: p.stats.regions.slice(from), box };
    }, was.regions);
    const redrawn = Object.keys(now.draws).filter((k) => now.draws[k] !== was.draws[k]);
    assert.deepEqual(redrawn, ['1']);
    assert.ok(now.regions.length > 0, 'something was drawn');
    const [x0, y0, x1, y1] = now.box;
    for (const r of now.regions) {
      assert.equal(r.view, 1);
      assert.ok(r.box[0] >= x0 && r.box[1] >= y0 && r.box[2] <= x1 && r.box[3] <= y1,
        `drawn [${r.box}] within the throttle's [${now.box}]`);
    }
    assert.deepEqual(errors, []);
  } finally {
    await api({ cmd: 'control', name: 'throttle', delta: -0.3 });
    await api({ cmd: 'sim', running: true });
    await close();
  }
});

test('the battery choice is kept over a reload and spaces the frames out; ?fps= sets one page\'s rate', async () => {
  // The demo flight moves the needles (a flight control would end it).
  await api({ cmd: 'reset', demo: true });
  await api({ cmd: 'sim', running: true });
  const { page, ctx, errors, close } = await openPage(base, DEVICES.desktop);
  try {
    assert.equal(await page.evaluate(() => window.skelvanPanel.frameRate()), null, 'the display\'s rate at first');
    await page.locator('#needles').selectOption('battery');
    assert.equal(await page.evaluate(() => window.skelvanPanel.frameRate()), 20);
    // No two frames closer than 1/20 s (a frame may come 4 ms early for the display's clock).
    let times = await nextFrames(page, 10);
    assert.ok(closest(times) >= 46, `frames ${closest(times)} ms apart`);

    await page.reload();
    await settled(page, 20000);
    assert.equal(await page.locator('#needles').inputValue(), 'battery', 'kept');
    times = await nextFrames(page, 10);
    assert.ok(closest(times) >= 46, `after the reload, frames ${closest(times)} ms apart`);

    // A pop-out's menu has the same choice, kept alike.
    const other = await ctx.newPage();
    await other.goto(`${base}?instance=Airspeed`);
    await settled(other, 20000);
    await other.locator('#popout-menu').click();
    assert.equal(await other.locator('#popout-needles').inputValue(), 'battery', 'the pop-out shows the kept choice');
    await other.locator('#popout-needles').selectOption('smooth');
    assert.equal(await other.evaluate(() => window.skelvanPanel.frameRate()), null, 'smooth from the pop-out');
    await other.locator('#popout-needles').selectOption('battery');
    assert.equal(await other.evaluate(() => window.skelvanPanel.frameRate()), 20, 'battery from the pop-out');

    // The address's rate stands over the kept choice for its page; a bad one is left out.
    for (const [query, want] of [['?fps=8', 8], ['?fps=90', 20], ['?fps=x', 20]]) {
      await other.goto(`${base}${query}`);
      await settled(other, 20000);
      assert.equal(await other.evaluate(() => window.skelvanPanel.frameRate()), want, query);
    }
    await other.goto(`${base}?fps=8`);
    await settled(other, 20000);
    times = await nextFrames(other, 6);
    assert.ok(closest(times) >= 121, `at ?fps=8, frames ${closest(times)} ms apart`);
    assert.equal(await other.locator('#needles').isDisabled(), true, 'the choice is the address\'s');

    await page.locator('#needles').selectOption('smooth');
    await page.reload();
    await settled(page, 20000);
    assert.equal(await page.evaluate(() => window.skelvanPanel.frameRate()), null, 'smooth again, kept');
    assert.deepEqual(errors, []);
  } finally {
    await close();
  }
});
