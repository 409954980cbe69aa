// The page's arithmetic: dirty areas, transformed boxes, canvas matrices, view scales and the
// mapping between client, panel and gauge pixels.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { addArea, devicePixels, transformedBounds, canvasMatrix, viewScale, toGauge, toPanelBox,
  gaugeToClient, clientToPanel } from '../../host/web/assets/geometry.js';

const rect = (x, y, width, height) => ({ x, y, width, height });
const close = (a, b, what) => a.forEach((v, n) => assert.ok(Math.abs(v - b[n]) < 1e-9, `${what}: ${a} vs ${b}`));

test('dirty areas merge with every area they overlap, also through a chain, and stay apart otherwise', () => {
  const cases = [
    { name: 'apart', add: [rect(0, 0, 10, 10), rect(20, 0, 10, 10)], want: [rect(0, 0, 10, 10), rect(20, 0, 10, 10)] },
    { name: 'touching edges do not overlap', add: [rect(0, 0, 10, 10), rect(10, 0, 10, 10)], want: [rect(0, 0, 10, 10), rect(10, 0, 10, 10)] },
    // The third bridges the first two; their union then takes in nothing else.
    { name: 'bridge', add: [rect(0, 0, 10, 10), rect(30, 0, 10, 10), rect(5, 5, 30, 2)], want: [rect(0, 0, 40, 10)] },
    // A merge grows the area, which then overlaps one it did not before.
    { name: 'grown', add: [rect(0, 20, 10, 10), rect(0, 0, 10, 10), rect(5, 5, 10, 16)], want: [rect(0, 0, 15, 30)] },
    { name: 'empty adds nothing', add: [rect(0, 0, 10, 10), rect(3, 3, 0, 5)], want: [rect(0, 0, 10, 10)] },
  ];
  for (const c of cases) {
    const list = [];
    for (const r of c.add) addArea(list, r);
    assert.deepEqual(list, c.want, c.name);
  }
});

test('areas grow out to whole device pixels', () => {
  const { rect: r, box } = devicePixels(rect(10.3, 5, 4.2, 0.1), 2);
  assert.deepEqual(box, [20, 10, 29, 11]);
  assert.deepEqual(r, rect(10, 5, 4.5, 0.5));
});

test('a transformed box is bounded by its four corners, turned and moved', () => {
  const quarter = [0, 1, -1, 0, 100, 50];  // a quarter turn clockwise on screen, then moved
  const cases = [
    { t: [1, 0, 0, 1, 5, 7], box: [0, 0, 20, 10], want: [5, 7, 20, 10] },
    { t: [2, 0, 0, 0.5, 0, 0], box: [10, 10, 20, 10], want: [20, 5, 40, 5] },
    { t: quarter, box: [0, 0, 20, 10], want: [90, 50, 10, 20] },
    { t: [Math.SQRT1_2, Math.SQRT1_2, -Math.SQRT1_2, Math.SQRT1_2, 0, 0], box: [-1, -1, 2, 2],
      want: [-Math.SQRT2, -Math.SQRT2, 2 * Math.SQRT2, 2 * Math.SQRT2] },
  ];
  for (const c of cases) {
    const b = transformedBounds(c.t, c.box);
    close([b.x, b.y, b.width, b.height], c.want, c.t.join());
  }
});

test('the canvas matrix scales a transform to device pixels and moves it to the canvas origin', () => {
  assert.deepEqual(canvasMatrix(2, [1, 0, 0, 1, 10, 20], 4, 6), [2, 0, 0, 2, 16, 34]);
  assert.deepEqual(canvasMatrix(1.5, [0, 1, -1, 0, 2, 0]), [0, 1.5, -1.5, 0, 3, 0]);
});

test('a view is scaled to fit, to true size or by the address, zoomed when main, boxes readable and kept on the screen', () => {
  const main = { width: 1000, height: 500 };
  const box = { width: 400, height: 600 };
  const room = { width: 2000, height: 800 };
  const gauge = (mm, px) => ({ size_mm: mm, size: [px, px] });
  // 96 CSS px to the inch: 50.8 mm is 192 CSS px.
  const gauges = [gauge(50.8, 96), gauge(50.8, 192), gauge(50.8, 384), gauge(0, 100)];
  const base = { main, instances: [], sizeMode: 'fit', zoom: 1, fixedScale: null, room };
  const cases = [
    { name: 'fit: the tighter side', view: main, want: 1.6 },
    { name: 'fit, zoomed', view: main, zoom: 3, want: 4.8 },
    { name: 'the address fixes it', view: main, fixedScale: 0.5, zoom: 3, want: 0.5 },
    { name: 'true size: the median gauge, without those of unknown size', view: main, sizeMode: 'true', instances: gauges, want: 1 },
    { name: 'true size without sizes', view: main, sizeMode: 'true', want: 1 },
    { name: 'a box takes the main scale, unzoomed', view: box, zoom: 3, room: { width: 2000, height: 1500 }, want: 2 },
    { name: 'a box fits the room with its title bar', view: box, want: (800 - 30) / 600 },
    { name: 'a box is never smaller than its own pixels where they fit', view: box, room: { width: 2000, height: 2000 }, screen: { width: 2000, height: 2000 }, main: { width: 4000, height: 500 }, want: 1 },
    // A phone upright: the panel's area is a strip, the box fills the width of the screen.
    { name: 'a box on a phone fills the screen', view: box, room: { width: 390, height: 250 }, screen: { width: 390, height: 800 }, want: 386 / 400 },
    { name: 'never vanishes', view: main, room: { width: 0, height: 0 }, want: 0.05 },
  ];
  for (const c of cases) {
    const got = viewScale({ ...base, ...c });
    assert.ok(Math.abs(got - c.want) < 1e-9, `${c.name}: ${got}, not ${c.want}`);
  }
});

test('client, panel and gauge pixels map onto each other', () => {
  // A 100 x 50 gauge drawn at 200 x 100 panel pixels from (300, 40); the view starts at x0 = 250.
  const inst = { placement: { x: 300, y: 40, width: 200, height: 100 }, size: [100, 50] };
  const view = { x0: 250, y0: 0, scale: 0.5 };
  const canvas = { left: 10, top: 20 };
  assert.deepEqual(toGauge(inst, 300, 40), [0, 0]);
  assert.deepEqual(toGauge(inst, 499.9, 139.9), [99, 49]);
  assert.deepEqual(toPanelBox(inst, [10, 10, 5, 5]), [320, 60, 10, 10]);
  // The middle of gauge pixel (10, 20) on the page, and back.
  const client = gaugeToClient(inst, view, canvas, 10, 20);
  assert.deepEqual(client, [10 + (300 - 250 + 21) * 0.5, 20 + (40 + 41) * 0.5]);
  assert.deepEqual(toGauge(inst, ...clientToPanel(view, canvas, ...client)), [10, 20]);
});
