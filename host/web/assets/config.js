// The page's settings: what the address asks for, the fixed figures of the panel, and the choices
// the browser keeps for the pilot. Nothing here touches the page, so that the other modules' tests
// can import it in node.

// ?token= is the access token for the API and the stream; ?window=ID and ?instance=NAME show one
// panel window or one gauge alone (pop-outs for more screens); ?scale=N draws N CSS pixels per
// panel pixel; ?smooth=0 shows each host update as it comes, for pixel comparisons with the host;
// ?fps=N draws at most N frames a second (1 to 60; anything else leaves the kept choice).
export function readOptions(search) {
  const params = new URLSearchParams(search);
  return {
    token: params.get('token') || '',
    fixedScale: params.has('scale') ? Number(params.get('scale')) : null,
    popout: params.has('instance') ? { instance: params.get('instance') }
      : params.has('window') ? { window: Number(params.get('window')) } : null,
    smooth: params.get('smooth') !== '0',
    fps: frameRate(params.get('fps')),
  };
}

// A frame rate as the address gives it: a number from 1 to 60, else null.
export function frameRate(text) {
  if (text === null || !/^\s*\d+(\.\d+)?\s*$/.test(text)) return null;
  const n = Number(text);
  return n >= 1 && n <= 60 ? n : null;
}

// The battery choice: the needles glide at this many frames a second rather than the display's.
export const BATTERY_FPS = 20;

// How long a frame asked for at `now` waits when the last one was drawn at `last` and at most `fps`
// frames a second are drawn (ms; 0: draw at the next display frame). A frame may come up to 4 ms
// early, as the display's frames do not fall on the exact millisecond; from 60 a second on, every
// display frame may draw.
export function frameWait(now, last, fps) {
  if (!(fps > 0 && fps < 60)) return 0;
  return Math.max(0, last + 1000 / fps - 4 - now);
}

export const BACKGROUND = '#2e3134';          // the panel's dark grey, as the Cairo backend fills it
export const FONT_ADVANCE = 1229 / 2048;       // every glyph of Liberation Mono ("Courier New") in em
export const CURSOR_UP = 1, CURSOR_DOWN = 2;
const arrow = (d) => `url("data:image/svg+xml,${encodeURIComponent(
  `<svg xmlns='http://www.w3.org/2000/svg' width='24' height='24'><path d='${d}' fill='white' stroke='black' stroke-width='1.5'/></svg>`)}") 12 12`;
export const CURSORS = {
  [CURSOR_UP]: `${arrow('M12 2 L21 13 L15 13 L15 22 L9 22 L9 13 L3 13 Z')}, n-resize`,
  [CURSOR_DOWN]: `${arrow('M12 22 L21 11 L15 11 L15 2 L9 2 L9 11 L3 11 Z')}, s-resize`,
  5: 'pointer',
};
// A touch this close to a mouse area (CSS pixels), and nearer to it than to any other, goes to it.
export const TOUCH_REACH = 8;
// A touch within a square of 9 mm (CSS millimetres, 96 CSS pixels to the inch) about a smaller
// area's middle goes to it: a fingertip's size, whatever the area is drawn at.
export const TOUCH_TARGET = 9 * 96 / 25.4;
// Dragging on a knob turns it one click per this many CSS pixels.
export const KNOB_DRAG_STEP = 10;
// Panel lighting: the panel is multiplied by the colour; the text boxes stay lit, the lamps dim less.
export const DIMMERS = {
  off: null,
  dusk: { panel: '#8f877d', lamps: null },
  night: { panel: '#4d4339', lamps: '#b3aaa0' },
};

// The choices the browser keeps (side panel, flight controls, lighting, spring keys); a private
// window without storage keeps none.
export const stored = (key, fallback) => { try { return localStorage.getItem(`skelvan.${key}`) ?? fallback; } catch (_) { return fallback; } };
export const store = (key, value) => { try { localStorage.setItem(`skelvan.${key}`, value); } catch (_) { /* private mode */ } };
