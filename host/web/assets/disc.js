// Turning discs by hand: a drag around a disc, or the wheel over it, becomes the clicks of the
// gauge's own arrow buttons, so that what a step does stays the module's business. Plain data in,
// plain data out: nothing of the page.
//
// A disc is known by its gauge: where it turns (pivot and radius, gauge pixels), how many of the
// gauge's steps make a full turn, and its arrows from coarse to fine: the steps one click gives
// and the points that click them (up: clockwise, more; down: counter-clockwise, less).

export const DISCS = {
  // The Q4D flight computer: 3598 steps a turn; the large arrows step 100, the small ones 1.
  'Q4d/Q4D': {
    pivot: [364, 410],
    radius: 280,
    stepsPerTurn: 3598,
    arrows: [
      { steps: 100, up: [670, 728], down: [56, 728] },
      { steps: 1, up: [669, 783], down: [57, 783] },
    ],
  },
};

export const discOf = (inst) => (inst ? DISCS[`${inst.module}/${inst.gauge}`] || null : null);

// The disc under a point of the gauge's pixels, or null.
export function discAt(inst, gx, gy) {
  const disc = discOf(inst);
  if (!disc) return null;
  return Math.hypot(gx - disc.pivot[0], gy - disc.pivot[1]) <= disc.radius ? disc : null;
}

// The direction of a point from the pivot, degrees clockwise on the screen (y grows downwards),
// or null too near the pivot to tell.
export function angleAt(disc, gx, gy) {
  const dx = gx - disc.pivot[0], dy = gy - disc.pivot[1];
  if (Math.hypot(dx, dy) < disc.radius * 0.08) return null;
  return Math.atan2(dy, dx) * 180 / Math.PI;
}

// The turn from angle a to angle b the short way round, in (-180, 180].
export function turnBetween(a, b) {
  let d = (b - a) % 360;
  if (d > 180) d -= 360;
  if (d <= -180) d += 360;
  return d;
}

// The clicks that move the disc by `steps` (negative: counter-clockwise): coarse ones first, then
// fine ones for the rest. [{point, count}], none for 0.
export function clicksFor(disc, steps) {
  const clicks = [];
  let rest = Math.trunc(steps);
  for (const a of disc.arrows) {
    const n = Math.trunc(Math.abs(rest) / a.steps);
    if (n > 0) {
      clicks.push({ point: rest > 0 ? a.up : a.down, count: n });
      rest -= Math.sign(rest) * n * a.steps;
    }
  }
  return clicks;
}

// A drag around the disc: `start` where the pointer went down, then `move` for each point; each
// gives the clicks that bring the disc to the angle swept so far (to the nearest step).
export function discDrag(disc, gx, gy) {
  const g = { last: angleAt(disc, gx, gy), swept: 0, sent: 0 };
  return {
    move(px, py) {
      const angle = angleAt(disc, px, py);
      if (angle === null) return [];
      if (g.last !== null) g.swept += turnBetween(g.last, angle);
      g.last = angle;
      const target = Math.round(g.swept * disc.stepsPerTurn / 360);
      const clicks = clicksFor(disc, target - g.sent);
      g.sent = target;
      return clicks;
    },
  };
}

// The fine arrow, the one a wheel notch clicks: up for a notch up (clockwise), else down.
export const notchClick = (disc, up) => {
  const fine = disc.arrows[disc.arrows.length - 1];
  return { point: up ? fine.up : fine.down, count: 1 };
};
