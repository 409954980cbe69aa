// A screen for every window and gauge: the side panel's "Screens" menu lists them by name, each
// with its pop-out's address (and, when the page is served on the network, that address as a QR
// code for another device's camera). The names are the pilot's words for the gauges; a gauge this
// table does not know is called by its registration name.

const NAMES = {
  Airspeed: 'Airspeed indicator',
  Attitude: 'Attitude indicator',
  Altimeter_ft: 'Altimeter, feet',
  Altimeter_mtr: 'Altimeter, metres',
  VSI: 'Vertical speed indicator',
  Slip: 'Slip indicator',
  Compass: 'Compass',
  Fuelpres: 'Fuel pressure',
  Flydat: 'Engine monitor',
  Flydatwarning: 'Engine warning lamp',
  Chargewarning: 'Charge warning lamp',
  Fuelwarning: 'Fuel warning lamp',
  Icom: 'COM radio',
  Masterswitch: 'Master switch',
  Magnetos: 'Magnetos',
  Startbutton: 'Starter button',
  Switches: 'Switches',
  Throttle: 'Throttle',
  Flap_trim_handle: 'Flap and trim handle',
  ICON_Q4D: 'Flight computer icon',
  Q4D: 'Flight computer',
};

// A gauge instance's name for people: "Altimeter, feet", the second placement "Altimeter, feet (2)".
export function readableName(inst) {
  const name = NAMES[inst.gauge] || inst.gauge.replace(/_/g, ' ');
  const copy = /#(\d+)$/.exec(inst.id);
  return copy ? `${name} (${copy[1]})` : name;
}

// The page's address names this machine alone: a QR code of it would be no use to another device.
export const servedOnTheNetwork = (hostname) =>
  !/^(127\.\d+\.\d+\.\d+|localhost|\[::1\]|::1)$/i.test(hostname);

// Pop-out addresses, without the token (net.withToken adds it).
export const windowAddress = (id) => `/?window=${id}`;
export const instanceAddress = (id) => `/?instance=${encodeURIComponent(id)}`;

// The menu: `box` is filled again whenever the windows or instances change.
export function createScreens({ state, net, box }) {
  let shown = '';
  const onNetwork = servedOnTheNetwork(location.hostname);

  function entry(name, address) {
    const row = document.createElement('li');
    const link = document.createElement('a');
    link.href = net.withToken(address);
    link.target = '_blank';
    link.rel = 'noopener';
    link.textContent = name;
    row.append(link);
    if (onNetwork) {
      const qr = document.createElement('button');
      qr.type = 'button';
      qr.textContent = 'QR';
      qr.title = `${name} on another device: scan the code`;
      qr.setAttribute('aria-label', `QR code for ${name}`);
      qr.setAttribute('aria-expanded', 'false');
      let image = null;
      qr.addEventListener('click', () => {
        if (!image) {
          image = document.createElement('img');
          image.className = 'qr';
          image.alt = `QR code of ${link.href}`;
          image.src = net.withToken(`/qr.svg?text=${encodeURIComponent(link.href)}`);
          row.append(image);
        } else {
          image.hidden = !image.hidden;
        }
        qr.setAttribute('aria-expanded', String(!image.hidden));
      });
      row.append(qr);
    }
    return row;
  }

  function update() {
    const meta = state.meta;
    if (!meta) return;
    const key = JSON.stringify([meta.windows.map((w) => [w.id, w.title]), meta.instances.map((i) => i.id)]);
    if (key === shown) return;
    shown = key;
    const windows = document.createElement('ul');
    for (const w of meta.windows) windows.append(entry(w.title, windowAddress(w.id)));
    const gauges = document.createElement('ul');
    const sorted = [...meta.instances].sort((a, b) => readableName(a).localeCompare(readableName(b)));
    for (const i of sorted) gauges.append(entry(readableName(i), instanceAddress(i.id)));
    const title = (text) => Object.assign(document.createElement('h3'), { textContent: text });
    box.replaceChildren(title('Windows'), windows, title('Gauges'), gauges);
  }

  return { update };
}
