// Stale data, flagged the way a pilot reads instruments: while what the page shows is not live (the
// stream from the host lost, the flight source's link lost or not yet there, a recorded flight
// paused or at its end) every gauge on the page is hatched and carries an OFF flag, its last values
// still readable through the hatching, and a strip above the panel says why in words. Both go by
// themselves when live data returns. A paused model is not flagged: the pilot paused it here, and
// what it shows is what it has.
//
// The stream's liveness is its own: the host sends an event at least every eight updates, about
// twice a second (an empty one while nothing moves), so a stream silent for STREAM_SILENCE_MS is
// lost even where the browser has not noticed (a phone that left the network).

import { viewInstances } from './state.js';
import { clock, replayEnded } from './side.js';

export const STREAM_SILENCE_MS = 900;
const TICK_MS = 100;
const LATE_MS = 3 * TICK_MS;

// Why the data is not live, or null: {flag, title, detail}. `stream` is 'live', 'connecting' or
// 'lost'; `source` is status.source (null before the first status).
export function staleReason(stream, source) {
  if (stream === 'connecting') return { flag: 'OFF', title: 'Connecting to the panel…', detail: 'no data yet' };
  if (stream !== 'live') {
    return { flag: 'OFF', title: 'Connection to the panel lost', detail: 'reconnecting… the gauges show their last values' };
  }
  if (!source) return null;
  if (source.kind === 'flightgear') {
    const kept = source.kept_controls > 0 ? ' · what you moved here is sent when FlightGear returns' : '';
    if (!source.heard) return { flag: 'OFF', title: 'Waiting for FlightGear', detail: `no data from FlightGear yet${kept}` };
    if (!source.live) return { flag: 'OFF', title: 'FlightGear link lost', detail: `the gauges show the last values received${kept}` };
  }
  if (source.kind === 'replay' && !source.playing) {
    if (replayEnded(source)) return { flag: 'END', title: 'Recorded flight ended', detail: `at ${clock(source.duration)}` };
    return { flag: 'HOLD', title: 'Recorded flight paused', detail: `at ${clock(source.position)} of ${clock(source.duration)}` };
  }
  return null;
}

export function createStale({ state, views }) {
  const banner = document.createElement('div');
  banner.id = 'stale';
  banner.setAttribute('role', 'alert');
  banner.hidden = true;
  const title = document.createElement('strong');
  const detail = document.createElement('span');
  banner.append(title, detail);
  // A strip above the panel, not over it: the panel makes room, and no gauge is covered.
  document.body.insertBefore(banner, document.querySelector('main'));
  const stage = document.getElementById('stage');
  const layer = document.createElement('div');
  layer.id = 'stale-gauges';
  layer.hidden = true;
  layer.setAttribute('aria-hidden', 'true');

  let stream = 'connecting';
  let refusal = '';  // why the first connection failed, as the status line says it
  let lastEvent = -Infinity;
  let reason = null;

  // A hatched box with its flag over each gauge that a view shows, in the stage's pixels.
  function place() {
    if (layer.parentNode !== stage) stage.appendChild(layer);
    const origin = stage.getBoundingClientRect();
    const boxes = [];
    for (const view of state.views.values()) {
      if (view.element.hidden || view.shown === false) continue;
      const r = view.canvas.getBoundingClientRect();
      for (const i of viewInstances(state, view)) {
        if (!i.installed || !i.available) continue;
        const p = i.placement;
        const x0 = Math.max(p.x, view.x0), y0 = Math.max(p.y, view.y0);
        const x1 = Math.min(p.x + p.width, view.x0 + view.width), y1 = Math.min(p.y + p.height, view.y0 + view.height);
        if (x1 <= x0 || y1 <= y0) continue;
        boxes.push({ id: i.id, left: r.left - origin.left + (x0 - view.x0) * view.scale,
          top: r.top - origin.top + (y0 - view.y0) * view.scale, width: (x1 - x0) * view.scale, height: (y1 - y0) * view.scale });
      }
    }
    while (layer.children.length > boxes.length) layer.lastChild.remove();
    while (layer.children.length < boxes.length) {
      const box = document.createElement('div');
      box.className = 'stale-gauge';
      box.append(document.createElement('b'));
      layer.appendChild(box);
    }
    boxes.forEach((b, n) => {
      const box = layer.children[n];
      box.dataset.instance = b.id;
      Object.assign(box.style, { left: `${b.left}px`, top: `${b.top}px`, width: `${b.width}px`, height: `${b.height}px` });
      // The flag's size follows the gauge's; a lamp or an icon is too small for one and is hatched.
      const size = Math.min(b.width, b.height);
      box.firstChild.textContent = size >= 28 ? reason.flag : '';
      box.style.setProperty('--flag', `${Math.round(Math.min(14, Math.max(9, size * 0.12)))}px`);
    });
  }

  // While a flag shows, it is looked at every tick (the views may move under it, live data may
  // return). Live data needs one timer only, due when the stream would have been quiet for
  // STREAM_SILENCE_MS: an idle page wakes for nothing else.
  let ticking = 0;
  let lastTick = 0;
  function show() {
    const live = stream === 'live' && performance.now() - lastEvent <= STREAM_SILENCE_MS;
    reason = staleReason(live ? 'live' : stream === 'connecting' ? 'connecting' : 'lost', state.status && state.status.source);
    if (reason && stream === 'connecting' && refusal) reason = { ...reason, detail: refusal };
    // Live data leaves the page as it is: the check touches nothing.
    if (banner.hidden !== !reason) {
      document.body.classList.toggle('stale', Boolean(reason));
      banner.hidden = layer.hidden = !reason;
    }
    if (reason && !ticking) {
      lastTick = performance.now();
      ticking = setInterval(tick, TICK_MS);
    }
    if (!reason && ticking) {
      clearInterval(ticking);
      ticking = 0;
    }
    if (!reason) return;
    if (title.textContent !== reason.title) title.textContent = reason.title;
    if (detail.textContent !== reason.detail) detail.textContent = reason.detail;
    place();
  }
  // A tick or a timer that comes late found the page busy (a long frame, a tab in the background):
  // it decides nothing, so that the events that waited meanwhile are read before the silence counts.
  function tick() {
    const now = performance.now();
    const late = now - lastTick > LATE_MS;
    lastTick = now;
    if (!late) show();
  }
  let watch = 0;
  function watchSilence(due) {
    if (watch) return;
    const at = performance.now() + due;
    watch = setTimeout(() => {
      watch = 0;
      if (stream !== 'live' || ticking) return;
      const now = performance.now();
      if (now - at > LATE_MS) {
        watchSilence(TICK_MS);
        return;
      }
      const quiet = now - lastEvent;
      if (quiet > STREAM_SILENCE_MS) show();
      else watchSilence(STREAM_SILENCE_MS - quiet + 1);
    }, due);
  }
  views.area.addEventListener('scroll', () => { if (reason) place(); }, { passive: true });

  return {
    // Any event of the stream, an empty one too.
    event() {
      lastEvent = performance.now();
      if (stream !== 'live') {
        stream = 'live';
        show();
      }
      watchSilence(STREAM_SILENCE_MS + 1);
    },
    // The stream failed, for the reason in `words`: lost at once (the browser tries again by
    // itself).
    lost(words) {
      if (stream === 'connecting') {
        refusal = words;
        show();
        return;
      }
      stream = 'lost';
      lastEvent = -Infinity;
      show();
    },
    // A new status, or the views changed.
    update: show,
  };
}
