// Deltas and gliding needles.
//
// Later events carry single commands' changes ([instance index, command index, ...]; the host's
// update_encoder.h gives the forms). Transforms glide from what is shown to the newest over one
// host update, at the display's rate; pictures and texts change at once. ?smooth=0 shows each
// update as it comes, for pixel comparisons with the host's render. Nothing here touches the page:
// the drawing is told which commands changed.

import { clamp } from './geometry.js';

// Updates come at the host's rate (periodMs() apart, from the stream's metadata), but not like clockwork (the host's timer, the network, the
// browser's own tasks). A glide lasts the recent mean spacing of updates and a quarter more, so
// that the next update comes while the needles still move: every display frame shows a change, and
// a late update does not leave a needle standing for a frame or two. Returns glideMs(now), called
// once per update.
export function makeArrivals(periodMs) {
  const arrivals = { last: 0, mean: null };
  return (now) => {
    const period = periodMs();
    if (arrivals.mean === null) arrivals.mean = period;
    const gap = now - arrivals.last;
    if (arrivals.last && gap < 4 * period) arrivals.mean += (gap - arrivals.mean) / 8;
    arrivals.last = now;
    return 1.25 * clamp(arrivals.mean, period / 2, 2 * period);
  };
}

const isSimilarity = (t) => Math.abs(t[2] + t[1]) <= 1e-9 * (1 + Math.abs(t[1])) &&
  Math.abs(t[3] - t[0]) <= 1e-9 * (1 + Math.abs(t[0]));

// The transform a fraction p of the way from `a` to `b`. Where both only turn and scale alike, the
// motion is a turn about the point it keeps still (a needle's pivot), the short way round; else a
// straight blend (slides, strips).
export function between(a, b, p) {
  const sa = Math.hypot(a[0], a[1]);
  if (isSimilarity(a) && isSimilarity(b) && Math.abs(Math.hypot(b[0], b[1]) - sa) <= 1e-9 * (1 + sa)) {
    let turn = Math.atan2(b[1], b[0]) - Math.atan2(a[1], a[0]);
    turn -= 2 * Math.PI * Math.round(turn / (2 * Math.PI));
    if (Math.abs(turn) > 1e-9) {
      // The still point C: b.t = R a.t + (I - R) C.
      const c = Math.cos(turn), s = Math.sin(turn);
      const tx = b[4] - (c * a[4] - s * a[5]), ty = b[5] - (s * a[4] + c * a[5]);
      const det = (1 - c) * (1 - c) + s * s;
      const cx = ((1 - c) * tx - s * ty) / det, cy = (s * tx + (1 - c) * ty) / det;
      const pc = Math.cos(turn * p), ps = Math.sin(turn * p);
      const dx = a[4] - cx, dy = a[5] - cy;
      return [pc * a[0] - ps * a[1], ps * a[0] + pc * a[1], pc * a[2] - ps * a[3], ps * a[2] + pc * a[3],
        pc * dx - ps * dy + cx, ps * dx + pc * dy + cy];
    }
  }
  return a.map((v, n) => v + (b[n] - v) * p);
}

// The transform a delta sets, from the command's latest transform t: [i, c, x0, y0] moves it,
// [i, c, x0, y0, degrees] turns it keeping its scale, [i, c, six numbers] replaces it.
export function deltaTransform(t, d) {
  if (d.length === 4) return [t[0], t[1], t[2], t[3], d[2], d[3]];
  if (d.length === 5) {
    const s = Math.hypot(t[0], t[1]), a = d[4] * Math.PI / 180;
    const xx = s * Math.cos(a), yx = s * Math.sin(a);
    return [xx, yx, -yx, xx, d[2], d[3]];
  }
  return d.slice(2, 8);
}

// How far (panel pixels) a corner of a w by h picture lies from itself between transforms a and b:
// the most any of its pixels moves.
export function largestShift(a, b, w, h) {
  let most = 0;
  for (const [u, v] of [[0, 0], [w, 0], [0, h], [w, h]]) {
    const dx = (a[0] - b[0]) * u + (a[2] - b[2]) * v + a[4] - b[4];
    const dy = (a[1] - b[1]) * u + (a[3] - b[3]) * v + a[5] - b[5];
    most = Math.max(most, Math.hypot(dx, dy));
  }
  return most;
}

// The gliding commands of the shown lists. `state` holds meta and lists; dirty(inst, list, c)
// marks where a command draws (called before and after each change); schedule() asks for a frame.
// A frame moves a needle only once it has gone minShift() panel pixels from where it is shown (a
// fraction of a device pixel: a slow needle is not drawn again for a change no one sees);
// sizeOf(inst, c) is the picture's [width, height], or null while unknown (then every frame moves it).
export function createGlide({ state, smooth, dirty, schedule, minShift = () => 0, sizeOf = () => null }) {
  const gliding = new Map();  // command -> {list, inst, from, to, t0, ms}
  const glideMs = makeArrivals(() => 1000 / state.meta.updates_per_second);

  function show(inst, list, c, t, still) {
    dirty(inst, list, c);
    c.transform = t;
    c.gliding = !still;
    dirty(inst, list, c);
  }

  function applyDeltas(deltas, now) {
    const ms = glideMs(now);
    for (const d of deltas) {
      const inst = state.meta && state.meta.instances[d[0]];
      const list = inst && state.lists.get(inst.id);
      const c = list && list.commands[d[1]];
      if (!c) continue;
      const v = d[2];
      if (typeof v === 'string' || Array.isArray(v)) {
        dirty(inst, list, c);
        if (typeof v === 'string') c.text = v; else c.bitmap = v[0];
        dirty(inst, list, c);
        continue;
      }
      const next = deltaTransform(c.target || c.transform, d);
      if (!smooth || d[1] === 0) {  // a root moves at once: it lives in the base
        gliding.delete(c);
        c.target = null;
        show(inst, list, c, next, true);
        continue;
      }
      c.target = next;
      gliding.set(c, { list, inst, from: c.transform, to: next, t0: now, ms });
    }
    schedule();
  }

  // One display frame of every gliding command.
  function step(now) {
    for (const [c, g] of gliding) {
      if (state.lists.get(g.inst.id) !== g.list) {  // the whole list was replaced meanwhile
        gliding.delete(c);
        continue;
      }
      const p = Math.min(1, Math.max(0, (now - g.t0) / g.ms));
      if (p >= 1) {
        gliding.delete(c);
        c.target = null;
        show(g.inst, g.list, c, g.to, true);
      } else {
        const t = between(g.from, g.to, p);
        const size = sizeOf(g.inst, c);
        if (size && largestShift(c.transform, t, size[0], size[1]) < minShift()) continue;
        show(g.inst, g.list, c, t, false);
      }
    }
  }

  return { applyDeltas, step, moving: () => gliding.size > 0 };
}
