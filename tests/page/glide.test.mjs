// Gliding needles: the motion between two transforms, the forms of the host's deltas, how long a
// glide lasts, and the glides of a stream of updates as the display's frames see them.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { between, deltaTransform, makeArrivals, createGlide, largestShift } from '../../host/web/assets/glide.js';

const UPDATE = 1000 / 18;
const near = (a, b, what, eps = 1e-9) =>
  assert.ok(a.length === b.length && a.every((v, n) => Math.abs(v - b[n]) <= eps), `${what}: [${a}] vs [${b}]`);
// A needle turned by `deg` about pivot (cx, cy), its picture's pivot at (px, py).
function needle(deg, cx, cy, px = 0, py = 0, s = 1) {
  const a = deg * Math.PI / 180, c = s * Math.cos(a), si = s * Math.sin(a);
  return [c, si, -si, c, cx - (c * px - si * py), cy - (si * px + c * py)];
}
const apply = (t, [u, v]) => [t[0] * u + t[2] * v + t[4], t[1] * u + t[3] * v + t[5]];

test('a needle turns about its pivot, the short way round, and slides blend straight', () => {
  const cases = [
    { name: 'a quarter turn', a: needle(0, 100, 80, 5, 30), b: needle(90, 100, 80, 5, 30), p: 0.5, want: needle(45, 100, 80, 5, 30) },
    // Across ±180°: through 180°, not back through 0°.
    { name: 'across the back', a: needle(170, 50, 50, 2, 2), b: needle(-170, 50, 50, 2, 2), p: 0.5, want: needle(180, 50, 50, 2, 2) },
    { name: 'across zero', a: needle(-20, 50, 50), b: needle(340 + 40, 50, 50), p: 0.25, want: needle(-10, 50, 50) },
    { name: 'scaled alike', a: needle(10, 0, 0, 4, 4, 0.5), b: needle(30, 0, 0, 4, 4, 0.5), p: 0.5, want: needle(20, 0, 0, 4, 4, 0.5) },
    { name: 'a slide', a: [1, 0, 0, 1, 0, -40], b: [1, 0, 0, 1, 10, -80], p: 0.25, want: [1, 0, 0, 1, 2.5, -50] },
    // Not a turn (stretched one way): a straight blend.
    { name: 'a stretch', a: [1, 0, 0, 2, 0, 0], b: [3, 0, 0, 2, 4, 0], p: 0.5, want: [2, 0, 0, 2, 2, 0] },
    { name: 'the ends', a: needle(10, 5, 5), b: needle(100, 5, 5), p: 1, want: needle(100, 5, 5) },
  ];
  for (const c of cases) near(between(c.a, c.b, c.p), c.want, c.name);
  // Halfway round, the pivot stays where it is (a straight blend of the two would pull it in).
  const t = between(needle(0, 100, 80, 5, 30), needle(170, 100, 80, 5, 30), 0.5);
  near(apply(t, [5, 30]), [100, 80], 'the pivot');
  near(apply(t, [5, 0]), apply(needle(85, 100, 80, 5, 30), [5, 0]), 'the tip');
});

test('a delta moves, turns or replaces the transform', () => {
  const t = [0, 2, -2, 0, 7, 8];  // scale 2, a quarter turn
  near(deltaTransform(t, [3, 4, 10, 20]), [0, 2, -2, 0, 10, 20], 'move');
  near(deltaTransform(t, [3, 4, 10, 20, 180]), [-2, 0, 0, -2, 10, 20], 'turn, keeping the scale');
  near(deltaTransform(t, [3, 4, 1, 0, 0, 1, 5, 6]), [1, 0, 0, 1, 5, 6], 'whole');
});

test('a glide lasts the recent spacing of updates and a quarter more, within bounds', () => {
  const cases = [
    { name: 'steady at the rate', gaps: Array(40).fill(UPDATE), want: 1.25 * UPDATE },
    { name: 'steady and slower', gaps: Array(80).fill(90), want: 1.25 * 90, eps: 0.5 },
    { name: 'bunched up: no shorter than half an update', gaps: Array(80).fill(5), want: 1.25 * UPDATE / 2 },
    // A pause (the stream stalled) is not an update's spacing: it leaves the mean alone.
    { name: 'a pause', gaps: [...Array(40).fill(UPDATE), 5000], want: 1.25 * UPDATE },
  ];
  for (const c of cases) {
    const glideMs = makeArrivals(() => 1000 / 18);
    let now = 1000, ms = glideMs(now);
    for (const gap of c.gaps) ms = glideMs(now += gap);
    assert.ok(Math.abs(ms - c.want) <= (c.eps || 1e-6), `${c.name}: ${ms}, not ${c.want}`);
  }
});

// One gauge with a root picture and a needle, as the stream would have it.
function stream({ smooth = true, minShift, sizeOf } = {}) {
  const list = { id: 'G', window: 1, commands: [
    { kind: 'bitmap', transform: [1, 0, 0, 1, 0, 0] },
    { kind: 'bitmap', transform: needle(0, 50, 50) },
    { kind: 'text', text: 'A' },
  ] };
  const state = { meta: { instances: [{ id: 'G', window: 1 }], updates_per_second: 18 }, lists: new Map([['G', list]]) };
  const dirtied = [];
  const glide = createGlide({ state, smooth, schedule() {}, minShift, sizeOf,
    dirty: (inst, l, c) => dirtied.push([l.commands.indexOf(c)]) });
  return { state, list, glide, dirtied, needle: list.commands[1] };
}

