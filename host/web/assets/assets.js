// The modules' pictures and mouse areas, fetched once each and kept: the bitmap catalogs, the
// pictures by variant (a module's all in one atlas, cut into one picture each), and what is made
// from them at the canvas's resolution (a companion's window as a clip path, its overlay as a ready
// copy). `changed()` is called when something arrives that a drawing waited for.

import { canvasMatrix } from './geometry.js';
import { parseAreas } from './aim.js';

export function createAssets({ state, net, changed }) {
  function loadCatalog(module) {
    if (state.catalogs.has(module)) return;
    state.catalogs.set(module, 'loading');
    atlasOf(module, 'keyed');  // beside the catalog, not after it: most pictures in one round trip
    fetch(net.withToken(`/bitmaps/${module}.json`)).then((r) => r.json()).then((list) => {
      const byId = new Map();
      const sheets = new Set();
      for (const b of list) {
        byId.set(b.id, b);
        for (const place of Object.values(b.atlas || {})) sheets.add(place[0]);
      }
      state.catalogs.set(module, byId);
      // Every sheet at once: the windows and overlays are not asked for one after the other as
      // the drawing comes to them.
      for (const sheet of sheets) atlasOf(module, sheet);
      changed();
    }).catch(() => state.catalogs.delete(module));
  }

  // The clickable areas of each gauge, in gauge pixels (aim.js reads them).
  function loadAreas(module) {
    if (state.areas.has(module)) return;
    state.areas.set(module, 'loading');
    net.api({ cmd: 'inspect', module }).then((a) => {
      state.areas.set(module, parseAreas(a.inspect));
    }).catch(() => state.areas.delete(module));
  }

  // A module's pictures of one variant in one PNG (a sheet), at the places its catalog gives: a
  // request or a few for a module, not one a picture; decoded off the page's thread.
  const atlases = new Map();  // "module/sheet" -> Promise of an ImageBitmap
  function atlasOf(module, sheet) {
    const key = `${module}/${sheet}`;
    let atlas = atlases.get(key);
    if (!atlas) {
      atlas = fetch(net.withToken(`/atlas/${module}/${sheet}.png`)).then((r) => {
        if (!r.ok) throw new Error(`no ${sheet} atlas for ${module}`);
        return r.blob();
      }).then((blob) => createImageBitmap(blob));
      atlas.catch(() => atlases.delete(key));  // asked for again by the next picture
      atlases.set(key, atlas);
    }
    return atlas;
  }

  // A window comes as a grey picture (white where the sprite shows): the grey becomes its alpha.
  function greyToAlpha(image) {
    const c = document.createElement('canvas');
    c.width = image.width;
    c.height = image.height;
    const ctx = c.getContext('2d');
    ctx.drawImage(image, 0, 0);
    const pixels = ctx.getImageData(0, 0, c.width, c.height);
    const d = pixels.data;
    for (let i = 0; i < d.length; i += 4) {
      d[i + 3] = d[i];
      d[i] = d[i + 1] = d[i + 2] = 255;
    }
    ctx.putImageData(pixels, 0, 0);
    return c;
  }

  // The picture, or null while it (or the module's catalog) loads; the window is redrawn when it
  // arrives. Cut from the module's atlas, or fetched alone where the catalog places it in none.
  function picture(module, id, variant) {
    const catalog = state.catalogs.get(module);
    if (!(catalog instanceof Map)) {
      loadCatalog(module);
      return null;
    }
    const key = `${module}/${id}/${variant}`;
    let entry = state.images.get(key);
    if (!entry) {
      entry = { image: null, ready: false };
      state.images.set(key, entry);
      const arrived = (image) => {
        entry.image = variant === 'window' ? greyToAlpha(image) : image;
        entry.ready = true;
        changed();
      };
      const alone = () => {
        const image = new Image();
        image.onload = () => arrived(image);
        image.src = net.withToken(`/bitmap/${module}/${id}/${variant}.png`);
      };
      const place = catalog.get(id)?.atlas?.[variant];
      if (place) {
        const [sheet, ...box] = place;
        atlasOf(module, sheet).then((atlas) => createImageBitmap(atlas, ...box)).then(arrived, alone);
      }
      else alone();
    }
    return entry.ready ? entry.image : null;
  }

  // A companion's window as a path of its see-through pixels, in the picture's own pixels: rows of
  // spans, each span with the rows below it that have the same spans. Sprites behind the window are
  // drawn on the panel through it as a clip, so that a frame turns them once, on the panel itself,
  // and nothing is copied between canvases.
  const windowPaths = new Map();
  function windowPath(module, id) {
    const key = `${module}/${id}`;
    let path = windowPaths.get(key);
    if (path) return path;
    const mask = picture(module, id, 'window');
    if (!mask) return null;
    const w = mask.width, h = mask.height;
    const alpha = mask.getContext('2d').getImageData(0, 0, w, h).data;
    const spansOf = (y) => {
      const spans = [];
      for (let x = 0; x < w;) {
        while (x < w && alpha[(y * w + x) * 4 + 3] < 128) ++x;
        const x0 = x;
        while (x < w && alpha[(y * w + x) * 4 + 3] >= 128) ++x;
        if (x > x0) spans.push(x0, x);
      }
      return spans.join();
    };
    path = new Path2D();
    for (let y = 0; y < h;) {
      const spans = spansOf(y);
      let y1 = y + 1;
      while (y1 < h && spansOf(y1) === spans) ++y1;
      const xs = spans ? spans.split(',').map(Number) : [];
      for (let n = 0; n < xs.length; n += 2) path.rect(xs[n], y, xs[n + 1] - xs[n], y1 - y);
      y = y1;
    }
    windowPaths.set(key, path);
    return path;
  }

  // A companion's window or overlay, drawn once at the canvas's resolution over a gauge's box
  // (device pixels from (bx, by)), so that cutting a sprite by it or covering it each frame is a
  // plain copy. Companions do not move.
  const companionCache = new Map();
  function companionPicture(module, id, variant, t, clip, k, smooth) {
    const key = `${module}/${id}/${variant}/${k}/${t.join()}/${clip.x},${clip.y},${clip.width},${clip.height}`;
    let entry = companionCache.get(key);
    if (entry) return entry;
    const image = picture(module, id, variant);
    if (!image) return null;
    const bx = Math.floor(clip.x * k), by = Math.floor(clip.y * k);
    const bw = Math.ceil((clip.x + clip.width) * k) - bx, bh = Math.ceil((clip.y + clip.height) * k) - by;
    const canvas = document.createElement('canvas');
    canvas.width = bw;
    canvas.height = bh;
    const mc = canvas.getContext('2d');
    mc.imageSmoothingEnabled = smooth;
    mc.setTransform(...canvasMatrix(k, t, bx, by));
    mc.drawImage(image, 0, 0);
    if (companionCache.size > 64) companionCache.clear();  // a resized window leaves old ones behind
    entry = { canvas, bx, by, bw, bh };
    companionCache.set(key, entry);
    return entry;
  }

  return { loadCatalog, loadAreas, picture, windowPath, companionPicture };
}
