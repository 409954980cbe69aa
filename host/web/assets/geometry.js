// Boxes, transforms and scales: the arithmetic of drawing and aiming, with nothing of the page.
// Rectangles are {x, y, width, height}; the host's boxes are [x, y, w, h]; transforms are the
// host's affine [xx, yx, xy, yy, x0, y0] (a point (u, v) goes to (xx u + xy v + x0, yx u + yy v + y0)).

export const clamp = (v, lo, hi) => Math.min(hi, Math.max(lo, v));

export const rectOf = (r) => ({ x: r[0], y: r[1], width: r[2], height: r[3] });
export const NOTHING = Object.freeze({ x: 0, y: 0, width: 0, height: 0 });
export const empty = (r) => !(r.width > 0 && r.height > 0);
export function intersect(a, b) {
  const x = Math.max(a.x, b.x), y = Math.max(a.y, b.y);
  const r = Math.min(a.x + a.width, b.x + b.width), bt = Math.min(a.y + a.height, b.y + b.height);
  return r > x && bt > y ? { x, y, width: r - x, height: bt - y } : { x: 0, y: 0, width: 0, height: 0 };
}
export function union(a, b) {
  if (empty(a)) return b;
  if (empty(b)) return a;
  const x = Math.min(a.x, b.x), y = Math.min(a.y, b.y);
  return { x, y, width: Math.max(a.x + a.width, b.x + b.width) - x, height: Math.max(a.y + a.height, b.y + b.height) - y };
}

// Adds an area to a list of dirty areas, merged with those it overlaps (so no pixel is drawn twice
// in a frame): the list stays one of areas that do not overlap.
export function addArea(list, r) {
  if (empty(r)) return;
  for (let merged = true; merged;) {
    merged = false;
    for (let n = 0; n < list.length; ++n) {
      if (!empty(intersect(list[n], r))) {
        r = union(r, list[n]);
        list.splice(n, 1);
        merged = true;
        break;
      }
    }
  }
  list.push(r);
}

// An area grown out to whole device pixels at k device pixels per panel pixel, so that neighbours
// are not smeared by a half-covered edge: the panel rectangle and its device pixels [x0, y0, x1, y1].
export function devicePixels(r, k) {
  const x0 = Math.floor(r.x * k), y0 = Math.floor(r.y * k);
  const x1 = Math.ceil((r.x + r.width) * k), y1 = Math.ceil((r.y + r.height) * k);
  return { rect: { x: x0 / k, y: y0 / k, width: (x1 - x0) / k, height: (y1 - y0) / k }, box: [x0, y0, x1, y1] };
}

export const isWholeShift = (t) => t[0] === 1 && t[1] === 0 && t[2] === 0 && t[3] === 1 &&
  Number.isInteger(t[4]) && Number.isInteger(t[5]);

// The canvas matrix (setTransform's six numbers) that draws a picture by transform t at k device
// pixels per panel pixel, on a canvas whose origin is device pixel (dx, dy).
export const canvasMatrix = (k, t, dx = 0, dy = 0) =>
  [k * t[0], k * t[1], k * t[2], k * t[3], k * t[4] - dx, k * t[5] - dy];

// The bounding rectangle of box [u, v, w, h] of a picture drawn by transform t.
export function transformedBounds(t, [bu, bv, bw, bh]) {
  let x0 = Infinity, y0 = Infinity, x1 = -Infinity, y1 = -Infinity;
  for (const [u, v] of [[bu, bv], [bu + bw, bv], [bu, bv + bh], [bu + bw, bv + bh]]) {
    const x = t[0] * u + t[2] * v + t[4], y = t[1] * u + t[3] * v + t[5];
    x0 = Math.min(x0, x); y0 = Math.min(y0, y); x1 = Math.max(x1, x); y1 = Math.max(y1, y);
  }
  return { x: x0, y: y0, width: x1 - x0, height: y1 - y0 };
}

// CSS pixels per panel pixel of a view. `fit` fills the room (the main view's, which pop-up boxes
// share); `true` shows each gauge at its default size in millimetres, 96 CSS pixels to the inch
// (the median of the view's gauges); the zoom applies to the main view only. A pop-up box takes the
// main view's scale, or its own pixels where that is larger (on a phone the panel's scale would
// leave the flight computer's numbers unreadable), but always fits `screen` (the browser window,
// over the tool bar; default the room), its title bar included.
export function viewScale({ view, main, instances, sizeMode, zoom, fixedScale, room, screen = room }) {
  if (fixedScale > 0) return fixedScale;
  let base;
  if (sizeMode === 'true') {
    const ratios = instances.filter((i) => i.size_mm > 0 && i.size[0] > 0)
      .map((i) => (i.size_mm * 96 / 25.4) / i.size[0]).sort((a, b) => a - b);
    base = ratios.length ? ratios[Math.floor(ratios.length / 2)] : 1;
  } else {
    const fitted = main || view;
    base = Math.min(room.width / fitted.width, room.height / fitted.height);
  }
  if (view === main) return Math.max(base * zoom, 0.05);
  const boxRoom = Math.min((screen.height - 30) / view.height, (screen.width - 4) / view.width);
  return Math.max(Math.min(Math.max(base, 1), boxRoom), 0.05);
}

// A gauge's placement: where its gauge pixels (size[0] by size[1]) lie in panel pixels.
// A point of the panel in the gauge's own pixels (whole pixels, as the host's mouse takes them).
export function toGauge(inst, px, py) {
  const { x, y, width: w, height: h } = inst.placement;
  return [Math.floor((px - x) * inst.size[0] / w), Math.floor((py - y) * inst.size[1] / h)];
}
// A box of the gauge's pixels in panel pixels.
export function toPanelBox(inst, b) {
  const { x, y, width: w, height: h } = inst.placement;
  const sx = w / inst.size[0], sy = h / inst.size[1];
  return [x + b[0] * sx, y + b[1] * sy, b[2] * sx, b[3] * sy];
}
// A point of a gauge's pixels (its middle: gx + 0.5) in client pixels of a view whose canvas's
// top left corner is at client (left, top).
export function gaugeToClient(inst, view, { left, top }, gx, gy) {
  const { x, y, width: w, height: h } = inst.placement;
  return [left + (x - view.x0 + (gx + 0.5) * w / inst.size[0]) * view.scale,
    top + (y - view.y0 + (gy + 0.5) * h / inst.size[1]) * view.scale];
}
// A client point over a view's canvas in panel pixels.
export const clientToPanel = (view, { left, top }, cx, cy) =>
  [view.x0 + (cx - left) / view.scale, view.y0 + (cy - top) / view.scale];
