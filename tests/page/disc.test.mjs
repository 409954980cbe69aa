// A disc turned by hand: steps become the gauge's coarse and fine arrow clicks, and a drag around
// the pivot sends the steps of the angle swept, the short way round between two points.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { DISCS, discAt, clicksFor, discDrag, turnBetween } from '../../host/web/assets/disc.js';

const disc = DISCS['Q4d/Q4D'];
const q4d = { module: 'Q4d', gauge: 'Q4D' };
const [CW_LARGE, CCW_LARGE] = [disc.arrows[0].up, disc.arrows[0].down];
const [CW_SMALL, CCW_SMALL] = [disc.arrows[1].up, disc.arrows[1].down];
// A point on a circle about the pivot, degrees clockwise from straight right.
const at = (deg, r = 200) => [disc.pivot[0] + r * Math.cos(deg * Math.PI / 180), disc.pivot[1] + r * Math.sin(deg * Math.PI / 180)];

test('steps become coarse clicks, then fine ones for the rest, each way', () => {
  const cases = [
    [0, []],
    [1, [[CW_SMALL, 1]]],
    [634, [[CW_LARGE, 6], [CW_SMALL, 34]]],
    [-258, [[CCW_LARGE, 2], [CCW_SMALL, 58]]],
    [-100, [[CCW_LARGE, 1]]],
  ];
  for (const [steps, want] of cases)
    assert.deepEqual(clicksFor(disc, steps).map((c) => [c.point, c.count]), want, String(steps));
});

test('the disc is under points within its rim, of its own gauge only', () => {
  assert.equal(discAt(q4d, ...disc.pivot), disc);
  assert.equal(discAt(q4d, disc.pivot[0] + 279, disc.pivot[1]), disc);
  assert.equal(discAt(q4d, ...CW_LARGE), null, 'an arrow is outside the disc');
  assert.equal(discAt({ module: 'Skelvan', gauge: 'Icom' }, 10, 10), null);
});

test('a drag sends the steps of the angle swept, across the left side and back', () => {
  const steps = (clicks) => clicks.reduce((sum, c) => {
    const arrow = disc.arrows.find((a) => a.up === c.point || a.down === c.point);
    return sum + (arrow.up === c.point ? 1 : -1) * arrow.steps * c.count;
  }, 0);
  // From 150 degrees clockwise through 180 (where atan2 jumps) to 210: 60 degrees, 600 steps.
  const drag = discDrag(disc, ...at(150));
  let total = 0;
  for (let deg = 155; deg <= 210; deg += 5) total += steps(drag.move(...at(deg)));
  assert.equal(total, Math.round(60 * 3598 / 360));
  // Back a quarter turn counter-clockwise, passing the pivot's middle (ignored) on the way.
  total += steps(drag.move(...disc.pivot));
  for (let deg = 200; deg >= 120; deg -= 10) total += steps(drag.move(...at(deg)));
  assert.equal(total, Math.round(-30 * 3598 / 360));
  assert.equal(turnBetween(170, -170), 20);
  assert.equal(turnBetween(-170, 170), -20);
});
