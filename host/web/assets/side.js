// The side panel, the tool bar and the status line: the host's status shown, the simulation's
// settings, the panel's size and lighting, failures, the flight source and the replay's timeline,
// and, popped out, the small ⋮ menu that stands for them.

import { DIMMERS, store, stored } from './config.js';

export const clock = (seconds) => `${Math.floor(seconds / 60)}:${String(Math.floor(seconds % 60)).padStart(2, '0')}`;
// A recorded flight stops by itself on its last frame.
export const replayEnded = (source) => !source.playing && source.position >= source.duration - 0.05;

// What drives the panel, first on the status line: the model, FlightGear with its rate, or the
// recorded flight with its position.
export function sourceText(source) {
  if (source.kind === 'flightgear') {
    if (source.live) return `FlightGear ${source.packets_per_second} packets/s`;
    return source.heard ? 'FlightGear link lost' : 'waiting for FlightGear';
  }
  if (source.kind === 'replay') {
    return `replay ${clock(source.position)} / ${clock(source.duration)} · ${replayEnded(source) ? 'ended' : source.playing ? `playing ${source.speed}x` : 'paused'}`;
  }
  return 'model';
}

// The status comes often and mostly unchanged: the page is written only where what it shows
// changes, so that an idle panel costs the browser no layout or paint.
function setText(el, text) {
  if (el.textContent !== text) el.textContent = text;
}
function setValue(el, value, key = 'value') {
  if (el[key] !== value) el[key] = value;
}

