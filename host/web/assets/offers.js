// The page offers what the flight source can do. The host lists the controls that the running
// source takes (meta.controls: the built-in model all of them, the FlightGear link those the panel
// shows on a token, a recorded flight none) and the status names the source. An element marked
// data-control="a b" is shown while the source takes one of those controls; one marked
// data-source="model replay" only while one of those sources runs. So with FlightGear there is no
// model Pause, demo flight, stick or rudder, and a recorded flight has its own transport alone.

// Whether an element with these marks is offered.
export function offered({ control, source }, kind, controls) {
  return (!control || control.split(' ').some((n) => controls.has(n))) &&
    (!source || source.split(' ').includes(kind));
}

// The names of the controls that the running source takes (all of them before the host has said).
export const takenControls = (state) => (state.meta ? new Set(state.meta.controls.map((c) => c.name)) : null);

// `flightControls(any)` tells the views whether any on-screen flight control is left to show.
export function createOffers({ state, flightControls }) {
  let shownFor = '';
  function apply() {
    const kind = state.status && state.status.source && state.status.source.kind;
    const controls = takenControls(state);
    if (!kind || !controls) return;
    const key = `${kind} ${[...controls].join(' ')}`;
    if (key === shownFor) return;
    shownFor = key;
    document.body.dataset.source = kind;
    for (const el of document.querySelectorAll('[data-control], [data-source]')) {
      const on = offered(el.dataset, kind, controls);
      if (el.hidden === on) el.hidden = !on;
    }
    const flight = [...document.querySelectorAll('#flight [data-control]')].some((el) => !el.hidden);
    document.body.classList.toggle('no-flight-controls', !flight);
    flightControls(flight);
  }
  return { apply };
}
