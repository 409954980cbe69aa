// Mouse, touch, wheel and pinch on the panel's canvases. A pointer that goes down starts one
// gesture, chosen by what is under it; each gesture (see GESTURES) has its start, its moves and
// its end, the way the control API is a table of commands.

import { CURSOR_UP, TOUCH_REACH, TOUCH_TARGET, KNOB_DRAG_STEP } from './config.js';
import { clientToPanel, toGauge } from './geometry.js';
import { viewInstances } from './state.js';
import { targetAt, gaugeAt, areasOf, partnerOf, isStep, centreOf } from './aim.js';
import { readableName } from './screens.js';
import { discAt, discDrag, notchClick } from './disc.js';

// A wheel event in notches. A mouse wheel's notch comes as one event of 33 to 120 CSS pixels (by
// browser and screen density: 100 at density 1 in Chromium, 33 on a phone-sized page at 3), a
// trackpad's glide as many small ones, which add up to a notch every 100 pixels.
export function wheelNotches(e) {
  if (e.deltaMode === 1) return e.deltaY / 3;
  if (e.deltaMode === 2) return e.deltaY;
  const d = Math.abs(e.deltaY);
  return d >= 30 ? Math.sign(e.deltaY) * Math.max(1, Math.round(d / 100)) : e.deltaY / 100;
}

const distance = (a, b) => Math.hypot(a[0] - b[0], a[1] - b[1]);
const middle = (a, b) => [(a[0] + b[0]) / 2, (a[1] + b[1]) / 2];

// A finger held this long (ms) without moving on a gauge where it presses nothing pops the gauge
// out when it lifts (a browser opens windows on a lift, not on a timer).
const LONG_PRESS = 600;