test('between updates a needle glides from what is shown to the newest, and lands on it', () => {
  const s = stream();
  // Two updates a steady interval apart, so that the second glide lasts 1.25 updates.
  s.glide.applyDeltas([], 0);
  s.glide.applyDeltas([[0, 1, 50, 50, 90]], UPDATE);
  const ms = 1.25 * UPDATE;
  s.glide.step(UPDATE + ms / 2);
  near(s.needle.transform, needle(45, 50, 50), 'halfway');
  assert.equal(s.needle.gliding, true);
  assert.ok(s.glide.moving());
  // The next update comes before the glide ends and only moves the needle: it glides on from what
  // is shown, and keeps the turn of the newest target (90°), not of the shown one (45°).
  s.glide.applyDeltas([[0, 1, 60, 50]], UPDATE + ms / 2);
  s.glide.step(UPDATE + ms / 2 + ms / 2);
  const shown = s.needle.transform;
  assert.ok(shown[4] > 50 && shown[4] < 60, `on its way: ${shown}`);
  s.glide.step(UPDATE + ms / 2 + 2 * ms);
  near(s.needle.transform, [0, 1, -1, 0, 60, 50], 'landed');
  assert.equal(s.needle.gliding, false);
  assert.equal(s.glide.moving(), false);
  // Every change was marked where it was drawn before and where after.
  assert.ok(s.dirtied.length >= 4 && s.dirtied.length % 2 === 0);
});

test('roots, texts, pictures and ?smooth=0 change at once; a replaced list stops its glides', () => {
  const s = stream();
  s.glide.applyDeltas([[0, 0, 3, 4], [0, 2, 'B'], [0, 1, [77]]], 10);
  near(s.list.commands[0].transform, [1, 0, 0, 1, 3, 4], 'the root');
  assert.equal(s.list.commands[2].text, 'B');
  assert.equal(s.needle.bitmap, 77);
  assert.equal(s.glide.moving(), false);
  assert.deepEqual(s.dirtied.map(([n]) => n), [0, 0, 2, 2, 1, 1], 'each marked before and after');

  const exact = stream({ smooth: false });
  exact.glide.applyDeltas([[0, 1, 50, 50, 30]], 10);
  near(exact.needle.transform, needle(30, 50, 50), 'unsmoothed');
  assert.equal(exact.glide.moving(), false);

  // A delta for a command or an instance the page does not have is left alone.
  s.glide.applyDeltas([[0, 9, 1, 1], [5, 1, 1, 1]], 20);

  s.glide.applyDeltas([[0, 1, 50, 50, 60]], 30);
  s.state.lists.set('G', { ...s.list, commands: s.list.commands.map((c) => ({ ...c })) });
  const before = s.needle.transform;
  s.glide.step(1000);
  assert.equal(s.needle.transform, before, 'the old list is left as it was');
  assert.equal(s.glide.moving(), false);
});

test('a slow needle is drawn again only once it has moved the least shift, and still lands exactly', () => {
  // The farthest pixel of the picture counts: a turn moves the tip most, a slide every pixel alike.
  assert.ok(Math.abs(largestShift(needle(0, 0, 0), needle(1, 0, 0), 100, 4) - Math.hypot(100, 4) * 2 * Math.sin(Math.PI / 360)) < 1e-9, 'the tip');
  assert.equal(largestShift([1, 0, 0, 1, 0, 0], [1, 0, 0, 1, 3, 4], 100, 4), 5, 'a slide');

  // A 100 px needle turning 1° over one glide: its tip goes 1.75 px, in steps of 0.1 px at 60
  // frames over a long glide; each drawn step is at least half a pixel.
  const s = stream({ minShift: () => 0.5, sizeOf: () => [100, 4] });
  s.glide.applyDeltas([], 0);
  s.glide.applyDeltas([[0, 1, 50, 50, 1]], UPDATE);
  const ms = 1.25 * UPDATE;
  let shown = s.needle.transform, moves = 0;
  for (let now = UPDATE; now < UPDATE + ms; now += ms / 17) {
    s.glide.step(now);
    if (s.needle.transform === shown) continue;
    assert.ok(largestShift(shown, s.needle.transform, 100, 4) >= 0.5, `a step of at least 0.5 px at ${now}`);
    shown = s.needle.transform;
    moves += 1;
  }
  assert.ok(moves >= 2 && moves <= 3, `drawn ${moves} times on the way`);
  s.glide.step(UPDATE + ms);
  near(s.needle.transform, needle(1, 50, 50), 'landed');
  assert.equal(s.glide.moving(), false);

  // A picture whose size is not known yet moves every frame.
  const unknown = stream({ minShift: () => 0.5 });
  unknown.glide.applyDeltas([], 0);
  unknown.glide.applyDeltas([[0, 1, 50, 50, 1]], UPDATE);
  const first = unknown.needle.transform;
  unknown.glide.step(UPDATE + 1);
  assert.notEqual(unknown.needle.transform, first);
});
