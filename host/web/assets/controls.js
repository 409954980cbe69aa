// Flight controls: the keys and the on-screen controls (levers, stick, rudder, brakes).
//
// Every control command goes through one queue, in order, one request at a time. A step (delta)
// is applied by the host to the value it has, so quick presses add up whatever the latency; a
// value from a lever replaces a value of the same control still waiting.

import { clamp } from './geometry.js';
import { stored, store } from './config.js';
import { takenControls } from './offers.js';

const round2 = (v) => Math.round(v * 100) / 100;

// `shown(on)` tells the views whether the controls take room beside or below the panel.
export function createControls({ state, net, shown }) {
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
        const a = await net.api({ cmd: 'control', ...c });
        if (a.ok && a.value !== undefined) controlShown(c.name, a.value);
      } catch (_) { /* the status line tells about the connection */ }
    }
    controlBusy = false;
  }

  // Whether the running source takes a control (its keys do nothing otherwise, and stay the
  // browser's).
  const takes = (...names) => {
    const taken = takenControls(state);
    return !taken || names.some((n) => taken.has(n));
  };

  // Pauses what drives the panel: the model, or the recorded flight; FlightGear pauses itself.
  // False when nothing here pauses.
  function togglePause() {
    const s = state.status;
    const kind = s && s.source ? s.source.kind : 'model';
    if (!s || kind === 'flightgear') return false;
    if (kind === 'replay') net.api({ cmd: 'replay', playing: !s.source.playing });
    else net.api({ cmd: 'sim', running: !s.running });
    return true;
  }

  const pilot = { pitch: 0, roll: 0, yaw: 0 };  // as last set from this page
  const keys = { spring: stored('springKeys', '0') === '1', held: new Set() };

  document.addEventListener('keydown', (e) => {
    if (e.target.closest && e.target.closest('input[type=text], input[type=number], textarea, [contenteditable]')) return;
    if (e.ctrlKey || e.altKey || e.metaKey) return;
    const key = e.key.length === 1 ? e.key.toLowerCase() : e.key;
    const axis = { ArrowUp: ['pitch', -0.1], ArrowDown: ['pitch', 0.1], ArrowLeft: ['roll', -0.1],
      ArrowRight: ['roll', 0.1], z: ['yaw', -0.1], x: ['yaw', 0.1] }[key];
    // Keys fly even while a menu of the side panel has focus (its own arrow keys would change it).
    const control = axis ? axis[0] : { PageUp: 'throttle', PageDown: 'throttle', Home: 'throttle', End: 'throttle',
      c: 'pitch', b: 'brakes', f: 'flaps', t: 'trim' }[key];
    if (control && !takes(control)) return;
    if (axis) {
      keys.held.add(key);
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
        case 'p': if (!togglePause()) return; break;
        default: return;
      }
    }
    e.preventDefault();
  });
  document.addEventListener('keyup', (e) => {
    const key = e.key.length === 1 ? e.key.toLowerCase() : e.key;
    if (key === 'b') setBrakes(false);
    if (!keys.held.delete(key) || !keys.spring) return;
    // Self-centring: an axis goes back to the middle when its keys are let go.
    const pairs = { pitch: ['ArrowUp', 'ArrowDown'], roll: ['ArrowLeft', 'ArrowRight'], yaw: ['z', 'x'] };
    for (const [name, axisKeys] of Object.entries(pairs))
      if (axisKeys.includes(key) && !axisKeys.some((k) => keys.held.has(k))) sendControl(name, { value: 0 });
  });
  addEventListener('blur', () => {
    if (keys.spring && keys.held.size) for (const n of ['pitch', 'roll', 'yaw']) sendControl(n, { value: 0 });
    keys.held.clear();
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
  brakesButton.addEventListener('pointerdown', (e) => { e.preventDefault(); brakesButton.setPointerCapture(e.pointerId); setBrakes(true); });
  for (const type of ['pointerup', 'pointercancel']) brakesButton.addEventListener(type, () => setBrakes(false));

  // A lever: a vertical track whose handle follows the finger; with notches it snaps to them.
  function makeLever(el, name, format) {
    const track = el.querySelector('.track');
    const handle = el.querySelector('.handle');
    const output = el.querySelector('.value');
    // The control's range and notches come from the host's table, in the stream's metadata; the
    // page decides only which end is up.
    const upAtMax = el.dataset.up === 'max';
    const controlOf = () => state.meta && state.meta.controls.find((c) => c.name === name);
    const lever = { value: 0, dragging: false, sent: false };
    lever.show = (v) => {
      const c = controlOf();
      if (!c) return;
      const { min, max } = c;
      lever.value = v;
      const fromTop = (upAtMax ? max - v : v - min) / (max - min);
      el.setAttribute('aria-valuemin', String(min));
      el.setAttribute('aria-valuemax', String(max));
      handle.style.top = `calc(11px + ${fromTop} * (100% - 22px))`;
      el.setAttribute('aria-valuenow', String(Math.round(v * 1000) / 1000));
      el.setAttribute('aria-valuetext', format(v));
      output.textContent = format(v);
    };
    const fromPoint = (clientY) => {
      const { min, max, notches } = controlOf();
      const notch = notches ? (max - min) / (notches - 1) : 0;
      const r = track.getBoundingClientRect();
      const f = clamp((clientY - r.top - 11) / Math.max(1, r.height - 22), 0, 1);
      let v = upAtMax ? max - f * (max - min) : min + f * (max - min);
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
      if ((e.pointerType === 'mouse' && e.button !== 0) || !controlOf()) return;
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
      const c = controlOf();
      if (!c) return;
      const { min, max, notches } = c;
      const step = notches ? (max - min) / (notches - 1) : (max - min) / 20;
      const towardTop = upAtMax ? step : -step;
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

  // What the host says a control is at, unless the pilot moved it here a moment ago.
  function controlShown(name, value) {
    if (name in pilot) { pilot[name] = value; showStick(); }
    const lever = levers[name];
    if (lever && !lever.dragging) lever.show(name === 'flaps' ? Math.round(value) : value);
  }
  // The status is up to a quarter of a second old: a control the pilot just moved keeps its place.
  function showStatus(s) {
    const now = performance.now();
    const fresh = (name) => !(now - (touched.get(name) || -1e9) < 1000) && !controlQueue.some((c) => c.name === name);
    // The host gives each control as the pilot sees it (the flap handle as its notch).
    if (fresh('throttle')) controlShown('throttle', s.controls.throttle);
    if (fresh('flaps')) controlShown('flaps', s.controls.flaps);
    if (fresh('trim')) controlShown('trim', s.controls.trim);
  }

  // The demo starts again from the middle.
  function centre() {
    pilot.pitch = pilot.roll = pilot.yaw = 0;
    showStick();
  }

  const flight = document.getElementById('flight');
  const controlsToggle = document.getElementById('controls-toggle');
  function showFlightControls(on) {
    flight.hidden = !on;
    controlsToggle.setAttribute('aria-pressed', String(on));
    for (const lever of Object.values(levers)) lever.show(lever.value);
    showStick();
    shown(on);
  }
  controlsToggle.addEventListener('click', () => {
    const on = flight.hidden;
    store('flightControls', on ? '1' : '0');
    showFlightControls(on);
  });
  // As the pilot last left them; touch screens start with them.
  function showSavedFlightControls() {
    const touchDevice = matchMedia('(any-pointer: coarse)').matches || navigator.maxTouchPoints > 0;
    const saved = stored('flightControls', null);
    showFlightControls(saved === null ? touchDevice : saved === '1');
  }

  return { sendControl, togglePause, showStatus, centre, showSavedFlightControls, keys };
}
