// Aiming: the gauge and mouse area under a point, a touch's reach to the one nearest area, the
// other half of a knob, and the areas read from the host's inspect answer.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { parseAreas, gaugeAt, targetAt, partnerOf } from '../../host/web/assets/aim.js';

const UP = 1, DOWN = 2, HAND = 5;

// Two gauges side by side on a window, each 100 x 100 gauge pixels drawn at 200 x 200 panel
// pixels; a third, not installed, over the first; a fourth overlapping the second, drawn later.
const gauge = (id, x, y, extra = {}) => ({ id, module: 'M', gauge: id, installed: true, size: [100, 100],
  placement: { x, y, width: 200, height: 200 }, ...extra });
const instances = [
  gauge('left', 0, 0),
  gauge('right', 240, 0),
  gauge('ghost', 0, 0, { installed: false }),
  gauge('top', 400, 100, { size: [50, 50], placement: { x: 400, y: 100, width: 100, height: 100 } }),
];
const areas = new Map([['M', new Map([
  ['left', [{ box: [10, 10, 20, 20], cursor: HAND }]],
  // A knob: up half above, down half below, touching.
  ['right', [{ box: [40, 10, 20, 10], cursor: UP }, { box: [40, 20, 20, 10], cursor: DOWN }]],
  ['top', [{ box: null, cursor: HAND }]],  // the whole gauge
])]]);

test('a point hits the installed gauge drawn last there, in its own pixels', () => {
  const cases = [
    [[0, 0], 'left', 0, 0],
    [[199.9, 199.9], 'left', 99, 99],
    [[200, 50], null],                // between the gauges
    [[420, 150], 'top', 10, 25],      // the later gauge covers the earlier one
    [[420, 20], 'right', 90, 10],
  ];
  for (const [[px, py], id, x, y] of cases) {
    const hit = gaugeAt(instances, px, py);
    if (!id) assert.equal(hit, null, `${px},${py}`);
    else assert.deepEqual([hit.id, hit.x, hit.y], [id, x, y], `${px},${py}`);
  }
});

test('a press goes to the area under it; a touch near one area only goes to its middle', () => {
  // Panel pixels: the left switch is at 20..60; the knob's halves at 320..360 x 20..40 and 40..60.
  const cases = [
    { name: 'on the switch', at: [30, 30], want: { id: 'left', x: 15, y: 15, cursor: HAND } },
    { name: 'the whole-gauge area', at: [499, 199], want: { id: 'top', x: 49, y: 49, cursor: HAND } },
    { name: 'on the gauge, off its areas', at: [100, 100], want: { id: 'left', x: 50, y: 50, area: null } },
    { name: 'the mouse has no reach', at: [64, 30], want: { id: 'left', x: 32, y: 15, area: null } },
    // 4 panel px from the switch at 2 CSS px per panel px: 8 CSS px, just within reach.
    { name: 'a touch within reach', at: [64, 30], reach: 8, scale: 2, want: { id: 'left', x: 20, y: 20, cursor: HAND, aimed: true } },
    { name: 'a touch out of reach', at: [65, 30], reach: 8, scale: 2, want: { id: 'left', x: 32, y: 15, area: null } },
    // Off every gauge: nothing, unless an area is within reach (the middle of the nearer half).
    { name: 'off the gauges', at: [220, 0], want: null },
    { name: 'the nearest half of a knob', at: [340, 15], reach: 8, scale: 1, want: { id: 'right', x: 50, y: 15, cursor: UP, aimed: true } },
    // Just as near to both halves: no single nearest area, no guess.
    { name: 'between two areas alike', at: [364, 40], reach: 8, scale: 1, want: { id: 'right', x: 62, y: 20, area: null } },
  ];
  for (const c of cases) {
    const t = targetAt(instances, areas, ...c.at, { reach: c.reach, scale: c.scale });
    if (c.want === null) { assert.equal(t, null, c.name); continue; }
    const got = { id: t.id, x: t.x, y: t.y, ...(t.area ? { cursor: t.area.cursor } : { area: null }), ...(t.aimed ? { aimed: true } : {}) };
    assert.deepEqual(got, c.want, c.name);
    assert.equal(t.inst, instances.find((i) => i.id === t.id), `${c.name}: the instance`);
  }
  // A tiny area (the flight computer's icon: 12 gauge pixels drawn 3 CSS px wide) takes touches out
  // to half the touch target from its middle; a neighbour nearer the touch still wins.
  const icon = { id: 'icon', module: 'M', gauge: 'icon', installed: true, size: [12, 12],
    placement: { x: 1000, y: 0, width: 12, height: 12 } };
  const lamp = gauge('lamp', 790, 0);
  const iconAreas = new Map([['M', new Map([['icon', [{ box: null, cursor: HAND }]], ['lamp', [{ box: null, cursor: HAND }]]])]]);
  const touch = (px, py) => targetAt([lamp, icon], iconAreas, px, py, { reach: 8, scale: 0.25, target: 34 });
  assert.equal(touch(1006 + 64, 6).id, 'icon', '16 CSS px right of the middle');
  assert.equal(touch(1006, 6 - 64).id, 'icon', '16 CSS px above');
  assert.equal(touch(1006 + 72, 6), null, '18 CSS px right: out of reach');
  assert.equal(targetAt([icon], iconAreas, 1006 + 64, 6, { reach: 8, scale: 0.25 }), null, 'without a target size only the reach');
  assert.equal(touch(993, 6).id, 'lamp', 'nearer the lamp');

  // While a module's areas load, nothing is aimed at but the gauge.
  const loading = new Map([['M', 'loading']]);
  assert.equal(targetAt(instances, loading, 30, 30, { reach: 8 }).area, null);
});

