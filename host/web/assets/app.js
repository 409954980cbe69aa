// The live panel: draws the host's display lists on canvases, sends the pilot's mouse, touch and
// keys to the control API, and shows the host's status. The host decides all geometry; the page
// only rasterises its commands, the same way the host's Cairo backend does.
//
// This is the page's entry module and the only place that wires the others together: each module
// is one concern and gets what it needs from here. Where two concerns call each other (the
// drawing and the gliding needles, the pictures and the drawing, the views and the mouse), the one
// made later is reached through an arrow function: it only runs from the stream's events and the
// browser's, which come after every module here is made (the stream opens last).

import { readOptions, DIMMERS, BATTERY_FPS, stored, store } from './config.js';
import { gaugeToClient } from './geometry.js';
import { makeState, makeStats, viewsOf } from './state.js';
import { createNet, createStream } from './net.js';
import { createAssets } from './assets.js';
import { createDraw } from './draw.js';
import { createGlide } from './glide.js';
import { createViews } from './views.js';
import { createHover } from './hover.js';
import { createInput } from './input.js';
import { createControls } from './controls.js';
import { createSide } from './side.js';
import { createStale } from './stale.js';
import { createOffers } from './offers.js';
import { createScreens } from './screens.js';
import { createLayout, layoutKey } from './layout.js';

const options = readOptions(location.search);
const state = makeState(DIMMERS[stored('dimmer', 'off')] ? stored('dimmer', 'off') : 'off');
state.battery = stored('needles', 'smooth') === 'battery';
const stats = makeStats();
const net = createNet(options.token);
const assets = createAssets({ state, net, changed: () => draw.redrawAll() });
// The address's ?fps= for this page, else the kept battery choice.
const frameRate = () => options.fps ?? (state.battery ? BATTERY_FPS : null);
const draw = createDraw({ state, stats, assets, frame: (now) => glide.step(now), moving: () => glide.moving(), frameRate });
// A needle is drawn again once it moves a quarter of a device pixel (of the finest view).
const minShift = () => 0.25 / Math.max(1, ...[...state.views.values()].map((v) => v.k));
const sizeOf = (inst, c) => {
  const catalog = state.catalogs.get(inst.module);
  const info = catalog instanceof Map && catalog.get(c.bitmap);
  return info ? [info.width, info.height] : null;
};
const glide = createGlide({ state, smooth: options.smooth, dirty: draw.dirtyCommand, schedule: draw.schedule,
  minShift, sizeOf });
// Size, zoom, scroll and the boxes' places, kept for this address.
const kept = createLayout({ state, area: document.getElementById('panel-area'),
  load: () => stored(layoutKey(location.search), ''), save: (text) => store(layoutKey(location.search), text) });
kept.applyStart();
const views = createViews({ state, options, net, assets, draw, onView: (view) => input.attach(view),
  keptBox: kept.keptBox, onBoxMoved: kept.boxMoved, onLayout: kept.changed });
const hover = createHover({ state, net });
const input = createInput({ state, net, views, tips: hover, popOut: (inst) => views.popOut({ instance: inst.id }, null, inst) });
const controls = createControls({ state, net, shown: views.setFlightControls });
const side = createSide({ state, net, views, draw, controls, fpsInAddress: options.fps });
const stale = createStale({ state, views });
// A source that takes no on-screen flight control (a recorded flight) leaves no room for them.
const offers = createOffers({ state, flightControls: (any) => { if (!any) views.setFlightControls(false); } });
const screens = createScreens({ state, net, box: document.getElementById('screens') });
const stream = createStream({
  net,
  show(text, good, title) {
    side.showConnection(text, good, title);
    if (!good) stale.lost(text);
  },
  onFrame(frame) {
    stats.messages += 1;
    stale.event();
    if (frame.meta) {
      const first = !state.meta;
      views.applyMeta(frame.meta);
      screens.update();
      if (first) requestAnimationFrame(kept.restoreScroll);
    }
    if (frame.lists) draw.applyLists(frame.lists);
    if (frame.d) glide.applyDeltas(frame.d, performance.now());
    // The first event has the whole status, later ones the fields that changed.
    if (frame.status) side.applyStatus({ ...state.status, ...frame.status });
    if (frame.status || frame.meta) {
      offers.apply();
      stale.update();
    }
  },
});

if (options.popout) {
  side.showPopoutTools();
} else {
  side.showSavedSide();
  controls.showSavedFlightControls();
}
side.setDimmer(state.dimmer);
document.getElementById('size').value = state.sizeMode;
// "Add to Home Screen": the manifest names the address with the token, so it is asked for with it.
document.head.append(Object.assign(document.createElement('link'),
  { rel: 'manifest', href: net.withToken('/manifest.webmanifest') }));
addEventListener('resize', views.layout);
document.addEventListener('fullscreenchange', views.layout);
new ResizeObserver(() => views.layout()).observe(views.area);
stream.connect();

// For scripts that drive the page (tests, measurements).
window.skelvanPanel = {
  stats,
  state,
  // Client coordinates of a point of an instance, in its gauge pixels.
  clientPoint(instanceId, gx, gy) {
    const i = state.instances.get(instanceId);
    const view = i && viewsOf(state, i.id, i.window)[0];
    if (!view) return null;
    return gaugeToClient(i, view, view.canvas.getBoundingClientRect(), gx, gy);
  },
  // An instance's box on the page, in CSS pixels.
  clientBox(instanceId) {
    const a = this.clientPoint(instanceId, -0.5, -0.5);
    const i = state.instances.get(instanceId);
    const b = a && this.clientPoint(instanceId, i.size[0] - 0.5, i.size[1] - 0.5);
    return a && { left: a[0], top: a[1], width: b[0] - a[0], height: b[1] - a[1] };
  },
  // The pixels of a view (by its key in state.views) as the page shows them: an ImageData of the
  // box [x, y, width, height] of its canvas pixels (default all).
  pixels(key, box) {
    const view = state.views.get(key);
    if (!view) return null;
    const [x, y, w, h] = box || [0, 0, view.canvas.width, view.canvas.height];
    return view.ctx.getImageData(x, y, w, h);
  },
  // The most frames a second the page draws (null: the display's rate).
  frameRate,
  // Drop the update stream and open a new one, as around a lost connection.
  disconnect: stream.disconnect,
  reconnect: stream.connect,
  // True when every window is drawn with every picture loaded and the mouse areas are known.
  settled() {
    // Gliding needles keep frames coming; they do not make the picture unsettled.
    if (!state.meta || (draw.scheduled() && !glide.moving())) return false;
    for (const v of state.views.values()) if (v.full || v.dirty.length || v.pending) return false;
    for (const e of state.images.values()) if (!e.ready) return false;
    for (const a of state.areas.values()) if (!(a instanceof Map)) return false;
    return true;
  },
};