// `tips` shows and hides the gauges' tooltips and the hover cursor (hover.js); `popOut(inst)` opens
// a gauge in a window of its own.
export function createInput({ state, net, views, tips, popOut }) {
  const { sendInOrder } = net;
  const clickArea = (instId, a) => {
    const [x, y] = centreOf(a.box);
    return sendInOrder({ cmd: 'click', instance: instId, x, y });
  };
  // A disc's arrow clicked `count` times in a row (one request).
  const clickPoint = (instId, { point, count }) =>
    sendInOrder({ cmd: 'click', instance: instId, x: point[0], y: point[1], ...(count > 1 ? { count } : {}) });
  const press = (t) => sendInOrder({ cmd: 'press', instance: t.id, x: t.x, y: t.y });
  const release = () => sendInOrder({ cmd: 'release' });

  // Each gesture: start(...) makes its record; move(g, e, pointers) is true when it took the move
  // (else the mouse hovers on); end(g, cancelled) ends it, when its pointer lifts or, `cancelled`,
  // when a second finger comes. A pinch lasts until every finger has lifted.
  const GESTURES = {
    // Two fingers: zoom about their middle and pan with it.
    pinch: {
      untilAllLift: true,
      start: ([a, b]) => ({ distance: distance(a, b), zoom: state.zoom, mid: middle(a, b) }),
      move(g, e, pointers) {
        if (pointers.size !== 2) return false;
        const [a, b] = [...pointers.values()];
        const mid = middle(a, b);
        views.zoomAbout(g.zoom * distance(a, b) / (g.distance || 1), g.mid);
        views.scrollBy(mid[0] - g.mid[0], mid[1] - g.mid[1]);
        g.mid = mid;
        return true;
      },
      end() {},
    },
    // Nothing to press: drag the panel about when it is larger than the window.
    pan: {
      start: (e) => ({ last: [e.clientX, e.clientY] }),
      move(g, e) {
        views.scrollBy(e.clientX - g.last[0], e.clientY - g.last[1]);
        g.last = [e.clientX, e.clientY];
        return true;
      },
      end() {},
    },
    // A knob: a tap clicks it, a drag turns it, a long hold holds it (and repeats where it does).
    knob: {
      start(e, target, partner) {
        const up = target.area.cursor === CURSOR_UP ? target.area : partner;
        const down = up === partner ? target.area : partner;
        const cu = centreOf(up.box), cd = centreOf(down.box);
        const len = Math.hypot(cu[0] - cd[0], cu[1] - cd[1]) || 1;
        const g = { target, up, down, axis: [(cu[0] - cd[0]) / len, (cu[1] - cd[1]) / len],
          start: [e.clientX, e.clientY], clicks: 0, dragging: false, pressed: false };
        g.timer = setTimeout(() => {
          if (g.dragging) return;
          g.pressed = true;
          press(target);
        }, 300);
        return g;
      },
      move(g, e) {
        if (g.pressed) return false;
        const dx = e.clientX - g.start[0], dy = e.clientY - g.start[1];
        if (!g.dragging && Math.hypot(dx, dy) < 4) return true;
        if (!g.dragging) { g.dragging = true; clearTimeout(g.timer); tips.hide(); }
        // Along the line from the knob's down half to its up half, in CSS pixels.
        const along = dx * g.axis[0] + dy * g.axis[1];
        const clicks = Math.trunc(along / KNOB_DRAG_STEP);
        for (; g.clicks < clicks; ++g.clicks) clickArea(g.target.id, g.up);
        for (; g.clicks > clicks; --g.clicks) clickArea(g.target.id, g.down);
        return true;
      },
      end(g, cancelled) {
        clearTimeout(g.timer);
        if (g.pressed) release();
        else if (!g.dragging && !cancelled) { press(g.target); release(); }  // a tap: one click
      },
    },
    // A disc (the flight computer's): dragged round its pivot, it turns by the gauge's own arrow
    // clicks, as many as the angle swept. `gaugePoint(e)` is a pointer's point in gauge pixels.
    disc: {
      start(target, disc, gaugePoint) {
        return { id: target.id, drag: discDrag(disc, target.x, target.y), gaugePoint };
      },
      move(g, e) {
        tips.hide();
        for (const c of g.drag.move(...g.gaugePoint(e))) clickPoint(g.id, c);
        return true;
      },
      end() {},
    },
    // Anything else: press there, release on lifting (the host repeats a held button).
    press: {
      start(target) {
        press(target);
        return {};
      },
      move: () => false,
      end: () => release(),
    },
  };

  function attach(view) {
    const canvas = view.canvas;
    const panelPoint = (e) => clientToPanel(view, canvas.getBoundingClientRect(), e.clientX, e.clientY);
    const aim = (px, py, reach) => targetAt(viewInstances(state, view), state.areas, px, py,
      { reach, scale: view.scale, target: reach ? TOUCH_TARGET : 0 });
    const pointers = new Map();  // pointer id -> [clientX, clientY], for pinching
    let gesture = null;  // {kind, ...its record}

    const begin = (kind, record) => { gesture = { kind, ...record }; };
    const finish = (cancelled = false) => {
      if (!gesture) return;
      const g = gesture;
      gesture = null;
      GESTURES[g.kind].end(g, cancelled);
    };

    canvas.addEventListener('pointerdown', (e) => {
      if (e.pointerType === 'mouse' && e.button !== 0) return;
      pointers.set(e.pointerId, [e.clientX, e.clientY]);
      canvas.setPointerCapture(e.pointerId);
      e.preventDefault();
      tips.pressed([e.clientX, e.clientY]);
      if (pointers.size === 2) {
        // A second finger: the first one's press is let go, and the two pinch and pan.
        finish(true);
        begin('pinch', GESTURES.pinch.start([...pointers.values()]));
        return;
      }
      if (pointers.size > 2 || gesture) return;
      const [px, py] = panelPoint(e);
      const touch = e.pointerType !== 'mouse';
      const target = aim(px, py, touch ? TOUCH_REACH : 0);
      const disc = target && !target.area && discAt(target.inst, target.x, target.y);
      if (disc) {
        const gaugePoint = (m) => toGauge(target.inst, ...panelPoint(m));
        begin('disc', GESTURES.disc.start(target, disc, gaugePoint));
        return;
      }
      if (touch && target && !target.area) holdToPopOut(target.inst, e);
      if (!target || (!target.area && views.scrollable())) {
        begin('pan', GESTURES.pan.start(e));
        return;
      }
      if (touch) tips.touchStart(target, e);
      const partner = target.area && partnerOf(areasOf(state.areas, target.inst), target.area);
      if (partner) begin('knob', GESTURES.knob.start(e, target, partner));
      else begin('press', GESTURES.press.start(target));
    });

    // A long press where the finger presses nothing: the gauge pops out when it lifts.
    let held = null;  // {inst, at: [x, y], timer, ready}
    const toast = document.getElementById('toast');
    function dropHold() {
      if (!held) return;
      clearTimeout(held.timer);
      held = null;
      toast.hidden = true;
    }
    function holdToPopOut(inst, e) {
      dropHold();
      const h = { inst, at: [e.clientX, e.clientY], ready: false };
      h.timer = setTimeout(() => {
        h.ready = true;
        toast.textContent = `Lift to pop out: ${readableName(inst)}`;
        toast.hidden = false;
      }, LONG_PRESS);
      held = h;
    }
    canvas.addEventListener('contextmenu', (e) => {
      e.preventDefault();
      if (pointers.size) return;  // a finger held: its lift pops out
      const hit = gaugeAt(viewInstances(state, view), ...panelPoint(e));
      if (hit) popOut(hit.inst);
    });

    canvas.addEventListener('pointermove', (e) => {
      if (held && (pointers.size > 1 || Math.hypot(e.clientX - held.at[0], e.clientY - held.at[1]) > 8)) dropHold();
      if (pointers.has(e.pointerId)) pointers.set(e.pointerId, [e.clientX, e.clientY]);
      if (gesture && GESTURES[gesture.kind].move(gesture, e, pointers)) return;
      if (e.pointerType === 'mouse') tips.hover(view, panelPoint(e), [e.clientX, e.clientY]);
    });

    const up = (e) => {
      if (held && e.type === 'pointerup' && held.ready && pointers.size === 1) popOut(held.inst);
      dropHold();
      if (!pointers.delete(e.pointerId)) return;
      if (gesture && GESTURES[gesture.kind].untilAllLift) {
        if (pointers.size === 0) finish();
        return;
      }
      finish();
      tips.touchEnd();
    };
    canvas.addEventListener('pointerup', up);
    canvas.addEventListener('pointercancel', up);
    canvas.addEventListener('lostpointercapture', up);
    canvas.addEventListener('pointerleave', (e) => {
      if (e.pointerType === 'mouse') tips.leave(view);
    });

    // The wheel over a knob clicks it, one click a notch: up clicks its up half, down its down half
    // (over one of the flight computer's arrows, that arrow or its pair in the other corner).
    let wheelSum = 0;
    canvas.addEventListener('wheel', (e) => {
      if (e.ctrlKey) {
        // A trackpad's pinch comes as a wheel with Ctrl.
        e.preventDefault();
        views.zoomAbout(state.zoom * Math.exp(-e.deltaY / 200), [e.clientX, e.clientY]);
        return;
      }
      const target = aim(...panelPoint(e), 0);
      const disc = target && !target.area && discAt(target.inst, target.x, target.y);
      if (!target || (!isStep(target.area) && !disc)) return;
      e.preventDefault();
      tips.hide();
      wheelSum += wheelNotches(e);
      if (disc) {
        // Anywhere on a disc: one fine step a notch, clockwise for a notch up.
        for (; Math.abs(wheelSum) >= 1 - 1e-9; wheelSum -= Math.sign(wheelSum)) clickPoint(target.id, notchClick(disc, wheelSum < 0));
        return;
      }
      const partner = partnerOf(areasOf(state.areas, target.inst), target.area);
      while (Math.abs(wheelSum) >= 1 - 1e-9) {
        const wantUp = wheelSum < 0;
        const a = (target.area.cursor === CURSOR_UP) === wantUp ? target.area : (partner || target.area);
        clickArea(target.id, a);
        wheelSum -= Math.sign(wheelSum);
      }
    }, { passive: false });
  }

  return { attach };
}
