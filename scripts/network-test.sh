#!/usr/bin/env bash
# The panel on a phone across a real network: two network namespaces of this test's own, "panel"
# (the simulator's machine) and "phone", joined by a veth pair with addresses that exist only inside
# them (198.18.0.0/15 is set aside for testing network devices). `panelhost serve --bind 0.0.0.0`
# runs in the first, Chromium as a phone in the second, opening the address that serve printed.
# The namespaces go when the test ends, also on failure. Where namespaces cannot be made (no
# privilege), the test says so and is skipped with that reason.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${PANEL_BUILD:-build/debug}
exe=$PWD/$build/host/panelhost
[ -x "$exe" ] || { echo "network-test: $exe is missing; build first" >&2; exit 1; }
[ -d tests/browser/node_modules/playwright-core ] ||
  (cd tests/browser && npm ci --no-audit --no-fund --loglevel=error)

id=$$
panel_ns=panel-test-panel-$id
phone_ns=panel-test-phone-$id
panel_ip=198.18.0.1
phone_ip=198.18.0.2
work=$(mktemp -d)
pid=
cleanup() {
  [ -n "$pid" ] && kill -TERM "$pid" 2>/dev/null && wait "$pid" 2>/dev/null || true
  ip netns del "$panel_ns" 2>/dev/null || true
  ip netns del "$phone_ns" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

if ! command -v ip >/dev/null || ! ip netns add "$panel_ns" 2>"$work/why"; then
  echo "network-test: skipped: cannot make a network namespace ($(cat "$work/why" 2>/dev/null || echo 'no ip command'))"
  echo "# skipped: no network namespaces here"
  exit 0
fi
ip netns add "$phone_ns"
ip link add "veth-pa$id" netns "$panel_ns" type veth peer name "veth-ph$id" netns "$phone_ns"
ip -n "$panel_ns" addr add "$panel_ip/30" dev "veth-pa$id"
ip -n "$phone_ns" addr add "$phone_ip/30" dev "veth-ph$id"
for ns in "$panel_ns" "$phone_ns"; do
  ip -n "$ns" link set lo up
done
ip -n "$panel_ns" link set "veth-pa$id" up
ip -n "$phone_ns" link set "veth-ph$id" up

mkdir -p "$work/sim"
ip netns exec "$panel_ns" "$exe" --root "$work/sim" serve --bind 0.0.0.0 --port 8080 \
  >"$work/serve.log" 2>&1 &
pid=$!
url=
for _ in $(seq 200); do
  url=$(grep -o "http://$panel_ip:[^ ]*" "$work/serve.log" | head -n 1 || true)
  [ -n "$url" ] && break
  kill -0 "$pid" 2>/dev/null || { cat "$work/serve.log" >&2; exit 1; }
  sleep 0.1
done
if [ -z "$url" ]; then
  echo "network-test: serve printed no address on $panel_ip" >&2
  cat "$work/serve.log" >&2
  exit 1
fi
echo "network-test: the phone opens $url"
# The phone cannot reach the loopback address of the panel's machine, only the printed one.
PANEL_URL=$url PANEL_ARTIFACTS=$PWD/$build/browser \
  ip netns exec "$phone_ns" node --test tests/network/phone.test.mjs
