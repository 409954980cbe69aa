// Layouts that stay: the size, the zoom, where the panel was scrolled to and where each pop-up box
// stands, kept by the browser for each address (the whole panel, each window and each gauge popped
// out on its own screen), so that a reload or the next start shows the panel as it was left.

import { clamp } from './geometry.js';

// The address a layout is kept under: what it shows (window, instance in any case, scale), not
// the token or the smoothing.
export function layoutKey(search) {
  const params = new URLSearchParams(search);
  const parts = [];
  if (params.has('window')) parts.push(`window=${params.get('window')}`);
  if (params.has('instance')) parts.push(`instance=${params.get('instance').toLowerCase()}`);
  if (params.has('scale')) parts.push(`scale=${params.get('scale')}`);
  return `layout:/${parts.length ? `?${parts.join('&')}` : ''}`;
}

// A kept layout as read back: anything unknown or out of range is left out.
export function readLayout(text) {
  let kept;
  try { kept = JSON.parse(text); } catch (_) { return {}; }
  if (!kept || typeof kept !== 'object') return {};
  const out = {};
  if (kept.size === 'fit' || kept.size === 'true') out.size = kept.size;
  if (Number.isFinite(kept.zoom)) out.zoom = clamp(kept.zoom, 1, 12);
  if (Array.isArray(kept.scroll) && kept.scroll.length === 2 && kept.scroll.every(Number.isFinite)) out.scroll = kept.scroll;
  if (kept.boxes && typeof kept.boxes === 'object') {
    out.boxes = {};
    for (const [id, b] of Object.entries(kept.boxes))
      if (b && Number.isFinite(b.left) && Number.isFinite(b.top)) out.boxes[id] = { left: b.left, top: b.top };
  }
  return out;
}

// `load()` and `save(text)` read and write the browser's storage; `area` is the scrolled panel area.
export function createLayout({ state, area, load, save }) {
  const kept = readLayout(load());
  let restored = false;  // nothing is written before the kept scroll is back in place

  function write() {
    if (!restored) return;
    kept.size = state.sizeMode;
    kept.zoom = state.zoom;
    kept.scroll = [area.scrollLeft, area.scrollTop];
    save(JSON.stringify(kept));
  }
  let timer = 0;
  area.addEventListener('scroll', () => {
    clearTimeout(timer);
    timer = setTimeout(write, 200);
  });

  return {
    // The size and zoom into the state before the first layout.
    applyStart() {
      if (kept.size) state.sizeMode = kept.size;
      if (kept.zoom) state.zoom = kept.zoom;
    },
    // The scroll, once the panel is laid out; from then on changes are kept.
    restoreScroll() {
      if (kept.scroll) [area.scrollLeft, area.scrollTop] = kept.scroll;
      restored = true;
    },
    changed: write,
    // A pop-up box's kept place (its title bar kept on the screen), or null.
    keptBox(element) {
      const b = kept.boxes && kept.boxes[element.dataset.window];
      if (!b) return null;
      return { left: clamp(b.left, 40 - element.offsetWidth, innerWidth - 40), top: clamp(b.top, 0, innerHeight - 30) };
    },
    boxMoved(element) {
      const r = element.getBoundingClientRect();
      kept.boxes = { ...kept.boxes, [element.dataset.window]: { left: Math.round(r.left), top: Math.round(r.top) } };
      write();
    },
  };
}
