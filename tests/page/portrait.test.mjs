// An upright phone's panel in parts: every gauge in exactly one part, each part holding its
// gauges whole, and as few parts as draw them twice as large as the whole panel would be.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { portraitParts } from '../../host/web/assets/portrait.js';

const gauge = (id, x, y, width, height) => ({ id, placement: { x, y, width, height } });
// The default panel's placements (1860 x 1110).
const win = { width: 1860, height: 1110 };
const panel = [
  gauge('Masterswitch', 10, 660, 127, 127), gauge('Attitude', 320, 15, 300, 290), gauge('Flydat', 1250, 10, 600, 199),
  gauge('Slip', 320, 330, 300, 300), gauge('Startbutton', 260, 670, 100, 100), gauge('Altimeter_mtr', 940, 10, 300, 300),
  gauge('Altimeter_ft', 630, 4, 300, 312), gauge('Fuelpres', 940, 330, 300, 300), gauge('Fuelwarning', 1370, 215, 100, 100),
  gauge('Chargewarning', 1310, 220, 49, 49), gauge('Flydatwarning', 1250, 220, 49, 49), gauge('Airspeed', 10, 10, 300, 300),
  gauge('VSI', 10, 330, 300, 300), gauge('Compass', 630, 332, 300, 296), gauge('Icom', 1250, 330, 600, 136),
  gauge('Magnetos', 150, 680, 100, 86), gauge('Switches', 370, 700, 176, 46), gauge('Throttle', 560, 640, 548, 468),
  gauge('Flap_trim_handle', 1120, 660, 200, 244), gauge('ICON_Q4D', 1800, 220, 36, 36),
];
const inside = (p, g) => g.placement.x >= p.x0 && g.placement.y >= p.y0 &&
  g.placement.x + g.placement.width <= p.x0 + p.width && g.placement.y + g.placement.height <= p.y0 + p.height;

test('a phone upright shows the panel in parts that hold every gauge once and whole', () => {
  const room = { width: 390, height: 800 };
  const parts = portraitParts(panel, win, room);
  assert.ok(parts && parts.length >= 2, 'in parts');
  for (const g of panel) {
    const holding = parts.filter((p) => p.ids.has(g.id));
    assert.equal(holding.length, 1, g.id);
    assert.ok(inside(holding[0], g), `${g.id} lies whole in its part`);
  }
  const whole = Math.min(390 / 1860, 800 / 1110);
  const flydat = parts.find((p) => p.ids.has('Flydat'));
  // The engine monitor's digits (25 panel px, 0.66 of that high) at 2 mm (7.6 CSS px) at least.
  assert.ok(room.width / flydat.width * 25 * 0.66 >= 7.6, `the engine monitor at ${room.width / flydat.width}`);
  for (const p of parts) assert.ok(room.width / p.width >= whole * 2, JSON.stringify(p));
});

test('the whole window where parts would not help: a tablet, one column of gauges, a lone gauge', () => {
  assert.equal(portraitParts(panel, win, { width: 768, height: 980 }), null, 'a tablet upright');
  const column = [gauge('a', 0, 0, 300, 300), gauge('b', 0, 300, 300, 300)];
  assert.equal(portraitParts(column, { width: 300, height: 600 }, { width: 390, height: 800 }), null);
  assert.equal(portraitParts([gauge('a', 0, 0, 300, 300)], { width: 300, height: 300 }, { width: 390, height: 800 }), null);
});