test('a knob half finds its other half, touching it, of the other direction', () => {
  const up = { box: [40, 10, 20, 10], cursor: UP };
  const down = { box: [40, 20, 20, 10], cursor: DOWN };
  const farDown = { box: [40, 40, 20, 10], cursor: DOWN };  // 10 px away
  const nearUp = { box: [40, 0, 20, 10], cursor: UP };
  assert.equal(partnerOf([up, down], up), down);
  assert.equal(partnerOf([up, down], down), up);
  assert.equal(partnerOf([up, farDown], up), null);
  assert.equal(partnerOf([farDown, down, up], up), down, 'the nearer of two');
  assert.equal(partnerOf([nearUp, up], up), null, 'the same direction is no partner');
  assert.equal(partnerOf([up, down], { box: [40, 10, 20, 10], cursor: HAND }), null, 'a button has none');
  // Arrows in opposite corners (the flight computer's): the pair of the same size on the same row.
  const ccwLarge = { box: [26, 698, 60, 60], cursor: DOWN }, cwLarge = { box: [640, 698, 60, 60], cursor: UP };
  const ccwSmall = { box: [42, 768, 30, 30], cursor: DOWN }, cwSmall = { box: [654, 768, 30, 30], cursor: UP };
  const arrows = [ccwLarge, cwLarge, ccwSmall, cwSmall];
  assert.equal(partnerOf(arrows, cwLarge), ccwLarge);
  assert.equal(partnerOf(arrows, ccwSmall), cwSmall);
  assert.equal(partnerOf([cwLarge, ccwSmall], cwLarge), null, 'another size is no pair');
});

test('areas nest: a box of zeros is its parent\'s, and the whole gauge without one', () => {
  const m = (kind, box, cursor = 0) => ({ kind, box, cursor });
  const byGauge = parseAreas({ gauges: [{ name: 'G', mouse: [
    m('child', [0, 0, 0, 0], HAND),         // no parent: the whole gauge
    m('parent', [10, 10, 50, 50]),
    m('child', [0, 0, 0, 0], UP),           // the parent's box
    m('parent', [0, 0, 0, 0]),              // a parent of zeros: its own parent's box
    m('child', [0, 0, 0, 0], DOWN),
    m('child', [12, 14, 5, 5], HAND),       // a box of its own
    m('end_parent', [0, 0, 0, 0]),
    m('end_parent', [0, 0, 0, 0]),
    m('child', [0, 0, 0, 0], HAND),         // after the parents end: the whole gauge again
  ] }, { name: 'Empty', mouse: [] }] });
  assert.deepEqual(byGauge.get('G'), [
    { box: null, cursor: HAND },
    { box: [10, 10, 50, 50], cursor: UP },
    { box: [10, 10, 50, 50], cursor: DOWN },
    { box: [12, 14, 5, 5], cursor: HAND },
    { box: null, cursor: HAND },
  ]);
  assert.deepEqual(byGauge.get('Empty'), []);
});
