// The live panel: draws the host's display lists on canvases, sends the pilot's mouse, touch and
// keys to the control API, and shows the host's status. The host decides all geometry; this file
// only rasterises its commands, the same way the host's Cairo backend does.
//
// ?window=ID shows one panel window alone and ?instance=NAME one gauge alone, each filling the
// browser window (pop-outs for more screens); ?scale=N draws N CSS pixels per panel pixel.
'use strict';

const params = new URLSearchParams(location.search);
const token = params.get('token') || '';
const fixedScale = params.has('scale') ? Number(params.get('scale')) : null;
const popout = params.has('instance') ? { instance: params.get('instance') }
  : params.has('window') ? { window: Number(params.get('window')) } : null;

const BACKGROUND = '#2e3134';          // the panel's dark grey, as the Cairo backend fills it
const FONT_ADVANCE = 1229 / 2048;       // every glyph of Liberation Mono ("Courier New") in em
const FAILURES = [
  [2, 'engine'], [3, 'pitot-static system'], [4, 'vacuum system'], [6, 'airspeed indicator'],
  [7, 'altimeter'], [8, 'attitude indicator'], [9, 'COM radio'], [10, 'fuel indicators'],
  [12, 'magnetic compass'], [18, 'turn coordinator'], [19, 'vertical speed indicator'],
  [20, 'electrical system (panel)'], [21, 'avionics electrical system'],
];
const CURSOR_UP = 1, CURSOR_DOWN = 2;
const arrow = (d) => `url("data:image/svg+xml,${encodeURIComponent(
  `<svg xmlns='http://www.w3.org/2000/svg' width='24' height='24'><path d='${d}' fill='white' stroke='black' stroke-width='1.5'/></svg>`)}") 12 12`;
const CURSORS = {
  [CURSOR_UP]: `${arrow('M12 2 L21 13 L15 13 L15 22 L9 22 L9 13 L3 13 Z')}, n-resize`,
  [CURSOR_DOWN]: `${arrow('M12 22 L21 11 L15 11 L15 2 L9 2 L9 11 L3 11 Z')}, s-resize`,
  5: 'pointer',
};
// A touch this close to a mouse area (CSS pixels), and nearer to it than to any other, goes to it.
const TOUCH_REACH = 8;
// Dragging on a knob turns it one click per this many CSS pixels.
const KNOB_DRAG_STEP = 10;
// Panel lighting: the panel is multiplied by the colour; the text boxes stay lit, the lamps dim less.
const DIMMERS = {
  off: null,
  dusk: { panel: '#8f877d', lamps: null },
  night: { panel: '#4d4339', lamps: '#b3aaa0' },
};

const clamp = (v, lo, hi) => Math.min(hi, Math.max(lo, v));
const stored = (key, fallback) => { try { return localStorage.getItem(`skelvan.${key}`) ?? fallback; } catch (_) { return fallback; } };
const store = (key, value) => { try { localStorage.setItem(`skelvan.${key}`, value); } catch (_) { /* private mode */ } };

const withToken = (url) => token ? `${url}${url.includes('?') ? '&' : '?'}token=${encodeURIComponent(token)}` : url;

async function api(command) {
  const response = await fetch(withToken('/api'), {
    method: 'POST', headers: { 'Content-Type': 'application/json' }, body: JSON.stringify(command),
  });
  return response.json();
}
// Mouse commands keep their order: a release must never overtake its press.
let mouseChain = Promise.resolve();
function sendInOrder(command) {
  const sent = mouseChain.then(() => api(command));
  mouseChain = sent.catch(() => {});
  return sent;
}

const state = {
  meta: null,
  instances: new Map(),   // id -> instance (meta)
  lists: new Map(),       // id -> display list
  views: new Map(),       // window id (or the popped-out instance's id) -> view
  catalogs: new Map(),    // module -> Map(bitmap id -> {window, overlay, ...}) | 'loading'
  areas: new Map(),       // module -> Map(gauge name -> [{box: [x, y, w, h], cursor}]) | 'loading'
  images: new Map(),      // url -> {image, ready}
  status: null,
  sizeMode: 'fit',
  zoom: 1,                // on top of fit or true size
  dimmer: DIMMERS[stored('dimmer', 'off')] ? stored('dimmer', 'off') : 'off',
};
const stats = { frames: 0, scriptMs: [], lastDraw: 0, messages: 0 };

// --- Bitmaps and mouse areas ---------------------------------------------------------------------

function loadCatalog(module) {
  if (state.catalogs.has(module)) return;
  state.catalogs.set(module, 'loading');
  fetch(withToken(`/bitmaps/${module}.json`)).then((r) => r.json()).then((list) => {
    const byId = new Map();
    for (const b of list) byId.set(b.id, b);
    state.catalogs.set(module, byId);
    redrawAll();
  }).catch(() => state.catalogs.delete(module));
}

