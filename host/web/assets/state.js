// What the page knows of the panel, as the stream has told it, and the views that show it. One
// object, made by main.js and handed to the modules that read or change it (and to the scripts
// that drive the page, as window.skelvanPanel.state).

export function makeState(dimmer) {
  return {
    meta: null,
    instances: new Map(),   // id -> instance (meta)
    lists: new Map(),       // id -> display list
    views: new Map(),       // window id (the popped-out instance's id, "ID/N" for a part) -> view
    catalogs: new Map(),    // module -> Map(bitmap id -> {window, overlay, ...}) | 'loading'
    areas: new Map(),       // module -> Map(gauge name -> [{box: [x, y, w, h], cursor}]) | 'loading'
    images: new Map(),      // "module/id/variant" -> {image, ready}
    status: null,
    sizeMode: 'fit',
    zoom: 1,                // on top of fit or true size
    dimmer,
  };
}

// The figures the tests and measurements read: frames drawn, script time per frame, the display
// frame times of the frames drawn, events, the frames each view's canvas was drawn in (by its key
// in state.views) and the latest boxes drawn ({view, box: [x0, y0, x1, y1]} in the window's
// device pixels).
export const makeStats = () => ({ frames: 0, scriptMs: [], frameTimes: [], lastDraw: 0, messages: 0, draws: {}, regions: [] });

// A view is one canvas: a whole window, a part of one (an upright phone's), or (popped out) one
// gauge. Its instances in drawing order.
export function viewInstances(state, view) {
  if (!state.meta) return [];
  if (view.only) return state.meta.instances.filter((i) => i.id === view.only);
  if (view.group) return state.meta.instances.filter((i) => view.group.has(i.id));
  return state.meta.instances.filter((i) => i.window === view.id);
}

// The views that show an instance.
export const viewsOf = (state, id, windowId) =>
  [...state.views.values()].filter((v) => v.id === windowId && (!v.only || v.only === id) && (!v.group || v.group.has(id)));

// The view that fills the panel area (the main window, or the pop-out's one view).
export const mainView = (state) => [...state.views.values()].find((v) => v.main);
