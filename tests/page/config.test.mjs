// The address's frame rate and the pacing of frames that it and the battery choice ask for.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readOptions, frameWait } from '../../host/web/assets/config.js';

test('?fps= takes a number from 1 to 60 and leaves anything else to the kept choice', () => {
  const cases = [
    ['', null], ['?fps=20', 20], ['?fps=1', 1], ['?fps=60', 60], ['?fps=12.5', 12.5], ['?fps=%2030', 30],
    ['?fps=0', null], ['?fps=61', null], ['?fps=-5', null], ['?fps=', null], ['?fps=ten', null],
    ['?fps=1e1', null], ['?fps=20fps', null], ['?fps=Infinity', null], ['?smooth=0&fps=15', 15],
  ];
  for (const [search, want] of cases) assert.equal(readOptions(search).fps, want, search);
});

test('frames at a set rate wait for their turn, a few milliseconds early at most', () => {
  const cases = [
    // [now, last frame, fps, wait]
    { now: 1010, last: 1000, fps: 20, want: 36, why: 'due at 1050, up to 4 ms early' },
    { now: 1046, last: 1000, fps: 20, want: 0, why: 'within the 4 ms' },
    { now: 2000, last: 1000, fps: 20, want: 0, why: 'long since due' },
    { now: 1001, last: 1000, fps: 1, want: 995, why: 'one a second' },
    { now: 1001, last: 1000, fps: 60, want: 0, why: "the display's rate" },
    { now: 1001, last: 1000, fps: null, want: 0, why: 'no rate set' },
    { now: 5, last: -Infinity, fps: 20, want: 0, why: 'the first frame' },
  ];
  for (const c of cases) assert.ok(Math.abs(frameWait(c.now, c.last, c.fps) - c.want) < 1e-9, c.why);
  // Display frames 1000/60 ms apart, each drawing when its wait is over: 20 a second come out as
  // every third display frame, never two closer than 46 ms.
  let last = -Infinity;
  const drawn = [];
  for (let n = 0; n < 120; ++n) {
    const now = n * 1000 / 60;
    if (frameWait(now, last, 20) === 0) drawn.push(last = now);
  }
  assert.equal(drawn.length, 40);
  for (let n = 1; n < drawn.length; ++n) assert.ok(drawn[n] - drawn[n - 1] >= 46, `${drawn[n - 1]} to ${drawn[n]}`);
});
