// Views and their scale: the canvases of the panel's windows (the main one in the panel area,
// pop-up windows as movable boxes over it) or, popped out, of one window or one gauge; their
// size for the browser window, the zoom and the device's pixels.
//
// A view is one canvas: a whole window, or (popped out) one gauge. Its panel pixels start at
// (x0, y0) of the window.

import { clamp, viewScale } from './geometry.js';
import { viewInstances, mainView } from './state.js';
import { portraitParts } from './portrait.js';

// `onView(view)` is told of each new view (the mouse and touch are attached there).
// `keptBox(element)` and `onBoxMoved(element)` keep a pop-up box's place (layout.js).
// `onLayout()` is told after each layout (the kept layout is written then).
export function createViews({ state, options, net, assets, draw, onView, keptBox = () => null, onBoxMoved = () => {},
  onLayout = () => {} }) {
  const { fixedScale, popout } = options;
  const area = document.getElementById('panel-area');
  const stage = document.getElementById('stage');
  const header = document.getElementById('bar');
  const windowClosed = document.getElementById('window-closed');
  const portrait = matchMedia('(max-aspect-ratio: 1/1)');
  let flightControls = false;  // the on-screen flight controls are shown below or beside the panel
  let popoutAsked = false;  // a popped-out window that is closed on the panel is opened once by itself

  // CSS pixels per panel pixel. A part of an upright phone's panel fills the width.
  const cssScale = (view) => view.part ? Math.max(area.clientWidth / view.width * state.zoom, 0.05) : viewScale({
    view, main: mainView(state), instances: viewInstances(state, view), sizeMode: state.sizeMode,
    zoom: state.zoom, fixedScale, room: { width: area.clientWidth, height: area.clientHeight },
    screen: { width: innerWidth, height: innerHeight },
  });

  // The main window's parts on an upright phone (portrait.js), or null for the whole window.
  function wantedParts() {
    if (popout || !portrait.matches || state.sizeMode !== 'fit' || fixedScale > 0 || !state.meta) return null;
    const win = state.meta.windows[0];
    if (!win) return null;
    const room = { width: area.clientWidth, height: innerHeight - header.offsetHeight - (flightControls ? 170 : 0) };
    return portraitParts(state.meta.instances.filter((i) => i.window === win.id), win, room);
  }
  const partsKey = (parts) => (parts ? JSON.stringify(parts.map((p) => [p.x0, p.y0, p.width, p.height])) : '');
  let builtParts = '';

  function layout() {
    // The drawer opens below the tool bar, whose ☰ closes it again.
    document.body.style.setProperty('--header-height', `${header.offsetHeight}px`);
    if (!state.meta) return;
    const parts = wantedParts();
    if (partsKey(parts) !== builtParts) buildViews(state.meta, parts);
    // Upright screens with the flight controls: the panel takes its own height at the top and the
    // controls the rest below it (at least 170 px); the parts of a phone's panel scroll.
    const main = mainView(state);
    const stacked = main && !popout && flightControls && portrait.matches && state.sizeMode === 'fit' && !(fixedScale > 0);
    document.body.classList.toggle('stacked', Boolean(stacked));
    document.body.classList.toggle('parts', Boolean(parts));
    const own = parts ? parts.reduce((sum, p) => sum + area.clientWidth * p.height / p.width, 0)
      : main && area.clientWidth * main.height / main.width;
    const height = stacked ? `${Math.round(Math.min(own, parts ? innerHeight - header.offsetHeight - 170 : innerHeight * 0.6))}px` : '';
    if (area.style.height !== height) area.style.height = height;
    area.classList.toggle('fit', !parts && state.sizeMode === 'fit' && state.zoom <= 1 && !(fixedScale > 0));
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
    draw.schedule();
    onLayout();
  }

  function setFlightControls(shown) {
    flightControls = shown;
    layout();
  }

  // `key` is the view's key in state.views.
  function makeView(win, key, { main, only = null, box = !main, part = null } = {}) {
    const canvas = document.createElement('canvas');
    canvas.className = 'window';
    canvas.dataset.window = win.id;
    let x0 = 0, y0 = 0, width = win.width, height = win.height;
    if (part) {
      ({ x0, y0, width, height } = part);
      canvas.dataset.part = part.index;
    }
    if (only) {
      const i = state.instances.get(only);
      ({ x: x0, y: y0, width, height } = i.placement);
      canvas.dataset.instance = only;
    }
    canvas.setAttribute('aria-label', only || win.title);
    const view = { key, id: win.id, only, group: part && part.ids, part: Boolean(part), main, x0, y0, width, height, canvas, ctx: canvas.getContext('2d'),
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
      close.addEventListener('click', () => net.api({ cmd: 'window', id: win.id, shown: false }));
      title.append(name, out, close);
      frame.append(title, canvas);
      // Over the whole page, not inside the panel's area: on an upright phone the box is larger.
      document.body.appendChild(frame);
      dragByTitle(frame, title);
      view.element = frame;
      view.placed = false;
    }
    onView(view);
    return view;
  }

  // A window (`win`) or a gauge (`inst`) in a browser window of its own, about its pixel size.
  function popOut(what, win, inst) {
    const url = net.withToken(what.window !== undefined ? `/?window=${what.window}` : `/?instance=${encodeURIComponent(what.instance)}`);
    const size = win ? [win.width / 2, win.height / 2] : inst ? [inst.placement.width, inst.placement.height] : [880, 560];
    const w = Math.min(screen.availWidth, Math.round(size[0]) + 20);
    const h = Math.min(screen.availHeight, Math.round(size[1]) + 40);
    window.open(url, '_blank', `popup,width=${w},height=${h}`);
  }

  function dragByTitle(box, title) {
    title.addEventListener('pointerdown', (e) => {
      if (e.target.tagName === 'BUTTON') return;
      title.setPointerCapture(e.pointerId);
      const r = box.getBoundingClientRect();
      const start = { x: e.clientX, y: e.clientY, left: r.left, top: r.top };
      const move = (m) => {
        // The title bar stays on the screen, to be taken again.
        box.style.left = `${clamp(start.left + m.clientX - start.x, 40 - box.offsetWidth, innerWidth - 40)}px`;
        box.style.top = `${clamp(start.top + m.clientY - start.y, 0, innerHeight - 30)}px`;
      };
      const up = () => {
        onBoxMoved(box);
        title.removeEventListener('pointermove', move);
        title.removeEventListener('pointerup', up);
        title.removeEventListener('pointercancel', up);
      };
      title.addEventListener('pointermove', move);
      title.addEventListener('pointerup', up);
      title.addEventListener('pointercancel', up);
    });
  }

  function applyMeta(meta) {
    const shape = (m) => JSON.stringify(m.windows.map((w) => [w.id, w.width, w.height]));
    const rebuild = !state.meta || shape(meta) !== shape(state.meta);
    state.meta = meta;
    state.instances = new Map(meta.instances.map((i) => [i.id, i]));
    for (const i of meta.instances) {
      assets.loadCatalog(i.module);
      assets.loadAreas(i.module);
    }
    if (rebuild) buildViews(meta, wantedParts());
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
          // Where the pilot left it last (in this browser, at this address), else in the middle.
          const kept = keptBox(view.element);
          const bar = header.offsetHeight, h = view.element.offsetHeight;
          const middle = innerHeight - bar >= h ? bar + (innerHeight - bar - h) / 2 : Math.max(0, (innerHeight - h) / 2);
          view.element.style.left = `${kept ? kept.left : Math.max(0, (innerWidth - view.element.offsetWidth) / 2)}px`;
          view.element.style.top = `${kept ? kept.top : middle}px`;
        });
      }
    });
    if (popout) {
      const view = [...state.views.values()][0];
      const win = view && meta.windows.find((w) => w.id === view.id);
      const closed = win && !win.shown;
      if (closed && !popoutAsked) {
        popoutAsked = true;
        net.api({ cmd: 'window', id: win.id, shown: true });
      } else {
        windowClosed.hidden = !closed;
      }
    }
    layout();
  }

  function buildViews(meta, parts) {
    for (const view of state.views.values()) view.element.remove();
    state.views.clear();
    builtParts = partsKey(parts);
    if (popout) return buildPopout(meta);
    meta.windows.forEach((w, n) => {
      if (n > 0 || !parts) state.views.set(w.id, makeView(w, w.id, { main: n === 0 }));
      else parts.forEach((part, index) => state.views.set(`${w.id}/${index}`, makeView(w, `${w.id}/${index}`, { main: index === 0, box: false, part: { ...part, index } })));
    });
  }

  function buildPopout(meta) {
    let win = null, only = null;
    if (popout.instance !== undefined) {
      // The address's name in any case: "altimeter_ft" is Altimeter_ft.
      const wanted = popout.instance.toLowerCase();
      const i = state.instances.get(popout.instance) || meta.instances.find((x) => x.id.toLowerCase() === wanted);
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
    state.views.set(only || win.id, makeView(win, only || win.id, { main: true, only, box: false }));
  }

  // The panel is larger than its area (zoomed in, or at true size): it can be dragged about.
  function scrollable() {
    return area.scrollWidth > area.clientWidth + 1 || area.scrollHeight > area.clientHeight + 1;
  }

  // Zooms the main view so that the panel point under `client` stays there.
  function zoomAbout(zoom, client) {
    const main = mainView(state);
    if (!main || fixedScale > 0) return;
    const r0 = main.canvas.getBoundingClientRect();
    const px = (client[0] - r0.left) / main.scale, py = (client[1] - r0.top) / main.scale;
    state.zoom = clamp(zoom, 1, 12);
    layout();
    const r1 = main.canvas.getBoundingClientRect();
    area.scrollLeft += r1.left + px * main.scale - client[0];
    area.scrollTop += r1.top + py * main.scale - client[1];
  }
  // Scrolls the panel area by a drag of (dx, dy) CSS pixels.
  function scrollBy(dx, dy) {
    area.scrollLeft -= dx;
    area.scrollTop -= dy;
  }

  function areaCentre() {
    const r = area.getBoundingClientRect();
    return [r.left + r.width / 2, r.top + r.height / 2];
  }

  return { area, layout, setFlightControls, applyMeta, popOut, scrollable, zoomAbout, scrollBy, areaCentre };
}
