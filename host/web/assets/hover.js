// The mouse at rest over a gauge: the host's cursor for the point under it, and after a short rest
// the gauge's tooltip, which follows the live value while it shows; a click puts it away until the
// mouse moves on. On touch a finger held still shows the tooltip above it, for 2 s after it lifts.

import { CURSORS } from './config.js';
import { viewInstances } from './state.js';
import { gaugeAt } from './aim.js';

export function createHover({ state, net }) {
  const tooltip = document.getElementById('tooltip');
  // One hover request at a time; the latest point wins.
  const hover = { view: null, point: null, client: null, movedAt: 0, busy: false, again: false, shown: false,
    clickedAt: null, hideTimer: 0 };

  async function ask(forTooltip = false) {
    if (hover.busy) { hover.again = true; return; }
    const view = hover.view;
    if (!view) return;
    const hit = gaugeAt(viewInstances(state, view), ...hover.point);
    if (!hit) {
      view.canvas.style.cursor = '';
      return;
    }
    hover.busy = true;
    try {
      const a = await net.api({ cmd: 'hover', instance: hit.id, x: hit.x, y: hit.y });
      if (hover.view === view && a.ok) {
        view.canvas.style.cursor = CURSORS[a.cursor] || '';
        if (forTooltip && a.tooltip && !hover.clickedAt) show(a.tooltip);
        else if (forTooltip) hide();
      }
    } catch (_) { /* the status line tells about the connection */ }
    hover.busy = false;
    if (hover.again) { hover.again = false; ask(); }
  }

  function show(text, client = hover.client) {
    tooltip.textContent = text;
    tooltip.style.left = `${Math.min(client[0] + 12, innerWidth - tooltip.offsetWidth - 4)}px`;
    tooltip.style.top = `${client[1] + 18}px`;
    tooltip.hidden = false;
    tooltip.style.left = `${Math.max(4, Math.min(client[0] + 12, innerWidth - tooltip.offsetWidth - 4))}px`;
    hover.shown = true;
  }
  function hide() {
    clearTimeout(hover.hideTimer);
    tooltip.hidden = true;
    hover.shown = false;
  }
  // The rest is looked for only while the mouse is over a view: an idle page wakes for nothing.
  let resting = 0;
  function watchRest() {
    if (resting) return;
    resting = setInterval(() => {
      if (!hover.view) { clearInterval(resting); resting = 0; return; }
      if (hover.busy || hover.clickedAt) return;
      if (performance.now() - hover.movedAt >= 500) ask(true);
    }, 250);
  }

  // The mouse moved over a view: `point` in panel pixels, `client` on the page. A move of less
  // than 4 px after a click keeps the tooltip away.
  function moved(view, point, client) {
    if (hover.clickedAt && Math.hypot(client[0] - hover.clickedAt[0], client[1] - hover.clickedAt[1]) < 4) return;
    hover.clickedAt = null;
    hover.view = view;
    hover.point = point;
    hover.client = client;
    hover.movedAt = performance.now();
    watchRest();
    hide();
    ask();
  }
  function pressed(client) {
    hover.clickedAt = client;
    hide();
  }
  function leave(view) {
    hover.view = null;
    hide();
    view.canvas.style.cursor = '';
  }

  const touchTip = { timer: 0 };
  function touchStart(target, e) {
    clearTimeout(touchTip.timer);
    const client = [e.clientX, e.clientY - 40];
    touchTip.timer = setTimeout(async () => {
      try {
        const a = await net.api({ cmd: 'hover', instance: target.id, x: target.x, y: target.y });
        if (a.ok && a.tooltip) {
          show(a.tooltip, client);
          hover.hideTimer = setTimeout(hide, 2000);
        }
      } catch (_) { /* no tooltip then */ }
    }, 500);
  }
  function touchEnd() {
    clearTimeout(touchTip.timer);
    if (hover.shown) {
      clearTimeout(hover.hideTimer);
      hover.hideTimer = setTimeout(hide, 2000);
    }
  }

  return { hover: moved, pressed, leave, hide, touchStart, touchEnd };
}