// The clickable areas of each gauge, in gauge pixels, so that the page can aim touches, turn knobs
// by wheel and drag, and find the other half of a knob. The host still decides what a press does.
function loadAreas(module) {
  if (state.areas.has(module)) return;
  state.areas.set(module, 'loading');
  api({ cmd: 'inspect', module }).then((a) => {
    const byGauge = new Map();
    for (const g of a.inspect.gauges) {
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
    state.areas.set(module, byGauge);
  }).catch(() => state.areas.delete(module));
}

function greyToAlpha(image) {
  const c = document.createElement('canvas');
  c.width = image.naturalWidth;
  c.height = image.naturalHeight;
  const ctx = c.getContext('2d');
  ctx.drawImage(image, 0, 0);
  const pixels = ctx.getImageData(0, 0, c.width, c.height);
  const d = pixels.data;
  for (let i = 0; i < d.length; i += 4) {
    d[i + 3] = d[i];
    d[i] = d[i + 1] = d[i + 2] = 255;
  }
  ctx.putImageData(pixels, 0, 0);
  return c;
}

// The picture, or null while it loads (the window is redrawn when it arrives).
function picture(module, id, variant) {
  const url = withToken(`/bitmap/${module}/${id}/${variant}.png`);
  let entry = state.images.get(url);
  if (!entry) {
    const image = new Image();
    entry = { image, ready: false };
    image.onload = () => {
      // A window comes as a grey picture (white where the sprite shows): make the grey its alpha.
      if (variant === 'window') entry.image = greyToAlpha(image);
      entry.ready = true;
      redrawAll();
    };
    image.src = url;
    state.images.set(url, entry);
  }
  return entry.ready ? entry.image : null;
}

// --- Views and their scale ----------------------------------------------------------------------
//
// A view is one canvas: a whole window, or (popped out) one gauge. Its panel pixels start at
// (x0, y0) of the window.

const area = document.getElementById('panel-area');
const stage = document.getElementById('stage');

function viewInstances(view) {
  if (!state.meta) return [];
  if (view.only) return state.meta.instances.filter((i) => i.id === view.only);
  return state.meta.instances.filter((i) => i.window === view.id);
}

function isMainView(view) { return view.main; }

// CSS pixels per panel pixel.
function cssScale(view) {
  if (fixedScale > 0) return fixedScale;
  let base;
  const main = [...state.views.values()].find(isMainView);
  const fitOf = (v) => Math.min(area.clientWidth / v.width, area.clientHeight / v.height);
  if (state.sizeMode === 'true') {
    // A gauge is its default size in millimetres wide; CSS counts 96 pixels to the inch.
    const ratios = viewInstances(view).filter((i) => i.size_mm > 0 && i.size[0] > 0)
      .map((i) => (i.size_mm * 96 / 25.4) / i.size[0]).sort((a, b) => a - b);
    base = ratios.length ? ratios[Math.floor(ratios.length / 2)] : 1;
  } else {
    base = fitOf(main || view);
  }
  if (view === main) return Math.max(base * state.zoom, 0.05);
  // A pop-up box takes the main panel's scale, but always fits the browser window.
  const room = Math.min((area.clientHeight - 30) / view.height, (area.clientWidth - 4) / view.width);
  return Math.max(Math.min(base, room), 0.05);
}

const portrait = matchMedia('(max-aspect-ratio: 1/1)');
const header = document.getElementById('bar');
function layout() {
  // The drawer opens below the tool bar, whose ☰ closes it again.
  document.body.style.setProperty('--header-height', `${header.offsetHeight}px`);
  if (!state.meta) return;
  // Upright screens with the flight controls: the panel takes its own height at the top and the
  // controls the rest below it.
  const main = mainView();
  const stacked = main && !popout && !flight.hidden && portrait.matches && state.sizeMode === 'fit' && !(fixedScale > 0);
  document.body.classList.toggle('stacked', Boolean(stacked));
  const height = stacked ? `${Math.round(Math.min(area.clientWidth * main.height / main.width, innerHeight * 0.6))}px` : '';
  if (area.style.height !== height) area.style.height = height;
  area.classList.toggle('fit', state.sizeMode === 'fit' && state.zoom <= 1 && !(fixedScale > 0));
  const dpr = fixedScale > 0 ? 1 : (window.devicePixelRatio || 1);
  for (const view of state.views.values()) {
    view.scale = cssScale(view);
    const w = Math.max(1, Math.round(view.width * view.scale * dpr));
    const h = Math.max(1, Math.round(view.height * view.scale * dpr));
    if (view.canvas.width !== w || view.canvas.height !== h) {
      view.canvas.width = w;
      view.canvas.height = h;
    }
    view.canvas.style.width = `${view.width * view.scale}px`;
    view.canvas.style.height = `${view.height * view.scale}px`;
    view.k = w / view.width;  // device pixels per panel pixel
    view.ox = Math.round(view.x0 * view.k);
    view.oy = Math.round(view.y0 * view.k);
    view.full = true;
  }
  schedule();
}

function makeView(win, { main, only = null, box = !main } = {}) {
  const canvas = document.createElement('canvas');
  canvas.className = 'window';
  canvas.dataset.window = win.id;
  let x0 = 0, y0 = 0, width = win.width, height = win.height;
  if (only) {
    const i = state.instances.get(only);
    ({ x: x0, y: y0, width, height } = i.placement);
    canvas.dataset.instance = only;
  }
  canvas.setAttribute('aria-label', only || win.title);
  const view = { id: win.id, only, main, x0, y0, width, height, canvas, ctx: canvas.getContext('2d'),
    scale: 1, k: 1, ox: 0, oy: 0, dirty: [], full: true, element: canvas, shown: win.shown };
  if (!box) {
    stage.appendChild(canvas);
  } else {
    const frame = document.createElement('div');
    frame.className = 'popup';
    frame.dataset.window = win.id;
    const title = document.createElement('div');
    title.className = 'title';
    const name = document.createElement('span');
    name.textContent = win.title;
    const out = document.createElement('button');
    out.type = 'button';
    out.innerHTML = document.getElementById('popout-main').innerHTML;
    out.title = 'Pop out into a new window';
    out.setAttribute('aria-label', `Pop out ${win.title}`);
    out.addEventListener('click', () => {
      popOut({ window: win.id }, win);
      view.poppedOut = true;
      frame.hidden = true;
    });
    const close = document.createElement('button');
    close.type = 'button';
    close.textContent = '×';
    close.title = 'Close';
    close.setAttribute('aria-label', `Close ${win.title}`);
    close.addEventListener('click', () => api({ cmd: 'window', id: win.id, shown: false }));
    title.append(name, out, close);
    frame.append(title, canvas);
    stage.appendChild(frame);
    dragByTitle(frame, title);
    view.element = frame;
    view.placed = false;
  }
  attachInput(view);
  return view;
}

function popOut(what, win) {
  const url = withToken(what.window !== undefined ? `/?window=${what.window}` : `/?instance=${encodeURIComponent(what.instance)}`);
  const w = win ? Math.min(screen.availWidth, Math.round(win.width / 2) + 20) : 900;
  const h = win ? Math.min(screen.availHeight, Math.round(win.height / 2) + 40) : 600;
  window.open(url, '_blank', `popup,width=${w},height=${h}`);
}

function dragByTitle(box, title) {
  title.addEventListener('pointerdown', (e) => {
    if (e.target.tagName === 'BUTTON') return;
    title.setPointerCapture(e.pointerId);
    const start = { x: e.clientX, y: e.clientY, left: box.offsetLeft, top: box.offsetTop };
    const move = (m) => {
      box.style.left = `${start.left + m.clientX - start.x}px`;
      box.style.top = `${Math.max(0, start.top + m.clientY - start.y)}px`;
    };
    const up = () => {
      title.removeEventListener('pointermove', move);
      title.removeEventListener('pointerup', up);
      title.removeEventListener('pointercancel', up);
    };
    title.addEventListener('pointermove', move);
    title.addEventListener('pointerup', up);
    title.addEventListener('pointercancel', up);
  });
}

const windowClosed = document.getElementById('window-closed');
let popoutAsked = false;  // a popped-out window that is closed on the panel is opened once by itself

function applyMeta(meta) {
  const shape = (m) => JSON.stringify(m.windows.map((w) => [w.id, w.width, w.height]));
  const rebuild = !state.meta || shape(meta) !== shape(state.meta);
  state.meta = meta;
  state.instances = new Map(meta.instances.map((i) => [i.id, i]));
  for (const i of meta.instances) {
    loadCatalog(i.module);
    loadAreas(i.module);
  }
  if (rebuild) {
    for (const view of state.views.values()) view.element.remove();
    state.views.clear();
    if (popout) buildPopout(meta);
    else meta.windows.forEach((w, n) => state.views.set(w.id, makeView(w, { main: n === 0 })));
  }
  meta.windows.forEach((w) => {
    const view = state.views.get(w.id) || [...state.views.values()].find((v) => v.id === w.id);
    if (!view) return;
    view.shown = w.shown;
    if (!w.shown) view.poppedOut = false;
    if (view.main) return;
    view.element.hidden = !w.shown || view.poppedOut;
    if (w.shown && !view.placed) {
      view.placed = true;
      requestAnimationFrame(() => {
        view.element.style.left = `${Math.max(0, (area.clientWidth - view.element.offsetWidth) / 2 + area.scrollLeft)}px`;
        view.element.style.top = `${Math.max(0, (area.clientHeight - view.element.offsetHeight) / 2 + area.scrollTop)}px`;
      });
    }
  });
  if (popout) {
    const view = [...state.views.values()][0];
    const win = view && meta.windows.find((w) => w.id === view.id);
    const closed = win && !win.shown;
    if (closed && !popoutAsked) {
      popoutAsked = true;
      api({ cmd: 'window', id: win.id, shown: true });
    } else {
      windowClosed.hidden = !closed;
    }
  }
  layout();
}

function buildPopout(meta) {
  let win = null, only = null;
  if (popout.instance !== undefined) {
    const i = state.instances.get(popout.instance);
    if (i) {
      win = meta.windows.find((w) => w.id === i.window);
      only = i.id;
    }
  } else {
    win = meta.windows.find((w) => w.id === popout.window);
  }
  if (!win) {
    stage.textContent = popout.instance !== undefined ? `No gauge "${popout.instance}" on this panel.`
      : `No window ${popout.window} on this panel.`;
    return;
  }
  document.title = `${only || win.title} · Skelvan panel`;
  state.views.set(only || win.id, makeView(win, { main: true, only, box: false }));
}

// --- Drawing -----------------------------------------------------------------------------------

const rectOf = (r) => ({ x: r[0], y: r[1], width: r[2], height: r[3] });
const empty = (r) => !(r.width > 0 && r.height > 0);
function intersect(a, b) {
  const x = Math.max(a.x, b.x), y = Math.max(a.y, b.y);
  const r = Math.min(a.x + a.width, b.x + b.width), bt = Math.min(a.y + a.height, b.y + b.height);
  return r > x && bt > y ? { x, y, width: r - x, height: bt - y } : { x: 0, y: 0, width: 0, height: 0 };
}
function union(a, b) {
  if (empty(a)) return b;
  if (empty(b)) return a;
  const x = Math.min(a.x, b.x), y = Math.min(a.y, b.y);
  return { x, y, width: Math.max(a.x + a.width, b.x + b.width) - x, height: Math.max(a.y + a.height, b.y + b.height) - y };
}

// A companion's window as a path of its see-through pixels, in the picture's own pixels: rows of
// spans, each span with the rows below it that have the same spans. Sprites behind the window are
// drawn on the panel through it as a clip, so that a frame turns them once, on the panel itself,
// and nothing is copied between canvases.
const windowPaths = new Map();
function windowPath(module, id) {
  const key = `${module}/${id}`;
  let path = windowPaths.get(key);
  if (path) return path;
  const mask = picture(module, id, 'window');
  if (!mask) return null;
  const w = mask.width, h = mask.height;
  const alpha = mask.getContext('2d').getImageData(0, 0, w, h).data;
  const spansOf = (y) => {
    const spans = [];
    for (let x = 0; x < w;) {
      while (x < w && alpha[(y * w + x) * 4 + 3] < 128) ++x;
      const x0 = x;
      while (x < w && alpha[(y * w + x) * 4 + 3] >= 128) ++x;
      if (x > x0) spans.push(x0, x);
    }
    return spans.join();
  };
  path = new Path2D();
  for (let y = 0; y < h;) {
    const spans = spansOf(y);
    let y1 = y + 1;
    while (y1 < h && spansOf(y1) === spans) ++y1;
    const xs = spans ? spans.split(',').map(Number) : [];
    for (let n = 0; n < xs.length; n += 2) path.rect(xs[n], y, xs[n + 1] - xs[n], y1 - y);
    y = y1;
  }
  windowPaths.set(key, path);
  return path;
}

// A companion's window or overlay, drawn once at the canvas's resolution over a gauge's box
// (device pixels from (bx, by)), so that cutting a sprite by it or covering it each frame is a
// plain copy. Companions do not move.
const companionCache = new Map();
function companionPicture(module, id, variant, t, clip, k, smooth) {
  const key = `${module}/${id}/${variant}/${k}/${t.join()}/${clip.x},${clip.y},${clip.width},${clip.height}`;
  let entry = companionCache.get(key);
  if (entry) return entry;
  const image = picture(module, id, variant);
  if (!image) return null;
  const bx = Math.floor(clip.x * k), by = Math.floor(clip.y * k);
  const bw = Math.ceil((clip.x + clip.width) * k) - bx, bh = Math.ceil((clip.y + clip.height) * k) - by;
  const canvas = document.createElement('canvas');
  canvas.width = bw;
  canvas.height = bh;
  const mc = canvas.getContext('2d');
  mc.imageSmoothingEnabled = smooth;
  setTransform(mc, k, t, bx, by);
  mc.drawImage(image, 0, 0);
  if (companionCache.size > 64) companionCache.clear();  // a resized window leaves old ones behind
  entry = { canvas, bx, by, bw, bh };
  companionCache.set(key, entry);
  return entry;
}

// Two companions whose overlay and window are the same pixels (the host names the first as the
// twin of both), and which cover alike when drawn twice: sprites behind either may be cut together.
const sameWindow = (a, b) => Boolean(a && b && a.window && b.window &&
  (a.id === b.id || (a.twin === b.twin && a.twin !== undefined && a.all_or_nothing)));

const isWholeShift = (t) => t[0] === 1 && t[1] === 0 && t[2] === 0 && t[3] === 1 &&
  Number.isInteger(t[4]) && Number.isInteger(t[5]);

function setTransform(ctx, k, t, dx = 0, dy = 0) {
  ctx.setTransform(k * t[0], k * t[1], k * t[2], k * t[3], k * t[4] - dx, k * t[5] - dy);
}

// Draws one instance's list (or only its text boxes); false when a picture is still loading.
// (ox, oy): the canvas's origin in device pixels of the window.
function drawList(ctx, view, module, list, textOnly = false, from = 0) {
  const k = view.k, ox = view.ox, oy = view.oy;
  const clip = rectOf(list.clip);
  if (empty(clip)) return true;
  const catalog = state.catalogs.get(module);
  const wholeScale = Number.isInteger(k);
  let complete = true;
  ctx.save();
  ctx.setTransform(k, 0, 0, k, -ox, -oy);
  ctx.beginPath();
  ctx.rect(clip.x, clip.y, clip.width, clip.height);
  ctx.clip();
  for (let n = from; n < list.commands.length; ++n) {
    const c = list.commands[n];
    if (c.kind === 'text') {
      const visible = intersect(rectOf(c.box), clip);
      if (empty(visible)) continue;
      ctx.save();
      ctx.setTransform(k, 0, 0, k, -ox, -oy);
      ctx.beginPath();
      ctx.rect(visible.x, visible.y, visible.width, visible.height);
      ctx.fillStyle = c.back;
      ctx.fill();
      ctx.clip();
      if (c.text && c.size > 0) {
        ctx.font = `${c.weight >= 600 ? 'bold ' : ''}${c.size}px "${c.font || 'monospace'}", "Liberation Mono", monospace`;
        ctx.fillStyle = c.fore;
        ctx.textBaseline = 'alphabetic';
        // Each glyph at its place by the font's own advance, as the host lays the text out.
        let x = c.origin[0];
        for (const ch of c.text) {
          ctx.fillText(ch, x, c.origin[1]);
          x += FONT_ADVANCE * c.size;
        }
      }
      ctx.restore();
      continue;
    }
    if (textOnly) continue;
    const image = picture(module, c.bitmap, c.color_key ? 'keyed' : 'opaque');
    if (!image) { complete = false; continue; }
    if (c.companion === undefined) {
      ctx.imageSmoothingEnabled = c.smooth || c.gliding || !wholeScale;
      ctx.imageSmoothingQuality = 'low';
      setTransform(ctx, k, c.transform, ox, oy);
      ctx.drawImage(image, 0, 0);
      continue;
    }
    if (!(catalog instanceof Map)) { complete = false; continue; }
    const info = catalog.get(c.companion) || {};
    const companionSmooth = !(isWholeShift(c.companion_transform) && wholeScale);
    if (info.window) {
      // The sprite or strip shows only through the companion's (1,1,1) window. Consecutive
      // pictures behind the same window at the same place (the attitude indicator's card, ring
      // and bar, each naming its own copy of one bezel) are cut by it together and covered by its
      // overlay once: each changes only pixels of the window, where the overlay is see-through
      // (the host's renderer does the same).
      const cut = windowPath(module, c.companion);
      if (!cut) { complete = false; continue; }
      const run = [c];
      for (let m = n + 1; m < list.commands.length; ++m) {
        const next = list.commands[m];
        if (next.kind !== 'bitmap' || !sameWindow(info, catalog.get(next.companion)) ||
          next.companion_transform.join() !== c.companion_transform.join()) break;
        run.push(next);
      }
      n += run.length - 1;
      ctx.save();
      setTransform(ctx, k, c.companion_transform, ox, oy);
      ctx.clip(cut);
      ctx.imageSmoothingQuality = 'low';
      for (const r of run) {
        const img = picture(module, r.bitmap, r.color_key ? 'keyed' : 'opaque');
        if (!img) { complete = false; continue; }
        ctx.imageSmoothingEnabled = r.smooth || r.gliding || !wholeScale;
        setTransform(ctx, k, r.transform, ox, oy);
        ctx.drawImage(img, 0, 0);
      }
      ctx.restore();
    }
    const over = companionPicture(module, c.companion, info.overlay ? 'overlay' : 'keyed', c.companion_transform,
      clip, k, companionSmooth);
    if (!over) { complete = false; continue; }
    ctx.save();
    ctx.setTransform(1, 0, 0, 1, 0, 0);
    ctx.drawImage(over.canvas, 0, 0, over.bw, over.bh, over.bx - ox, over.by - oy, over.bw, over.bh);
    ctx.restore();
  }
  ctx.restore();
  return complete;
}

const isLamp = (inst) => /warning/i.test(inst.gauge);

// The root picture of a list (its first command, drawn plainly), or null.
function rootOf(list) {
  const c = list && list.commands[0];
  return c && c.kind === 'bitmap' && c.element === 0 && c.companion === undefined ? c : null;
}

// A view's base: the background and the gauges' root pictures, drawn at the canvas's resolution
// once, so that a redraw copies it and draws only the moving parts over it (as the host's
// renderer does). A root stays out when it lies over an earlier gauge's moving parts.
function composeBase(view) {
  if (!view.base) view.base = document.createElement('canvas');
  const base = view.base;
  if (base.width !== view.canvas.width || base.height !== view.canvas.height) {
    base.width = view.canvas.width;
    base.height = view.canvas.height;
  }
  const bc = base.getContext('2d');
  bc.setTransform(1, 0, 0, 1, 0, 0);
  bc.fillStyle = BACKGROUND;
  bc.fillRect(0, 0, base.width, base.height);
  view.inBase = new Set();
  const live = [];  // clips of earlier gauges that draw more than a root in the base
  let complete = true;
  for (const inst of viewInstances(view)) {
    const list = state.lists.get(inst.id);
    if (!list) continue;
    const clip = rectOf(list.clip);
    const root = rootOf(list);
    if (root && !live.some((r) => !empty(intersect(r, clip)))) {
      if (!drawList(bc, view, inst.module, { clip: list.clip, commands: [root] })) complete = false;
      view.inBase.add(inst.id);
      if (list.commands.length > 1) live.push(clip);
    } else {
      live.push(clip);
    }
  }
  view.baseRoots = baseSignature(view);
  return complete;
}

// What the base was drawn from: each gauge's root picture and place, and whether it draws more.
function baseSignature(view) {
  return viewInstances(view).map((i) => {
    const list = state.lists.get(i.id), root = rootOf(list);
    return root ? `${root.bitmap}:${root.color_key}:${root.transform.join()}:${list.commands.length > 1}` : '';
  }).join('|');
}

// Adds a dirty area, merged with those it overlaps (so no pixel is drawn twice in a frame).
function addDirty(view, r) {
  if (empty(r)) return;
  for (let merged = true; merged;) {
    merged = false;
    for (let n = 0; n < view.dirty.length; ++n) {
      if (!empty(intersect(view.dirty[n], r))) {
        r = union(r, view.dirty[n]);
        view.dirty.splice(n, 1);
        merged = true;
        break;
      }
    }
  }
  view.dirty.push(r);
}

function drawView(view) {
  if (!view.full && view.dirty.length === 0) return;
  const ctx = view.ctx, k = view.k;
  if (!view.full && view.baseRoots !== baseSignature(view)) view.full = true;
  let complete = true;
  if (view.full && !composeBase(view)) complete = false;
  const whole = { x: view.x0, y: view.y0, width: view.width, height: view.height };
  const regions = view.full ? [whole] : view.dirty.map((r) => intersect(r, whole)).filter((r) => !empty(r));
  view.full = false;
  view.dirty = [];
  const dim = DIMMERS[state.dimmer];
  for (const region of regions) {
    // Whole device pixels, so that neighbours are not smeared by a half-covered edge.
    const x0 = Math.floor(region.x * k), y0 = Math.floor(region.y * k);
    const x1 = Math.ceil((region.x + region.width) * k), y1 = Math.ceil((region.y + region.height) * k);
    const r = { x: x0 / k, y: y0 / k, width: (x1 - x0) / k, height: (y1 - y0) / k };
    const bx = Math.max(0, x0 - view.ox), by = Math.max(0, y0 - view.oy);
    const bw = Math.min(view.canvas.width, x1 - view.ox) - bx, bh = Math.min(view.canvas.height, y1 - view.oy) - by;
    if (bw <= 0 || bh <= 0) continue;
    ctx.save();
    ctx.setTransform(1, 0, 0, 1, 0, 0);
    ctx.beginPath();
    ctx.rect(bx, by, bw, bh);
    ctx.clip();
    ctx.globalCompositeOperation = 'copy';
    ctx.drawImage(view.base, bx, by, bw, bh, bx, by, bw, bh);
    ctx.globalCompositeOperation = 'source-over';
    const drawn = [];
    for (const inst of viewInstances(view)) {
      const list = state.lists.get(inst.id);
      if (!list || empty(intersect(rectOf(list.clip), r))) continue;
      if (!drawList(ctx, view, inst.module, list, false, view.inBase.has(inst.id) ? 1 : 0)) complete = false;
      drawn.push([inst, list]);
    }
    if (dim) {
      // A dimmed cockpit: the panel darkens, the lit text boxes do not, the lamps less.
      ctx.globalCompositeOperation = 'multiply';
      ctx.fillStyle = dim.panel;
      ctx.fillRect(bx, by, bw, bh);
      ctx.globalCompositeOperation = 'source-over';
      for (const [inst, list] of drawn) {
        if (isLamp(inst)) {
          drawList(ctx, view, inst.module, list);
          if (dim.lamps) {
            const c = rectOf(list.clip);
            ctx.save();
            ctx.setTransform(k, 0, 0, k, -view.ox, -view.oy);
            ctx.globalCompositeOperation = 'multiply';
            ctx.fillStyle = dim.lamps;
            ctx.fillRect(c.x, c.y, c.width, c.height);
            ctx.restore();
          }
        } else {
          drawList(ctx, view, inst.module, list, true);
        }
      }
    }
    ctx.restore();
  }
  if (!complete) view.pending = true;
}

let scheduled = false;
function schedule() {
  if (scheduled) return;
  scheduled = true;
  requestAnimationFrame((now) => {
    scheduled = false;
    const t0 = performance.now();
    glideStep(now);
    let drew = false;
    for (const view of state.views.values()) {
      if (view.full || view.dirty.length) drew = true;
      view.pending = false;
      drawView(view);
    }
    if (drew) {
      const ms = performance.now() - t0;
      stats.frames += 1;
      stats.lastDraw = performance.now();
      stats.scriptMs.push(ms);
      if (stats.scriptMs.length > 600) stats.scriptMs.shift();
    }
    if (gliding.size) schedule();
  });
}

function redrawAll() {
  for (const view of state.views.values()) view.full = true;
  schedule();
}

// The views that show an instance.
function viewsOf(id, windowId) {
  return [...state.views.values()].filter((v) => v.id === windowId && (!v.only || v.only === id));
}

function applyLists(lists) {
  for (const list of lists) {
    const old = state.lists.get(list.id);
    state.lists.set(list.id, list);
    for (const view of viewsOf(list.id, list.window)) {
      const changed = union(old ? rectOf(old.clip) : { x: 0, y: 0, width: 0, height: 0 }, rectOf(list.clip));
      addDirty(view, changed);
    }
  }
  schedule();
}

// --- Deltas and gliding needles ------------------------------------------------------------------
//
// Later events carry single commands' changes ([instance index, command index, ...]; the host's
// update_encoder.h gives the forms). Transforms glide from what is shown to the newest over one
// host update, at the display's rate; pictures and texts change at once. ?smooth=0 shows each
// update as it comes, for pixel comparisons with the host's render.
const smoothMotion = params.get('smooth') !== '0';
const UPDATE_MS = 1000 / 18;
const gliding = new Map();  // command -> {list, inst, from, to, t0, ms}

// Updates come about every 1/18 s, but not like clockwork (the host's timer, the network, the
// browser's own tasks). A glide lasts the recent mean spacing of updates and a quarter more, so
// that the next update comes while the needles still move: every display frame shows a change, and
// a late update does not leave a needle standing for a frame or two.
const arrivals = { last: 0, mean: UPDATE_MS };
function glideMs(now) {
  const gap = now - arrivals.last;
  if (arrivals.last && gap < 4 * UPDATE_MS) arrivals.mean += (gap - arrivals.mean) / 8;
  arrivals.last = now;
  return 1.25 * clamp(arrivals.mean, UPDATE_MS / 2, 2 * UPDATE_MS);
}

const isSimilarity = (t) => Math.abs(t[2] + t[1]) <= 1e-9 * (1 + Math.abs(t[1])) &&
  Math.abs(t[3] - t[0]) <= 1e-9 * (1 + Math.abs(t[0]));

// The transform a fraction p of the way from `a` to `b`. Where both only turn and scale alike, the
// motion is a turn about the point it keeps still (a needle's pivot), the short way round; else a
// straight blend (slides, strips).
function between(a, b, p) {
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

// Where a command may draw, in panel pixels (its picture's box, or its companion's, on the gauge).
function commandBox(inst, list, c) {
  const clip = rectOf(list.clip);
  if (c.kind === 'text') return intersect(rectOf(c.box), clip);
  const catalog = state.catalogs.get(inst.module);
  const id = c.companion === undefined ? c.bitmap : c.companion;
  const t = c.companion === undefined ? c.transform : c.companion_transform;
  const info = catalog instanceof Map && catalog.get(id);
  if (!info) return clip;
  // Behind a window only the window's pixels change (the overlay around it stays as it is).
  const [bu, bv, bw, bh] = c.companion !== undefined && info.window && info.window_box ? info.window_box
    : [0, 0, info.width, info.height];
  let x0 = Infinity, y0 = Infinity, x1 = -Infinity, y1 = -Infinity;
  for (const [u, v] of [[bu, bv], [bu + bw, bv], [bu, bv + bh], [bu + bw, bv + bh]]) {
    const x = t[0] * u + t[2] * v + t[4], y = t[1] * u + t[3] * v + t[5];
    x0 = Math.min(x0, x); y0 = Math.min(y0, y); x1 = Math.max(x1, x); y1 = Math.max(y1, y);
  }
  // A pixel more all round: smoothing reaches half a pixel past the exact edge.
  return intersect({ x: x0 - 1, y: y0 - 1, width: x1 - x0 + 2, height: y1 - y0 + 2 }, clip);
}

function dirtyCommand(inst, list, c) {
  const box = commandBox(inst, list, c);
  for (const view of viewsOf(inst.id, list.window)) addDirty(view, box);
}

function showTransform(inst, list, c, t, still) {
  dirtyCommand(inst, list, c);
  c.transform = t;
  c.gliding = !still;
  dirtyCommand(inst, list, c);
}

function applyDeltas(deltas) {
  const now = performance.now();
  const ms = glideMs(now);
  for (const d of deltas) {
    const inst = state.meta && state.meta.instances[d[0]];
    const list = inst && state.lists.get(inst.id);
    const c = list && list.commands[d[1]];
    if (!c) continue;
    const v = d[2];
    if (typeof v === 'string' || Array.isArray(v)) {
      dirtyCommand(inst, list, c);
      if (typeof v === 'string') c.text = v; else c.bitmap = v[0];
      dirtyCommand(inst, list, c);
      continue;
    }
    const t = c.target || c.transform;
    let next;
    if (d.length === 4) {
      next = [t[0], t[1], t[2], t[3], d[2], d[3]];
    } else if (d.length === 5) {
      const s = Math.hypot(t[0], t[1]), a = d[4] * Math.PI / 180;
      const xx = s * Math.cos(a), yx = s * Math.sin(a);
      next = [xx, yx, -yx, xx, d[2], d[3]];
    } else {
      next = d.slice(2, 8);
    }
    if (!smoothMotion || d[1] === 0) {  // a root moves at once: it lives in the base
      gliding.delete(c);
      c.target = null;
      showTransform(inst, list, c, next, true);
      continue;
    }
    c.target = next;
    gliding.set(c, { list, inst, from: c.transform, to: next, t0: now, ms });
  }
  schedule();
}

// One display frame of every gliding command.
function glideStep(now) {
  for (const [c, g] of gliding) {
    if (state.lists.get(g.inst.id) !== g.list) {  // the whole list was replaced meanwhile
      gliding.delete(c);
      continue;
    }
    const p = Math.min(1, Math.max(0, (now - g.t0) / g.ms));
    if (p >= 1) {
      gliding.delete(c);
      c.target = null;
      showTransform(g.inst, g.list, c, g.to, true);
    } else {
      showTransform(g.inst, g.list, c, between(g.from, g.to, p), false);
    }
  }
}

// --- Aiming: gauges and their mouse areas under a point ----------------------------------------

// The instance under a point of a window (panel pixels) and the point in its gauge pixels.
function gaugeAt(view, px, py) {
  const list = viewInstances(view).filter((i) => i.installed);
  for (let n = list.length - 1; n >= 0; --n) {
    const i = list[n];
    const { x, y, width: w, height: h } = i.placement;
    if (px >= x && px < x + w && py >= y && py < y + h)
      return { id: i.id, x: Math.floor((px - x) * i.size[0] / w), y: Math.floor((py - y) * i.size[1] / h) };
  }
  return null;
}

function areasOf(inst) {
  const byGauge = state.areas.get(inst.module);
  if (!(byGauge instanceof Map)) return [];
  return (byGauge.get(inst.gauge) || []).map((a) => ({ ...a, box: a.box || [0, 0, inst.size[0], inst.size[1]] }));
}
const inBox = (b, x, y) => x >= b[0] && x < b[0] + b[2] && y >= b[1] && y < b[1] + b[3];
const centreOf = (b) => [Math.floor(b[0] + b[2] / 2), Math.floor(b[1] + b[3] / 2)];
// An area's box in panel pixels of the window.
function panelBox(inst, b) {
  const { x, y, width: w, height: h } = inst.placement;
  const sx = w / inst.size[0], sy = h / inst.size[1];
  return [x + b[0] * sx, y + b[1] * sy, b[2] * sx, b[3] * sy];
}
function boxDistance(b, px, py) {
  const dx = Math.max(b[0] - px, 0, px - (b[0] + b[2]));
  const dy = Math.max(b[1] - py, 0, py - (b[1] + b[3]));
  return Math.hypot(dx, dy);
}

// What a press at a point of a view goes to: {id, x, y} in gauge pixels and the mouse area there.
// A touch that misses every area but lands within reach of exactly one nearest area goes to that
// area's middle: a fingertip covers more than the flight computer's icon.
function targetAt(view, px, py, reach = 0) {
  const hit = gaugeAt(view, px, py);
  if (hit) {
    const inst = state.instances.get(hit.id);
    const found = areasOf(inst).find((a) => inBox(a.box, hit.x, hit.y));
    if (found) return { ...hit, area: found, inst };
  }
  if (reach > 0) {
    let best = null, second = Infinity;
    for (const inst of viewInstances(view)) {
      if (!inst.installed) continue;
      for (const a of areasOf(inst)) {
        const d = boxDistance(panelBox(inst, a.box), px, py) * view.scale;
        if (!best || d < best.d) {
          if (best) second = best.d;
          best = { d, inst, area: a };
        } else if (d < second) {
          second = d;
        }
      }
    }
    if (best && best.d <= reach && best.d < second) {
      const [x, y] = centreOf(best.area.box);
      return { id: best.inst.id, x, y, area: best.area, inst: best.inst, aimed: true };
    }
  }
  return hit ? { ...hit, area: null, inst: state.instances.get(hit.id) } : null;
}

const isStep = (a) => a && (a.cursor === CURSOR_UP || a.cursor === CURSOR_DOWN);
// The other half of a knob: the nearest area of the other direction that touches this one.
function partnerOf(inst, a) {
  if (!isStep(a)) return null;
  const want = a.cursor === CURSOR_UP ? CURSOR_DOWN : CURSOR_UP;
  let best = null, bestGap = Infinity;
  for (const b of areasOf(inst)) {
    if (b.cursor !== want) continue;
    const gx = Math.max(b.box[0] - (a.box[0] + a.box[2]), a.box[0] - (b.box[0] + b.box[2]), 0);
    const gy = Math.max(b.box[1] - (a.box[1] + a.box[3]), a.box[1] - (b.box[1] + b.box[3]), 0);
    const gap = Math.hypot(gx, gy);
    if (gap < bestGap) { best = b; bestGap = gap; }
  }
  return bestGap <= 8 ? best : null;
}

function clickArea(instId, a) {
  const [x, y] = centreOf(a.box);
  return sendInOrder({ cmd: 'click', instance: instId, x, y });
}

// --- Mouse, touch, wheel, pinch and tooltips ----------------------------------------------------

const tooltip = document.getElementById('tooltip');

function attachInput(view) {
  const canvas = view.canvas;
  const panelPoint = (e) => {
    const r = canvas.getBoundingClientRect();
    return [view.x0 + (e.clientX - r.left) / view.scale, view.y0 + (e.clientY - r.top) / view.scale];
  };
  const pointers = new Map();  // pointer id -> [clientX, clientY], for pinching
  let gesture = null;

  const endGesture = () => {
    if (!gesture) return;
    const g = gesture;
    gesture = null;
    clearTimeout(g.timer);
    if (g.kind === 'press') sendInOrder({ cmd: 'release' });
    if (g.kind === 'knob' && !g.dragging && !g.pressed && !g.cancelled) {
      // A tap on a knob: one click.
      sendInOrder({ cmd: 'press', instance: g.target.id, x: g.target.x, y: g.target.y });
      sendInOrder({ cmd: 'release' });
    }
    if (g.kind === 'knob' && g.pressed) sendInOrder({ cmd: 'release' });
  };

  canvas.addEventListener('pointerdown', (e) => {
    if (e.pointerType === 'mouse' && e.button !== 0) return;
    pointers.set(e.pointerId, [e.clientX, e.clientY]);
    canvas.setPointerCapture(e.pointerId);
    e.preventDefault();
    hover.clickedAt = [e.clientX, e.clientY];
    hideTooltip();
    if (pointers.size === 2) {
      // A second finger: the first one's press is let go, and the two pinch and pan.
      if (gesture && gesture.kind === 'knob') gesture.cancelled = true;
      endGesture();
      const [a, b] = [...pointers.values()];
      gesture = { kind: 'pinch', distance: Math.hypot(a[0] - b[0], a[1] - b[1]), zoom: state.zoom,
        mid: [(a[0] + b[0]) / 2, (a[1] + b[1]) / 2] };
      return;
    }
    if (pointers.size > 2 || gesture) return;
    const [px, py] = panelPoint(e);
    const touch = e.pointerType !== 'mouse';
    const target = targetAt(view, px, py, touch ? TOUCH_REACH : 0);
    if (!target || (!target.area && scrollable())) {
      // Nothing to press: drag the panel about when it is larger than the window.
      gesture = { kind: 'pan', last: [e.clientX, e.clientY] };
      return;
    }
    if (touch) startTouchTooltip(view, target, e);
    const partner = target.area && partnerOf(target.inst, target.area);
    if (partner) {
      // A knob: a tap clicks it, a drag turns it, a long hold holds it (and repeats where it does).
      const up = target.area.cursor === CURSOR_UP ? target.area : partner;
      const down = up === partner ? target.area : partner;
      const cu = centreOf(up.box), cd = centreOf(down.box);
      const len = Math.hypot(cu[0] - cd[0], cu[1] - cd[1]) || 1;
      gesture = { kind: 'knob', target, up, down, axis: [(cu[0] - cd[0]) / len, (cu[1] - cd[1]) / len],
        start: [e.clientX, e.clientY], clicks: 0, dragging: false, pressed: false };
      gesture.timer = setTimeout(() => {
        if (gesture && gesture.kind === 'knob' && !gesture.dragging) {
          gesture.pressed = true;
          sendInOrder({ cmd: 'press', instance: target.id, x: target.x, y: target.y });
        }
      }, 300);
      return;
    }
    gesture = { kind: 'press' };
    sendInOrder({ cmd: 'press', instance: target.id, x: target.x, y: target.y });
  });

  canvas.addEventListener('pointermove', (e) => {
    if (pointers.has(e.pointerId)) pointers.set(e.pointerId, [e.clientX, e.clientY]);
    if (gesture && gesture.kind === 'pinch' && pointers.size === 2) {
      const [a, b] = [...pointers.values()];
      const mid = [(a[0] + b[0]) / 2, (a[1] + b[1]) / 2];
      zoomAbout(view, gesture.zoom * Math.hypot(a[0] - b[0], a[1] - b[1]) / (gesture.distance || 1), gesture.mid);
      area.scrollLeft -= mid[0] - gesture.mid[0];
      area.scrollTop -= mid[1] - gesture.mid[1];
      gesture.mid = mid;
      return;
    }
    if (gesture && gesture.kind === 'pan') {
      area.scrollLeft -= e.clientX - gesture.last[0];
      area.scrollTop -= e.clientY - gesture.last[1];
      gesture.last = [e.clientX, e.clientY];
      return;
    }
    if (gesture && gesture.kind === 'knob' && !gesture.pressed) {
      const g = gesture;
      const dx = e.clientX - g.start[0], dy = e.clientY - g.start[1];
      if (!g.dragging && Math.hypot(dx, dy) < 4) return;
      if (!g.dragging) { g.dragging = true; clearTimeout(g.timer); hideTooltip(); }
      // Along the line from the knob's down half to its up half, in CSS pixels.
      const along = dx * g.axis[0] + dy * g.axis[1];
      const clicks = Math.trunc(along / KNOB_DRAG_STEP);
      for (; g.clicks < clicks; ++g.clicks) clickArea(g.target.id, g.up);
      for (; g.clicks > clicks; --g.clicks) clickArea(g.target.id, g.down);
      return;
    }
    if (e.pointerType !== 'mouse') return;
    if (hover.clickedAt && Math.hypot(e.clientX - hover.clickedAt[0], e.clientY - hover.clickedAt[1]) < 4) return;
    hover.clickedAt = null;
    hover.view = view;
    hover.point = panelPoint(e);
    hover.client = [e.clientX, e.clientY];
    hover.movedAt = performance.now();
    hideTooltip();
    askHover();
  });

  const up = (e) => {
    if (!pointers.delete(e.pointerId)) return;
    if (gesture && gesture.kind === 'pinch') {
      if (pointers.size === 0) gesture = null;
      return;
    }
    endGesture();
    endTouchTooltip();
  };
  canvas.addEventListener('pointerup', up);
  canvas.addEventListener('pointercancel', up);
  canvas.addEventListener('lostpointercapture', up);
  canvas.addEventListener('pointerleave', (e) => {
    if (e.pointerType !== 'mouse') return;
    hover.view = null;
    hideTooltip();
    canvas.style.cursor = '';
  });

  // The wheel over a knob clicks it, one click a notch: up clicks its up half, down its down half.
  let wheelSum = 0;
  canvas.addEventListener('wheel', (e) => {
    if (e.ctrlKey) {
      // A trackpad's pinch comes as a wheel with Ctrl.
      e.preventDefault();
      zoomAbout(view, state.zoom * Math.exp(-e.deltaY / 200), [e.clientX, e.clientY]);
      return;
    }
    const target = targetAt(view, ...panelPoint(e));
    if (!target || !isStep(target.area)) return;
    e.preventDefault();
    hideTooltip();
    const notch = e.deltaMode === 1 ? 3 : e.deltaMode === 2 ? 1 : 100;
    wheelSum += e.deltaY / notch;
    const partner = partnerOf(target.inst, target.area);
    while (Math.abs(wheelSum) >= 1 - 1e-9) {
      const wantUp = wheelSum < 0;
      const a = (target.area.cursor === CURSOR_UP) === wantUp ? target.area : (partner || target.area);
      clickArea(target.id, a);
      wheelSum -= Math.sign(wheelSum);
    }
  }, { passive: false });
}

function scrollable() {
  return area.scrollWidth > area.clientWidth + 1 || area.scrollHeight > area.clientHeight + 1;
}

// Zooms the main view so that the panel point under `client` stays there.
function zoomAbout(view, zoom, client) {
  const main = [...state.views.values()].find(isMainView);
  if (!main || fixedScale > 0) return;
  const r0 = main.canvas.getBoundingClientRect();
  const px = (client[0] - r0.left) / main.scale, py = (client[1] - r0.top) / main.scale;
  state.zoom = clamp(zoom, 1, 12);
  layout();
  const r1 = main.canvas.getBoundingClientRect();
  area.scrollLeft += r1.left + px * main.scale - client[0];
  area.scrollTop += r1.top + py * main.scale - client[1];
}

// One hover request at a time; the latest point wins.
const hover = { view: null, point: null, client: null, movedAt: 0, busy: false, again: false, shown: false,
  clickedAt: null, hideTimer: 0 };
async function askHover(forTooltip = false) {
  if (hover.busy) { hover.again = true; return; }
  const view = hover.view;
  if (!view) return;
  const hit = gaugeAt(view, ...hover.point);
  if (!hit) {
    view.canvas.style.cursor = '';
    return;
  }
  hover.busy = true;
  try {
    const a = await api({ cmd: 'hover', instance: hit.id, x: hit.x, y: hit.y });
    if (hover.view === view && a.ok) {
      view.canvas.style.cursor = CURSORS[a.cursor] || '';
      if (forTooltip && a.tooltip && !hover.clickedAt) showTooltip(a.tooltip);
      else if (forTooltip) hideTooltip();
    }
  } catch (_) { /* the status line tells about the connection */ }
  hover.busy = false;
  if (hover.again) { hover.again = false; askHover(); }
}

function showTooltip(text, client = hover.client) {
  tooltip.textContent = text;
  tooltip.style.left = `${Math.min(client[0] + 12, innerWidth - tooltip.offsetWidth - 4)}px`;
  tooltip.style.top = `${client[1] + 18}px`;
  tooltip.hidden = false;
  tooltip.style.left = `${Math.max(4, Math.min(client[0] + 12, innerWidth - tooltip.offsetWidth - 4))}px`;
  hover.shown = true;
}
function hideTooltip() {
  clearTimeout(hover.hideTimer);
  tooltip.hidden = true;
  hover.shown = false;
}
// After a short rest the tooltip shows; while it shows it follows the live value. A click puts it
// away until the mouse moves on.
setInterval(() => {
  if (!hover.view || hover.busy || hover.clickedAt) return;
  if (performance.now() - hover.movedAt >= 500) askHover(true);
}, 250);

// On touch a finger held still shows the tooltip above it, for 2 s after it lifts.
const touchTip = { timer: 0 };
function startTouchTooltip(view, target, e) {
  clearTimeout(touchTip.timer);
  const client = [e.clientX, e.clientY - 40];
  touchTip.timer = setTimeout(async () => {
    try {
      const a = await api({ cmd: 'hover', instance: target.id, x: target.x, y: target.y });
      if (a.ok && a.tooltip) {
        showTooltip(a.tooltip, client);
        hover.hideTimer = setTimeout(hideTooltip, 2000);
      }
    } catch (_) { /* no tooltip then */ }
  }, 500);
}
function endTouchTooltip() {
  clearTimeout(touchTip.timer);
  if (hover.shown) {
    clearTimeout(hover.hideTimer);
    hover.hideTimer = setTimeout(hideTooltip, 2000);
  }
}

// --- Flight controls: the keys and the on-screen controls ----------------------------------------
//
// Every control command goes through one queue, in order, one request at a time. A step (delta)
// is applied by the host to the value it has, so quick presses add up whatever the latency; a
// value from a lever replaces a value of the same control still waiting.

const controlQueue = [];
let controlBusy = false;
const touched = new Map();  // control -> time of the pilot's last move here (status values wait)

function sendControl(name, { value, delta }) {
  touched.set(name, performance.now());
  const last = [...controlQueue].reverse().find((c) => c.name === name);
  if (last && value !== undefined && last.value !== undefined) last.value = value;
  else if (last && delta !== undefined && last.delta !== undefined && Math.sign(last.delta) === Math.sign(delta)) last.delta += delta;
  else controlQueue.push(value !== undefined ? { name, value } : { name, delta });
  pumpControls();
}
async function pumpControls() {
  if (controlBusy) return;
  controlBusy = true;
  while (controlQueue.length) {
    const c = controlQueue.shift();
    try {
      const a = await api({ cmd: 'control', ...c });
      if (a.ok && a.value !== undefined) controlShown(c.name, a.value);
    } catch (_) { /* the status line tells about the connection */ }
  }
  controlBusy = false;
}

const pilot = { pitch: 0, roll: 0, yaw: 0 };  // as last set from this page
let springKeys = stored('springKeys', '0') === '1';
const held = new Set();

document.addEventListener('keydown', (e) => {
  if (e.target.closest && e.target.closest('input[type=text], input[type=number], textarea, [contenteditable]')) return;
  if (e.ctrlKey || e.altKey || e.metaKey) return;
  const key = e.key.length === 1 ? e.key.toLowerCase() : e.key;
  const axis = { ArrowUp: ['pitch', -0.1], ArrowDown: ['pitch', 0.1], ArrowLeft: ['roll', -0.1],
    ArrowRight: ['roll', 0.1], z: ['yaw', -0.1], x: ['yaw', 0.1] }[key];
  // Keys fly even while a menu of the side panel has focus (its own arrow keys would change it).
  if (axis) {
    held.add(key);
    sendControl(axis[0], { delta: axis[1] });
  } else {
    switch (key) {
      case 'PageUp': sendControl('throttle', { delta: 0.05 }); break;
      case 'PageDown': sendControl('throttle', { delta: -0.05 }); break;
      case 'Home': sendControl('throttle', { value: 1 }); break;
      case 'End': sendControl('throttle', { value: 0 }); break;
      case 'c': for (const n of ['pitch', 'roll', 'yaw']) sendControl(n, { value: 0 }); break;
      case 'b': if (!e.repeat) setBrakes(true); break;
      case 'f': sendControl('flaps', { delta: e.shiftKey ? -1 : 1 }); break;
      case 't': sendControl('trim', { delta: (e.shiftKey ? -1 : 1) / 16 }); break;
      case 'p': togglePause(); break;
      default: return;
    }
  }
  e.preventDefault();
});
document.addEventListener('keyup', (e) => {
  const key = e.key.length === 1 ? e.key.toLowerCase() : e.key;
  if (key === 'b') setBrakes(false);
  if (!held.delete(key) || !springKeys) return;
  // Self-centring: an axis goes back to the middle when its keys are let go.
  const pairs = { pitch: ['ArrowUp', 'ArrowDown'], roll: ['ArrowLeft', 'ArrowRight'], yaw: ['z', 'x'] };
  for (const [name, keys] of Object.entries(pairs))
    if (keys.includes(key) && !keys.some((k) => held.has(k))) sendControl(name, { value: 0 });
});
addEventListener('blur', () => {
  if (springKeys && held.size) for (const n of ['pitch', 'roll', 'yaw']) sendControl(n, { value: 0 });
  held.clear();
  setBrakes(false);
});

const brakesButton = document.getElementById('brakes');
let brakesOn = false;
function setBrakes(on) {
  if (on === brakesOn) return;
  brakesOn = on;
  brakesButton.classList.toggle('held', on);
  sendControl('brakes', { value: on ? 1 : 0 });
}

// A lever: a vertical track whose handle follows the finger; with notches it snaps to them.
function makeLever(el, name, format) {
  const track = el.querySelector('.track');
  const handle = el.querySelector('.handle');
  const output = el.querySelector('.value');
  const min = Number(el.dataset.min), max = Number(el.dataset.max), top = Number(el.dataset.top);
  const notches = Number(el.dataset.notches || 0);
  const notch = notches ? (max - min) / (notches - 1) : 0;
  const lever = { value: min, dragging: false, sent: false };
  lever.show = (v) => {
    lever.value = v;
    const fromTop = (top === max ? max - v : v - min) / (max - min);
    handle.style.top = `calc(11px + ${fromTop} * (100% - 22px))`;
    el.setAttribute('aria-valuenow', String(Math.round(v * 1000) / 1000));
    el.setAttribute('aria-valuetext', format(v));
    output.textContent = format(v);
  };
  const fromPoint = (clientY) => {
    const r = track.getBoundingClientRect();
    const f = clamp((clientY - r.top - 11) / Math.max(1, r.height - 22), 0, 1);
    let v = top === max ? max - f * (max - min) : min + f * (max - min);
    if (notch) v = min + Math.round((v - min) / notch) * notch;
    return Math.round(v * 1000) / 1000;
  };
  const set = (v) => {
    if (v === lever.value && lever.sent) return;
    lever.sent = true;
    lever.show(v);
    sendControl(name, { value: v });
  };
  el.addEventListener('pointerdown', (e) => {
    if (e.pointerType === 'mouse' && e.button !== 0) return;
    e.preventDefault();
    el.focus({ preventScroll: true });
    el.setPointerCapture(e.pointerId);
    lever.dragging = true;
    lever.sent = false;
    set(fromPoint(e.clientY));
  });
  el.addEventListener('pointermove', (e) => { if (lever.dragging) set(fromPoint(e.clientY)); });
  const stop = () => { lever.dragging = false; touched.set(name, performance.now()); };
  el.addEventListener('pointerup', stop);
  el.addEventListener('pointercancel', stop);
  el.addEventListener('keydown', (e) => {
    const step = notch || (max - min) / 20;
    const towardTop = top === max ? step : -step;
    const d = { ArrowUp: towardTop, ArrowDown: -towardTop, PageUp: towardTop, PageDown: -towardTop }[e.key];
    if (d === undefined) return;
    e.preventDefault();
    e.stopPropagation();
    lever.sent = false;
    set(clamp(Math.round((lever.value + d) * 1000) / 1000, min, max));
  });
  return lever;
}

const levers = {
  throttle: makeLever(document.getElementById('throttle'), 'throttle', (v) => `${Math.round(v * 100)} %`),
  flaps: makeLever(document.getElementById('flaps'), 'flaps', (v) => ['up', 't/o', 'ldg'][v] || ''),
  trim: makeLever(document.getElementById('trim'), 'trim',
    (v) => (Math.abs(v) < 0.005 ? '0' : `${v > 0 ? 'up' : 'dn'} ${Math.abs(Math.round(v * 100))}`)),
};

// The stick and the rudder spring back to the middle when let go.
const stickPad = document.getElementById('stick');
const stickKnob = stickPad.querySelector('.knob');
const rudderBar = document.getElementById('rudder');
const rudderHandle = rudderBar.querySelector('.handle');
function showStick() {
  stickKnob.style.left = `${50 + pilot.roll * 40}%`;
  stickKnob.style.top = `${50 + pilot.pitch * 40}%`;
  stickPad.setAttribute('aria-valuetext', `elevator ${pilot.pitch.toFixed(2)}, ailerons ${pilot.roll.toFixed(2)}`);
  rudderHandle.style.left = `${39 + pilot.yaw * 39}%`;
  rudderBar.setAttribute('aria-valuenow', pilot.yaw.toFixed(2));
}
function springControl(el, move, centre) {
  let active = null;
  el.addEventListener('pointerdown', (e) => {
    if (e.pointerType === 'mouse' && e.button !== 0) return;
    e.preventDefault();
    el.focus({ preventScroll: true });
    el.setPointerCapture(e.pointerId);
    active = e.pointerId;
    move(e);
  });
  el.addEventListener('pointermove', (e) => { if (e.pointerId === active) move(e); });
  const release = (e) => {
    if (e.pointerId !== active) return;
    active = null;
    centre();
  };
  el.addEventListener('pointerup', release);
  el.addEventListener('pointercancel', release);
}
const round2 = (v) => Math.round(v * 100) / 100;
springControl(stickPad, (e) => {
  const r = stickPad.getBoundingClientRect();
  // Pulled towards the pilot (down the pad) is nose up, as on a real stick.
  const roll = round2(clamp(((e.clientX - r.left) / r.width - 0.5) * 2.4, -1, 1));
  const pitch = round2(clamp(((e.clientY - r.top) / r.height - 0.5) * 2.4, -1, 1));
  if (roll !== pilot.roll) sendControl('roll', { value: roll });
  if (pitch !== pilot.pitch) sendControl('pitch', { value: pitch });
  pilot.roll = roll;
  pilot.pitch = pitch;
  showStick();
}, () => {
  pilot.roll = pilot.pitch = 0;
  sendControl('roll', { value: 0 });
  sendControl('pitch', { value: 0 });
  showStick();
});
springControl(rudderBar, (e) => {
  const r = rudderBar.getBoundingClientRect();
  const yaw = round2(clamp(((e.clientX - r.left) / r.width - 0.5) * 2.2, -1, 1));
  if (yaw !== pilot.yaw) sendControl('yaw', { value: yaw });
  pilot.yaw = yaw;
  showStick();
}, () => {
  pilot.yaw = 0;
  sendControl('yaw', { value: 0 });
  showStick();
});
brakesButton.addEventListener('pointerdown', (e) => { e.preventDefault(); brakesButton.setPointerCapture(e.pointerId); setBrakes(true); });
for (const type of ['pointerup', 'pointercancel']) brakesButton.addEventListener(type, () => setBrakes(false));

// What the host says a control is at, unless the pilot moved it here a moment ago.
function controlShown(name, value) {
  if (name in pilot) { pilot[name] = value; showStick(); }
  const lever = levers[name];
  if (lever && !lever.dragging) lever.show(name === 'flaps' ? Math.round(value) : value);
}
function flapNotch(token) { return token <= 4000 ? 0 : token <= 12000 ? 1 : 2; }

const flight = document.getElementById('flight');
const controlsToggle = document.getElementById('controls-toggle');
const touchDevice = matchMedia('(any-pointer: coarse)').matches || navigator.maxTouchPoints > 0;
function showFlightControls(on) {
  flight.hidden = !on;
  controlsToggle.setAttribute('aria-pressed', String(on));
  for (const lever of Object.values(levers)) lever.show(lever.value);
  showStick();
  layout();
}
controlsToggle.addEventListener('click', () => {
  const on = flight.hidden;
  store('flightControls', on ? '1' : '0');
  showFlightControls(on);
});

// --- The side panel, the tool bar and the status line --------------------------------------------

const pauseButton = document.getElementById('pause');
const unitsSelect = document.getElementById('units');
const sizeSelect = document.getElementById('size');
const dimmerSelects = [document.getElementById('dimmer'), document.getElementById('popout-dimmer')];
const springBox = document.getElementById('spring-keys');
function togglePause() {
  if (state.status) api({ cmd: 'sim', running: !state.status.running });
}
pauseButton.addEventListener('click', togglePause);
document.getElementById('restart').addEventListener('click', () => {
  pilot.pitch = pilot.roll = pilot.yaw = 0;
  showStick();
  api({ cmd: 'reset', demo: true });
});
unitsSelect.addEventListener('change', () => { sendControl('units', { value: Number(unitsSelect.value) }); unitsSelect.blur(); });
sizeSelect.addEventListener('change', () => { state.sizeMode = sizeSelect.value; state.zoom = 1; layout(); sizeSelect.blur(); });
springBox.checked = springKeys;
springBox.addEventListener('change', () => { springKeys = springBox.checked; store('springKeys', springKeys ? '1' : '0'); });
function setDimmer(value) {
  state.dimmer = DIMMERS[value] !== undefined ? value : 'off';
  store('dimmer', state.dimmer);
  for (const s of dimmerSelects) s.value = state.dimmer;
  document.body.classList.toggle('dusk', state.dimmer === 'dusk');
  document.body.classList.toggle('night', state.dimmer === 'night');
  redrawAll();
}
for (const s of dimmerSelects) s.addEventListener('change', () => { setDimmer(s.value); s.blur(); });

const menuToggle = document.getElementById('menu-toggle');
const small = matchMedia('(max-width: 1099px)');
function showSide(open) {
  // Small screens: a drawer over the panel; large ones: a column that can be put away.
  document.body.classList.toggle('drawer-open', small.matches && open);
  document.body.classList.toggle('side-hidden', !small.matches && !open);
  menuToggle.setAttribute('aria-expanded', String(open));
  layout();
}
menuToggle.addEventListener('click', () => {
  const open = menuToggle.getAttribute('aria-expanded') !== 'true';
  if (!small.matches) store('side', open ? '1' : '0');
  showSide(open);
});
small.addEventListener('change', () => showSide(!small.matches && stored('side', '1') === '1'));
// A tap on the panel beside the open drawer closes it.
area.addEventListener('pointerdown', () => { if (document.body.classList.contains('drawer-open')) showSide(false); }, true);

document.getElementById('zoom-in').addEventListener('click', () => zoomAbout(mainView(), state.zoom * 1.25, areaCentre()));
document.getElementById('zoom-out').addEventListener('click', () => zoomAbout(mainView(), state.zoom / 1.25, areaCentre()));
document.getElementById('zoom-fit').addEventListener('click', () => {
  state.zoom = 1;
  state.sizeMode = sizeSelect.value = 'fit';
  layout();
});
const mainView = () => [...state.views.values()].find(isMainView);
function areaCentre() {
  const r = area.getBoundingClientRect();
  return [r.left + r.width / 2, r.top + r.height / 2];
}
document.getElementById('popout-main').addEventListener('click', () => {
  const win = state.meta && state.meta.windows[0];
  if (win) popOut({ window: win.id }, win);
});

function toggleFullscreen() {
  if (document.fullscreenElement) document.exitFullscreen();
  else if (document.documentElement.requestFullscreen) document.documentElement.requestFullscreen().catch(() => {});
}
for (const id of ['fullscreen', 'popout-fullscreen']) {
  const b = document.getElementById(id);
  if (!document.fullscreenEnabled) b.hidden = true;
  b.addEventListener('click', toggleFullscreen);
}
document.addEventListener('fullscreenchange', layout);

const failureBox = document.getElementById('failures');
const failureInputs = new Map();
for (const [key, name] of FAILURES) {
  const label = document.createElement('label');
  const input = document.createElement('input');
  input.type = 'checkbox';
  input.dataset.key = key;
  input.addEventListener('change', () => api({ cmd: 'failure', key, active: input.checked }));
  label.append(input, ` ${key} ${name}`);
  failureBox.appendChild(label);
  failureInputs.set(key, input);
}

const connection = document.getElementById('connection');
const statusText = document.getElementById('status-text');
function applyStatus(s) {
  state.status = s;
  pauseButton.textContent = s.running ? 'Pause' : 'Resume';
  if (document.activeElement !== unitsSelect) unitsSelect.value = s.units === 2 ? '2' : '0';
  const active = new Set(s.failures);
  for (const [key, input] of failureInputs) input.checked = active.has(key);
  const parts = [`${s.rate.toFixed(0)} updates/s`, s.running ? 'running' : 'paused',
    s.demo ? `demo: ${s.phase}` : 'manual', `sim ${Math.floor(s.sim_time)} s`];
  if (s.failures.length) parts.push(`failures: ${s.failures.join(', ')}`);
  statusText.textContent = parts.join(' · ');
  // The status is up to a quarter of a second old: a control the pilot just moved keeps its place.
  const now = performance.now();
  const fresh = (name) => !(now - (touched.get(name) || -1e9) < 1000) && !controlQueue.some((c) => c.name === name);
  if (fresh('throttle')) controlShown('throttle', s.throttle);
  if (fresh('flaps')) controlShown('flaps', flapNotch(s.flaps));
  if (fresh('trim')) controlShown('trim', s.trim);
  applySource(s.source);
}

// --- The flight source: its part of the status line, and the replay's timeline ----------------------

const sourceLabel = document.getElementById('source');
const replayBar = document.getElementById('replay');
const replayPlay = document.getElementById('replay-play');
const replaySeek = document.getElementById('replay-seek');
const replayTime = document.getElementById('replay-time');
const replaySpeed = document.getElementById('replay-speed');
const clock = (seconds) => `${Math.floor(seconds / 60)}:${String(Math.floor(seconds % 60)).padStart(2, '0')}`;
let replaySeeking = false;

function sourceText(source) {
  if (source.kind === 'flightgear') {
    if (source.live) return `FlightGear: ${source.packets_per_second.toFixed(0)} packets/s`;
    return source.packets ? 'FlightGear: link lost, gauges hold their last values' : 'FlightGear: waiting for packets';
  }
  if (source.kind === 'replay') return 'recorded flight';
  return 'built-in model';
}

function applySource(source) {
  if (!source) return;
  sourceLabel.textContent = sourceText(source) + (source.recording ? ' · recording' : '');
  sourceLabel.className = source.live ? '' : 'lost';
  replayBar.hidden = source.kind !== 'replay';
  if (source.kind !== 'replay') return;
  replayPlay.textContent = source.playing ? 'Pause' : 'Play';
  replaySeek.max = String(source.duration || 1);
  if (!replaySeeking) replaySeek.value = String(source.position);
  replayTime.textContent = `${clock(source.position)} / ${clock(source.duration)}`;
  if (document.activeElement !== replaySpeed) replaySpeed.value = String(source.speed);
}

replayPlay.addEventListener('click', () => {
  const s = state.status && state.status.source;
  if (s) api({ cmd: 'replay', playing: !s.playing });
});
replaySeek.addEventListener('input', () => { replaySeeking = true; });
replaySeek.addEventListener('change', () => {
  replaySeeking = false;
  api({ cmd: 'replay', seek: Number(replaySeek.value) });
});
replaySpeed.addEventListener('change', () => api({ cmd: 'replay', speed: Number(replaySpeed.value) }));

// --- The update stream --------------------------------------------------------------------------

let events = null;
function connect() {
  if (events) events.close();
  events = new EventSource(withToken('/events'));
  events.onopen = () => {
    connection.textContent = 'connected';
    connection.className = 'good';
  };
  events.onerror = () => {
    // EventSource reconnects by itself; the new stream starts with everything.
    connection.textContent = 'reconnecting…';
    connection.className = 'bad';
    // A stream that the server refused (an address without the token or with a wrong one, a server
    // shutting down) is not tried again by the browser.
    if (events.readyState === EventSource.CLOSED) streamRefused();
  };
  events.onmessage = (m) => {
    stats.messages += 1;
    const frame = JSON.parse(m.data);
    if (frame.meta) applyMeta(frame.meta);
    if (frame.lists) applyLists(frame.lists);
    if (frame.d) applyDeltas(frame.d);
    // The first event has the whole status, later ones the fields that changed.
    if (frame.status) applyStatus({ ...state.status, ...frame.status });
  };
}

async function streamRefused() {
  let status = 0;
  try {
    status = (await fetch(withToken('/api'), {
      method: 'POST', headers: { 'Content-Type': 'application/json' }, body: '{"cmd":"status"}',
    })).status;
  } catch (_) { /* the server is gone: try again below */ }
  if (status === 401) {
    connection.textContent = token ? 'wrong access token' : 'access token needed';
    connection.title = 'Open the address that panelhost printed, with its ?token=…';
    return;
  }
  setTimeout(connect, 2000);
}

// --- Start ----------------------------------------------------------------------------------------

if (popout) {
  document.body.classList.add('popout');
  const tools = document.getElementById('popout-tools');
  const menu = document.getElementById('popout-menu');
  const items = document.getElementById('popout-menu-items');
  tools.hidden = false;
  menu.addEventListener('click', () => {
    items.hidden = !items.hidden;
    menu.setAttribute('aria-expanded', String(!items.hidden));
  });
  document.getElementById('popout-full-panel').href = withToken('/');
  document.getElementById('window-open').addEventListener('click', () => {
    const view = [...state.views.values()][0];
    if (view) api({ cmd: 'window', id: view.id, shown: true });
  });
} else {
  showSide(!small.matches && stored('side', '1') === '1');
  const saved = stored('flightControls', null);
  showFlightControls(saved === null ? touchDevice : saved === '1');
}
setDimmer(state.dimmer);
// "Add to Home Screen": the manifest names the address with the token, so it is asked for with it.
document.head.append(Object.assign(document.createElement('link'),
  { rel: 'manifest', href: withToken('/manifest.webmanifest') }));
addEventListener('resize', layout);
new ResizeObserver(() => layout()).observe(area);
connect();

// For scripts that drive the page (tests, measurements).
window.skelvanPanel = {
  stats,
  state,
  // Client coordinates of a point of an instance, in its gauge pixels.
  clientPoint(instanceId, gx, gy) {
    const i = state.instances.get(instanceId);
    const view = i && [...state.views.values()].find((v) => v.id === i.window && (!v.only || v.only === i.id));
    if (!view) return null;
    const r = view.canvas.getBoundingClientRect();
    const { x, y, width: w, height: h } = i.placement;
    return [r.left + (x - view.x0 + (gx + 0.5) * w / i.size[0]) * view.scale,
      r.top + (y - view.y0 + (gy + 0.5) * h / i.size[1]) * view.scale];
  },
  // An instance's box on the page, in CSS pixels.
  clientBox(instanceId) {
    const a = this.clientPoint(instanceId, -0.5, -0.5);
    const i = state.instances.get(instanceId);
    const b = a && this.clientPoint(instanceId, i.size[0] - 0.5, i.size[1] - 0.5);
    return a && { left: a[0], top: a[1], width: b[0] - a[0], height: b[1] - a[1] };
  },
  // Drop the update stream and open a new one, as around a lost connection.
  disconnect() {
    if (events) events.close();
    connection.textContent = 'disconnected';
    connection.className = 'bad';
  },
  reconnect: connect,
  // True when every window is drawn with every picture loaded and the mouse areas are known.
  settled() {
    // Gliding needles keep frames coming; they do not make the picture unsettled.
    if (!state.meta || (scheduled && !gliding.size)) return false;
    for (const v of state.views.values()) if (v.full || v.dirty.length || v.pending) return false;
    for (const e of state.images.values()) if (!e.ready) return false;
    for (const a of state.areas.values()) if (!(a instanceof Map)) return false;
    return true;
  },
};
