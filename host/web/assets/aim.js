// Aiming: which gauge and which of its mouse areas lie under a point of a panel window. The host
// still decides what a press does; the page only aims touches, turns knobs by wheel and drag, and
// finds the other half of a knob. Plain data in, plain data out: nothing of the page.

import { CURSOR_UP, CURSOR_DOWN } from './config.js';
import { toGauge, toPanelBox } from './geometry.js';

// A gauge's clickable areas from the host's `inspect` answer: [{box, cursor}] in gauge pixels.
// A child's box of zeros is its parent's; a parent's box of zeros is its own parent's; null is
// the whole gauge.
export function parseAreas(inspect) {
  const byGauge = new Map();
  for (const g of inspect.gauges) {
    const areas = [];
    const stack = [];
    for (const m of g.mouse) {
      const whole = m.box.every((v) => v === 0);
      if (m.kind === 'parent') stack.push(whole ? (stack[stack.length - 1] || null) : m.box);
      else if (m.kind === 'end_parent') stack.pop();
      else if (m.kind === 'child') areas.push({ box: whole ? (stack[stack.length - 1] || null) : m.box, cursor: m.cursor });
    }
    byGauge.set(g.name, areas);
  }
  return byGauge;
}

// An instance's areas with whole-gauge boxes made explicit; none while its module's are loading.
// `areas`: module -> Map(gauge name -> areas) | 'loading'.
export function areasOf(areas, inst) {
  const byGauge = areas.get(inst.module);
  if (!(byGauge instanceof Map)) return [];
  return (byGauge.get(inst.gauge) || []).map((a) => ({ ...a, box: a.box || [0, 0, inst.size[0], inst.size[1]] }));
}

export const inBox = (b, x, y) => x >= b[0] && x < b[0] + b[2] && y >= b[1] && y < b[1] + b[3];
export const centreOf = (b) => [Math.floor(b[0] + b[2] / 2), Math.floor(b[1] + b[3] / 2)];
function boxDistance(b, px, py) {
  const dx = Math.max(b[0] - px, 0, px - (b[0] + b[2]));
  const dy = Math.max(b[1] - py, 0, py - (b[1] + b[3]));
  return Math.hypot(dx, dy);
}

// The installed instance on top at a point of a window (panel pixels), of the window's instances
// in drawing order, and the point in its gauge pixels.
export function gaugeAt(instances, px, py) {
  const list = instances.filter((i) => i.installed);
  for (let n = list.length - 1; n >= 0; --n) {
    const i = list[n];
    const { x, y, width: w, height: h } = i.placement;
    if (px >= x && px < x + w && py >= y && py < y + h) {
      const [gx, gy] = toGauge(i, px, py);
      return { id: i.id, x: gx, y: gy, inst: i };
    }
  }
  return null;
}

// What a press at a point goes to: {id, x, y} in gauge pixels, the instance, and the mouse area
// there. A touch that misses every area but lands within `reach` CSS pixels (at `scale` CSS pixels
// per panel pixel) of exactly one nearest area goes to that area's middle: a fingertip covers more
// than the flight computer's icon. An area narrower than `target` CSS pixels reaches further: out to
// half of `target` from its middle straight across (a square of `target`, its corners rounded).
export function targetAt(instances, areas, px, py, { reach = 0, scale = 1, target = 0 } = {}) {
  const hit = gaugeAt(instances, px, py);
  if (hit) {
    const found = areasOf(areas, hit.inst).find((a) => inBox(a.box, hit.x, hit.y));
    if (found) return { ...hit, area: found };
  }
  if (reach > 0) {
    let best = null, second = Infinity;
    for (const inst of instances) {
      if (!inst.installed) continue;
      for (const a of areasOf(areas, inst)) {
        const box = toPanelBox(inst, a.box);
        const own = Math.max(reach, (target - Math.min(box[2], box[3]) * scale) / 2);
        const d = boxDistance(box, px, py) * scale;
        if (!best || d < best.d) {
          if (best) second = best.d;
          best = { d, own, inst, area: a };
        } else if (d < second) {
          second = d;
        }
      }
    }
    if (best && best.d <= best.own && best.d < second) {
      const [x, y] = centreOf(best.area.box);
      return { id: best.inst.id, x, y, area: best.area, inst: best.inst, aimed: true };
    }
  }
  return hit ? { ...hit, area: null } : null;
}

export const isStep = (a) => Boolean(a) && (a.cursor === CURSOR_UP || a.cursor === CURSOR_DOWN);

// The other half of a knob: of the gauge's areas, the nearest of the other direction that touches
// this one (within 8 gauge pixels); failing that, one of the other direction of the same size on the
// same row (the flight computer's arrows stand in opposite corners, the large pair and the small pair).
export function partnerOf(gaugeAreas, a) {
  if (!isStep(a)) return null;
  const want = a.cursor === CURSOR_UP ? CURSOR_DOWN : CURSOR_UP;
  let best = null, bestGap = Infinity;
  for (const b of gaugeAreas) {
    if (b.cursor !== want) continue;
    const gx = Math.max(b.box[0] - (a.box[0] + a.box[2]), a.box[0] - (b.box[0] + b.box[2]), 0);
    const gy = Math.max(b.box[1] - (a.box[1] + a.box[3]), a.box[1] - (b.box[1] + b.box[3]), 0);
    const gap = Math.hypot(gx, gy);
    if (gap < bestGap) { best = b; bestGap = gap; }
  }
  if (bestGap <= 8) return best;
  const mirror = (b) => b.cursor === want && b.box[1] === a.box[1] && b.box[2] === a.box[2] && b.box[3] === a.box[3];
  return gaugeAreas.find(mirror) || null;
}
