// What the page says of its data and offers, by the flight source: the stale flag's reason (stream,
// FlightGear link, recorded flight), the status line's words for what drives the panel, and which
// marked elements a source keeps.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { staleReason } from '../../host/web/assets/stale.js';
import { offered } from '../../host/web/assets/offers.js';
import { sourceText } from '../../host/web/assets/side.js';

const model = { kind: 'model', live: true };
const fg = (extra) => ({ kind: 'flightgear', live: true, heard: true, packets_per_second: 19, kept_controls: 0, ...extra });
const replay = (extra) => ({ kind: 'replay', live: true, playing: true, position: 83.4, duration: 300, speed: 1, ...extra });

test('stale data is flagged for a lost stream, a missing link and a stopped recording, and for nothing else', () => {
  const cases = [
    // stream, source, flag, words in the title, words in the detail
    ['live', model, null],
    ['live', null, null],
    ['live', fg(), null],
    ['live', replay(), null],
    ['connecting', null, 'OFF', /connecting/i],
    ['lost', model, 'OFF', /connection to the panel lost/i, /reconnecting/],
    ['lost', fg(), 'OFF', /connection to the panel lost/i],
    ['live', fg({ heard: false, live: false }), 'OFF', /waiting for flightgear/i, /no data from FlightGear/],
    ['live', fg({ live: false }), 'OFF', /flightgear link lost/i, /last values/],
    ['live', fg({ live: false, kept_controls: 2 }), 'OFF', /link lost/i, /moved here is sent when FlightGear returns/],
    ['live', fg({ heard: false, live: false, kept_controls: 1 }), 'OFF', /waiting/i, /sent when FlightGear returns/],
    ['live', replay({ playing: false }), 'HOLD', /paused/i, /1:23 of 5:00/],
    ['live', replay({ playing: false, position: 300 }), 'END', /ended/i, /5:00/],
  ];
  for (const [stream, source, flag, title, detail] of cases) {
    const what = `${stream} ${JSON.stringify(source)}`;
    const r = staleReason(stream, source);
    if (flag === null) {
      assert.equal(r, null, what);
      continue;
    }
    assert.equal(r.flag, flag, what);
    assert.match(r.title, title, what);
    if (detail) assert.match(r.detail, detail, what);
  }
});

test('the status line names what drives the panel: the model, FlightGear with its rate, the recording with its place', () => {
  const cases = [
    [model, 'model'],
    [fg(), 'FlightGear 19 packets/s'],
    [fg({ live: false }), 'FlightGear link lost'],
    [fg({ live: false, heard: false }), 'waiting for FlightGear'],
    [replay(), 'replay 1:23 / 5:00 · playing 1x'],
    [replay({ playing: false }), 'replay 1:23 / 5:00 · paused'],
    [replay({ playing: false, position: 300 }), 'replay 5:00 / 5:00 · ended'],
  ];
  for (const [source, text] of cases) assert.equal(sourceText(source), text);
});

test('an element is offered by the controls the source takes and by its kind', () => {
  const all = new Set(['throttle', 'pitch', 'roll', 'yaw', 'brakes', 'flaps', 'trim', 'fuel', 'units']);
  const link = new Set(['throttle', 'flaps', 'trim', 'units']);
  const none = new Set();
  const cases = [
    // marks, source kind, taken controls, offered
    [{ control: 'pitch roll' }, 'model', all, true],
    [{ control: 'pitch roll' }, 'flightgear', link, false],
    [{ control: 'throttle flaps trim pitch roll yaw brakes' }, 'flightgear', link, true],
    [{ control: 'throttle flaps trim pitch roll yaw brakes' }, 'replay', none, false],
    [{ control: 'units' }, 'flightgear', link, true],
    [{ source: 'model' }, 'model', all, true],
    [{ source: 'model' }, 'flightgear', link, false],
    [{ source: 'model replay' }, 'replay', none, true],
    [{ source: 'model replay' }, 'flightgear', link, false],
    [{ control: 'pitch', source: 'model' }, 'model', link, false],
  ];
  for (const [marks, kind, taken, want] of cases) assert.equal(offered(marks, kind, taken), want, `${JSON.stringify(marks)} ${kind}`);
});
