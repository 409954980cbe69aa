// The host's addresses: the control API, and the update stream the page is drawn from. Every
// address that shows or acts on the flight carries the access token of the page's own address.

export function createNet(token) {
  const withToken = (url) => token ? `${url}${url.includes('?') ? '&' : '?'}token=${encodeURIComponent(token)}` : url;

  async function api(command) {
    const response = await fetch(withToken('/api'), {
      method: 'POST', headers: { 'Content-Type': 'application/json' }, body: JSON.stringify(command),
    });
    return response.json();
  }
  // Mouse commands keep their order: a release must never overtake its press.
  let mouseChain = Promise.resolve();
  function sendInOrder(command) {
    const sent = mouseChain.then(() => api(command));
    mouseChain = sent.catch(() => {});
    return sent;
  }
  return { token, withToken, api, sendInOrder };
}

// The update stream: each event is one frame of changes for `onFrame`. `show(text, good, title)`
// puts the connection's state on the status line.
export function createStream({ net, onFrame, show }) {
  let events = null;

  function connect() {
    if (events) events.close();
    events = new EventSource(net.withToken('/events'));
    events.onopen = () => show('connected', true);
    events.onerror = () => {
      // EventSource reconnects by itself; the new stream starts with everything.
      show('reconnecting…', false);
      // A stream that the server refused (an address without the token or with a wrong one, a
      // server shutting down) is not tried again by the browser.
      if (events.readyState === EventSource.CLOSED) refused();
    };
    events.onmessage = (m) => onFrame(JSON.parse(m.data));
  }

  async function refused() {
    let status = 0;
    try {
      status = (await fetch(net.withToken('/api'), {
        method: 'POST', headers: { 'Content-Type': 'application/json' }, body: '{"cmd":"status"}',
      })).status;
    } catch (_) { /* the server is gone: try again below */ }
    if (status === 401) {
      show(net.token ? 'wrong access token' : 'access token needed', false,
        'Open the address that panelhost printed, with its ?token=…');
      return;
    }
    setTimeout(connect, 2000);
  }

  // Drops the stream, as around a lost connection (the tests' and measurements' own use).
  function disconnect() {
    if (events) events.close();
    show('disconnected', false);
  }
  return { connect, disconnect };
}
