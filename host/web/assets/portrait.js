// An upright phone: a panel much wider than high drawn across the screen's width leaves its gauges
// tiny and most of the screen empty. Its gauges are then shown in parts, one above the other, to be
// scrolled through: the window cut into two or three bands side by side, each gauge in the band of
// its middle, each part the box of its band's gauges. Plain data in, plain data out.

const MARGIN = 8;  // panel pixels kept about a part's gauges

// The box of some instances' placements, grown by the margin and kept inside the window.
function boxOf(list, win) {
  let x0 = Infinity, y0 = Infinity, x1 = -Infinity, y1 = -Infinity;
  for (const i of list) {
    const p = i.placement;
    x0 = Math.min(x0, p.x); y0 = Math.min(y0, p.y);
    x1 = Math.max(x1, p.x + p.width); y1 = Math.max(y1, p.y + p.height);
  }
  x0 = Math.max(0, Math.floor(x0 - MARGIN)); y0 = Math.max(0, Math.floor(y0 - MARGIN));
  x1 = Math.min(win.width, Math.ceil(x1 + MARGIN)); y1 = Math.min(win.height, Math.ceil(y1 + MARGIN));
  return { x0, y0, width: x1 - x0, height: y1 - y0 };
}

// Rooms narrower than this (CSS pixels) are a phone's: a tablet upright shows the whole panel.
export const PHONE_WIDTH = 600;

// The parts of a window for a room `room.width` CSS pixels wide and `room.height` high, each
// {x0, y0, width, height, ids}, or null for the whole window. The fewest bands that draw every
// gauge at least twice as large as the whole window fitted in the room; three at most, and only
// when they draw them at least a quarter larger.
export function portraitParts(instances, win, room) {
  if (room.width >= PHONE_WIDTH) return null;
  const placed = instances.filter((i) => i.placement && i.placement.width > 0);
  const whole = Math.min(room.width / win.width, room.height / win.height);
  let parts = null;
  for (let bands = 2; bands <= 3; ++bands) {
    const lists = Array.from({ length: bands }, () => []);
    for (const i of placed) {
      const middle = i.placement.x + i.placement.width / 2;
      lists[Math.min(bands - 1, Math.max(0, Math.floor(middle / win.width * bands)))].push(i);
    }
    parts = lists.filter((l) => l.length).map((list) => ({ ...boxOf(list, win), ids: new Set(list.map((i) => i.id)) }));
    if (parts.length < 2) return null;
    if (Math.min(...parts.map((p) => room.width / p.width)) >= whole * 2) return parts;
  }
  return Math.min(...parts.map((p) => room.width / p.width)) >= whole * 1.25 ? parts : null;
}