// `fpsInAddress`: the page's ?fps=, which stands over the kept battery choice.
export function createSide({ state, net, views, draw, controls, fpsInAddress = null }) {
  const { api } = net;
  const byId = (id) => document.getElementById(id);
  const pauseButton = byId('pause');
  const unitsSelect = byId('units');
  const sizeSelect = byId('size');
  const dimmerSelects = [byId('dimmer'), byId('popout-dimmer')];
  const springBox = byId('spring-keys');

  pauseButton.addEventListener('click', controls.togglePause);
  byId('restart').addEventListener('click', () => {
    controls.centre();
    api({ cmd: 'reset', demo: true });
  });
  unitsSelect.addEventListener('change', () => { controls.sendControl('units', { value: Number(unitsSelect.value) }); unitsSelect.blur(); });
  sizeSelect.addEventListener('change', () => { state.sizeMode = sizeSelect.value; state.zoom = 1; views.layout(); sizeSelect.blur(); });
  springBox.checked = controls.keys.spring;
  springBox.addEventListener('change', () => { controls.keys.spring = springBox.checked; store('springKeys', springBox.checked ? '1' : '0'); });
  function setDimmer(value) {
    state.dimmer = DIMMERS[value] !== undefined ? value : 'off';
    store('dimmer', state.dimmer);
    for (const s of dimmerSelects) s.value = state.dimmer;
    document.body.classList.toggle('dusk', state.dimmer === 'dusk');
    document.body.classList.toggle('night', state.dimmer === 'night');
    draw.redrawAll();
  }
  for (const s of dimmerSelects) s.addEventListener('change', () => { setDimmer(s.value); s.blur(); });
  // The battery choice: fewer frames a second for the gliding needles, kept by the browser; the
  // side panel and the pop-out's menu each have the choice.
  const needlesSelects = [byId('needles'), byId('popout-needles')];
  for (const s of needlesSelects) {
    s.value = state.battery ? 'battery' : 'smooth';
    if (fpsInAddress !== null) {
      s.disabled = true;
      s.title = `The address sets ${fpsInAddress} frames a second (?fps=)`;
    }
    s.addEventListener('change', () => {
      state.battery = s.value === 'battery';
      store('needles', state.battery ? 'battery' : 'smooth');
      for (const other of needlesSelects) other.value = s.value;
      s.blur();
    });
  }

  const menuToggle = byId('menu-toggle');
  const small = matchMedia('(max-width: 1099px)');
  function showSide(open) {
    // Small screens: a drawer over the panel; large ones: a column that can be put away.
    document.body.classList.toggle('drawer-open', small.matches && open);
    document.body.classList.toggle('side-hidden', !small.matches && !open);
    menuToggle.setAttribute('aria-expanded', String(open));
    views.layout();
  }
  const showSavedSide = () => showSide(!small.matches && stored('side', '1') === '1');
  menuToggle.addEventListener('click', () => {
    const open = menuToggle.getAttribute('aria-expanded') !== 'true';
    if (!small.matches) store('side', open ? '1' : '0');
    showSide(open);
  });
  small.addEventListener('change', showSavedSide);
  // A tap on the panel beside the open drawer closes it.
  views.area.addEventListener('pointerdown', () => { if (document.body.classList.contains('drawer-open')) showSide(false); }, true);

  byId('zoom-in').addEventListener('click', () => views.zoomAbout(state.zoom * 1.25, views.areaCentre()));
  byId('zoom-out').addEventListener('click', () => views.zoomAbout(state.zoom / 1.25, views.areaCentre()));
  byId('zoom-fit').addEventListener('click', () => {
    state.zoom = 1;
    state.sizeMode = sizeSelect.value = 'fit';
    views.layout();
  });
  byId('popout-main').addEventListener('click', () => {
    const win = state.meta && state.meta.windows[0];
    if (win) views.popOut({ window: win.id }, win);
  });

  function toggleFullscreen() {
    if (document.fullscreenElement) document.exitFullscreen();
    else if (document.documentElement.requestFullscreen) document.documentElement.requestFullscreen().catch(() => {});
  }
  for (const id of ['fullscreen', 'popout-fullscreen']) {
    const b = byId(id);
    if (!document.fullscreenEnabled) b.hidden = true;
    b.addEventListener('click', toggleFullscreen);
  }

  // The failures, each with what it does on this panel and in the flight source, from the host's
  // metadata (made again when that changes).
  const failureBox = byId('failures');
  const failureInputs = new Map();
  let failuresShown = '';
  const pendingFailures = new Set();  // keys whose command is on its way
  function showFailureMenu() {
    const list = state.meta && state.meta.failures;
    const shown = JSON.stringify(list || []);
    if (!list || shown === failuresShown) return;
    failuresShown = shown;
    failureBox.replaceChildren();
    failureInputs.clear();
    for (const { key, name, effects } of list) {
      const label = document.createElement('label');
      const input = document.createElement('input');
      input.type = 'checkbox';
      input.dataset.key = key;
      // Until the host has taken the change, a status made before it does not undo the click.
      input.addEventListener('change', () => {
        pendingFailures.add(key);
        api({ cmd: 'failure', key, active: input.checked }).finally(() => pendingFailures.delete(key));
      });
      const what = document.createElement('small');
      what.textContent = effects.length ? effects.join('; ') : 'nothing on this panel';
      const text = document.createElement('span');
      text.append(`${key} ${name}`, what);
      label.append(input, text);
      failureBox.appendChild(label);
      failureInputs.set(key, input);
    }
  }

  const connection = byId('connection');
  const statusText = byId('status-text');
  // The stream's state, first on the status line.
  function showConnection(text, good, title) {
    connection.textContent = text;
    connection.className = good ? 'good' : 'bad';
    if (title !== undefined) connection.title = title;
  }

  function applyStatus(s) {
    state.status = s;
    showFailureMenu();
    setText(pauseButton, s.running ? 'Pause' : 'Resume');
    if (document.activeElement !== unitsSelect) setValue(unitsSelect, s.controls.units === 2 ? '2' : '0');
    const active = new Set(s.failures);
    for (const [key, input] of failureInputs)
      if (!pendingFailures.has(key) && input.checked !== active.has(key)) input.checked = active.has(key);
    // The model's own state only while it drives the panel.
    const model = !s.source || s.source.kind === 'model';
    const parts = model ? [s.running ? 'running' : 'paused', s.demo ? `demo: ${s.phase}` : 'manual',
      `sim ${Math.floor(s.sim_time)} s`] : [];
    parts.push(`${s.rate.toFixed(0)} updates/s`);
    if (s.failures.length) parts.push(`failures: ${s.failures.join(', ')}`);
    setText(statusText, parts.join(' · '));
    controls.showStatus(s);
    applySource(s.source);
  }

  // The flight source: its part of the status line, and the replay's timeline.
  const sourceLabel = byId('source');
  const replayBar = byId('replay');
  const replayPlay = byId('replay-play');
  const replaySeek = byId('replay-seek');
  const replayTime = byId('replay-time');
  const replaySpeed = byId('replay-speed');
  let replaySeeking = false;
  function applySource(source) {
    if (!source) return;
    setText(sourceLabel, sourceText(source) + (source.recording ? ' · recording' : ''));
    if (sourceLabel.className !== (source.live ? '' : 'lost')) sourceLabel.className = source.live ? '' : 'lost';
    if (replayBar.hidden !== (source.kind !== 'replay')) replayBar.hidden = source.kind !== 'replay';
    if (source.kind !== 'replay') return;
    setText(replayPlay, source.playing ? 'Pause' : 'Play');
    setValue(replaySeek, String(source.duration || 1), 'max');
    if (!replaySeeking) setValue(replaySeek, String(source.position));
    setText(replayTime, `${clock(source.position)} / ${clock(source.duration)}`);
    if (document.activeElement !== replaySpeed) setValue(replaySpeed, String(source.speed));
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

  // Popped out: the page around the panel is a ⋮ menu (lighting, full screen, the full panel).
  function showPopoutTools() {
    document.body.classList.add('popout');
    const tools = byId('popout-tools');
    const menu = byId('popout-menu');
    const items = byId('popout-menu-items');
    tools.hidden = false;
    menu.addEventListener('click', () => {
      items.hidden = !items.hidden;
      menu.setAttribute('aria-expanded', String(!items.hidden));
    });
    byId('popout-full-panel').href = net.withToken('/');
    byId('window-open').addEventListener('click', () => {
      const view = [...state.views.values()][0];
      if (view) api({ cmd: 'window', id: view.id, shown: true });
    });
  }

  return { applyStatus, showConnection, setDimmer, showSavedSide, showPopoutTools };
}
