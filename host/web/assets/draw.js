// Drawing: each view's canvas from the display lists, the same way the host's Cairo backend
// rasterises them, redrawing only the areas that changed, one frame at a time.

import { BACKGROUND, FONT_ADVANCE, DIMMERS, frameWait } from './config.js';
import { rectOf, empty, intersect, union, NOTHING, addArea, devicePixels, isWholeShift, canvasMatrix,
  transformedBounds } from './geometry.js';
import { viewInstances, viewsOf } from './state.js';

// Two companions whose overlay and window are the same pixels (the host names the first as the
// twin of both), and which cover alike when drawn twice: sprites behind either may be cut together.
const sameWindow = (a, b) => Boolean(a && b && a.window && b.window &&
  (a.id === b.id || (a.twin === b.twin && a.twin !== undefined && a.all_or_nothing)));

const isLamp = (inst) => /warning/i.test(inst.gauge);

// The root picture of a list (its first command, drawn plainly), or null.
function rootOf(list) {
  const c = list && list.commands[0];
  return c && c.kind === 'bitmap' && c.element === 0 && c.companion === undefined ? c : null;
}

// `frame(now)` moves what glides before each frame is drawn; `moving()` says whether more frames
// are wanted for it; `frameRate()` is the most frames a second to draw (null: the display's rate).
export function createDraw({ state, stats, assets, frame, moving, frameRate = () => null }) {
  const { picture, windowPath, companionPicture } = assets;
  // A rectangle of panel pixels with its edges rounded to the nearest device pixels of a canvas at
  // k device pixels per panel pixel whose origin is device pixel (ox, oy).
  const snapToDevice = (r, k, ox, oy) => {
    const x0 = Math.round(r.x * k - ox), x1 = Math.round((r.x + r.width) * k - ox);
    const y0 = Math.round(r.y * k - oy), y1 = Math.round((r.y + r.height) * k - oy);
    return { x: (x0 + ox) / k, y: (y0 + oy) / k, width: (x1 - x0) / k, height: (y1 - y0) / k };
  };
  const setTransform = (ctx, k, t, dx, dy) => ctx.setTransform(...canvasMatrix(k, t, dx, dy));

  // Draws one instance's list (or only its text boxes); false when a picture is still loading.
  // The canvas's origin is device pixel (view.ox, view.oy) of the window.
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
        let visible = intersect(rectOf(c.box), clip);
        if (empty(visible)) continue;
        // Lit again over the dimmed panel, a box's edges go to whole device pixels: neighbouring
        // boxes (the engine monitor's cells) then meet without a dim seam between them.
        if (textOnly) visible = snapToDevice(visible, k, ox, oy);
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
    for (const inst of viewInstances(state, view)) {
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
    return viewInstances(state, view).map((i) => {
      const list = state.lists.get(i.id), root = rootOf(list);
      return root ? `${root.bitmap}:${root.color_key}:${root.transform.join()}:${list.commands.length > 1}` : '';
    }).join('|');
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
    stats.draws[view.key] = (stats.draws[view.key] || 0) + 1;
    const dim = DIMMERS[state.dimmer];
    for (const region of regions) {
      const { rect: r, box: [x0, y0, x1, y1] } = devicePixels(region, k);
      const bx = Math.max(0, x0 - view.ox), by = Math.max(0, y0 - view.oy);
      const bw = Math.min(view.canvas.width, x1 - view.ox) - bx, bh = Math.min(view.canvas.height, y1 - view.oy) - by;
      if (bw <= 0 || bh <= 0) continue;
      stats.regions.push({ view: view.key, box: [bx + view.ox, by + view.oy, bx + bw + view.ox, by + bh + view.oy] });
      if (stats.regions.length > 600) stats.regions.shift();
      ctx.save();
      ctx.setTransform(1, 0, 0, 1, 0, 0);
      ctx.beginPath();
      ctx.rect(bx, by, bw, bh);
      ctx.clip();
      ctx.globalCompositeOperation = 'copy';
      ctx.drawImage(view.base, bx, by, bw, bh, bx, by, bw, bh);
      ctx.globalCompositeOperation = 'source-over';
      const drawn = [];
      for (const inst of viewInstances(state, view)) {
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
  let lastFrame = -Infinity;  // the display frame time of the last frame drawn
  function schedule() {
    if (scheduled) return;
    scheduled = true;
    // Fewer frames a second (the battery choice): the frame waits for its turn off the display's
    // clock, so that the display frames between cost the browser nothing.
    const wait = frameWait(performance.now(), lastFrame, frameRate());
    if (wait > 0) setTimeout(() => requestAnimationFrame(run), wait);
    else requestAnimationFrame(run);
  }
  function run(now) {
    if (frameWait(now, lastFrame, frameRate()) > 0) {
      requestAnimationFrame(run);
      return;
    }
    scheduled = false;
    const t0 = performance.now();
    frame(now);
    let drew = false;
    for (const view of state.views.values()) {
      if (view.full || view.dirty.length) drew = true;
      view.pending = false;
      drawView(view);
    }
    if (drew) {
      lastFrame = now;
      const ms = performance.now() - t0;
      stats.frames += 1;
      stats.lastDraw = performance.now();
      stats.scriptMs.push(ms);
      if (stats.scriptMs.length > 600) stats.scriptMs.shift();
      stats.frameTimes.push(now);
      if (stats.frameTimes.length > 600) stats.frameTimes.shift();
    }
    if (moving()) schedule();
  }

  function redrawAll() {
    for (const view of state.views.values()) view.full = true;
    schedule();
  }

  function applyLists(lists) {
    for (const list of lists) {
      const old = state.lists.get(list.id);
      state.lists.set(list.id, list);
      for (const view of viewsOf(state, list.id, list.window))
        addArea(view.dirty, union(old ? rectOf(old.clip) : NOTHING, rectOf(list.clip)));
    }
    schedule();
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
    const box = c.companion !== undefined && info.window && info.window_box ? info.window_box
      : [0, 0, info.width, info.height];
    const b = transformedBounds(t, box);
    // A pixel more all round: smoothing reaches half a pixel past the exact edge.
    return intersect({ x: b.x - 1, y: b.y - 1, width: b.width + 2, height: b.height + 2 }, clip);
  }

  // Marks where a command draws as dirty in every view that shows it.
  function dirtyCommand(inst, list, c) {
    const box = commandBox(inst, list, c);
    for (const view of viewsOf(state, inst.id, list.window)) addArea(view.dirty, box);
  }

  return { schedule, redrawAll, applyLists, dirtyCommand, scheduled: () => scheduled };
}
