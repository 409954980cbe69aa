#!/usr/bin/env bash
# End-to-end test of the FlightGear link against a real FlightGear: installs flightgear and xvfb
# when missing, starts fgfs headless and flying (the c172p at 3000 ft and 90 knots), starts
# `panelhost --source flightgear console`, and checks through the control API that airspeed,
# altitude and engine speed follow FlightGear and that a throttle change on the panel changes
# FlightGear's engine speed. Not part of scripts/test.sh: FlightGear's data is about 2 GB.
#
# Needs a debug (or PANEL_BUILD) build. FG_IN_PORT and FG_OUT_PORT choose the UDP ports (default
# 5500 and 5501); FG_WAIT the seconds to wait for FlightGear's first packet (default 180).
set -euo pipefail
cd "$(dirname "$0")/.."
build=${PANEL_BUILD:-build/debug}
exe=$PWD/$build/host/panelhost
in_port=${FG_IN_PORT:-5500}
out_port=${FG_OUT_PORT:-5501}
wait_seconds=${FG_WAIT:-180}
if [ ! -x "$exe" ]; then
  echo "flightgear-test: $exe is missing; build first (cmake --preset debug && cmake --build --preset debug)" >&2
  exit 1
fi
if [ ! -x /usr/games/fgfs ] || ! command -v xvfb-run >/dev/null; then
  sudo_=""; [ "$(id -u)" -ne 0 ] && sudo_=sudo
  $sudo_ apt-get install -y --no-install-recommends flightgear xvfb
fi

work=$(mktemp -d)
mkdir -p "$work/fghome" "$work/sim"
fg_pid=
ph_pid=
stop() {
  [ -n "$ph_pid" ] && kill "$ph_pid" 2>/dev/null || true
  # xvfb-run's children (fgfs and Xvfb) go with their process group.
  if [ -n "$fg_pid" ]; then
    kill -TERM -- "-$fg_pid" 2>/dev/null || true
    sleep 2
    kill -KILL -- "-$fg_pid" 2>/dev/null || true  # Xvfb outlives xvfb-run otherwise
  fi
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap stop EXIT

# Rendering cut down so that software GL under Xvfb keeps real time; DBUS_FATAL_WARNINGS=0 or fgfs
# aborts at start on a D-Bus assertion. FG_HOME keeps the user's own FlightGear settings out.
echo "flightgear-test: starting fgfs (the first packet comes after 10 to 30 s)"
setsid env DBUS_FATAL_WARNINGS=0 FG_HOME="$work/fghome" \
  xvfb-run -a -s "-screen 0 640x480x24" /usr/games/fgfs \
  --data="$PWD/flightgear" --aircraft=c172p \
  --state=auto --altitude=3000 --vc=90 --heading=270 \
  --geometry=320x240 --max-fps=30 --disable-clouds --disable-clouds3d --fog-disable \
  --disable-specular-highlight --prop:/sim/rendering/shaders/quality-level=0 \
  --prop:/sim/rendering/shadows/enabled=false --prop:/sim/rendering/draw-mask/terrain=false \
  --prop:/sim/rendering/draw-mask/models=false --prop:/sim/rendering/draw-mask/aircraft=false \
  --disable-hud --disable-panel --disable-terrasync --disable-real-weather-fetch \
  --disable-ai-traffic --disable-ai-models --disable-sound --timeofday=noon \
  --generic=socket,out,20,127.0.0.1,"$in_port",udp,skelvan \
  --generic=socket,in,20,127.0.0.1,"$out_port",udp,skelvan \
  >"$work/fgfs.log" 2>&1 &
fg_pid=$!

# The console on two FIFOs, open in this shell so that pipelines and $(...) reach them too.
mkfifo "$work/to-panel" "$work/from-panel"
"$exe" --root "$work/sim" --source flightgear --fg-in "127.0.0.1:$in_port" \
  --fg-out "127.0.0.1:$out_port" console <"$work/to-panel" >"$work/from-panel" \
  2>"$work/panelhost.log" &
ph_pid=$!
exec 3>"$work/to-panel" 4<"$work/from-panel"

ask() {
  kill -0 "$ph_pid" 2>/dev/null || fail "panelhost stopped"
  echo "$1" >&3
  local answer=""
  read -r -t 30 answer <&4 || true
  echo "$answer"
}
field() { grep -o "\"$1\":[^,}]*" | head -n 1 | cut -d: -f2 | tr -d '"'; }
value() { ask "{\"cmd\":\"get\",\"token\":\"$1\"}" | field value; }
# Host updates at about the real rate, so that FlightGear's newest packet shows at each.
steps() { for _ in $(seq "$1"); do ask '{"cmd":"step"}' >/dev/null; sleep 0.05; done; }
fail() {
  echo "flightgear-test: FAILED: $*" >&2
  echo "--- panelhost log" >&2; cat "$work/panelhost.log" >&2 || true
  echo "--- fgfs log (tail)" >&2; tail -n 20 "$work/fgfs.log" >&2 || true
  exit 1
}
above() { awk -v a="$1" -v b="$2" 'BEGIN { exit !(a > b) }'; }

start=$(date +%s)
until ask '{"cmd":"status"}' | grep -q '"live":true'; do
  [ $(( $(date +%s) - start )) -gt "$wait_seconds" ] && fail "no packet from FlightGear in $wait_seconds s"
  kill -0 "$fg_pid" 2>/dev/null || fail "fgfs stopped"
  steps 18
done
echo "flightgear-test: first packet after $(( $(date +%s) - start )) s"
# The c172p's in-air start sets its throttle and starter itself and starts the engine.
start=$(date +%s)
until above "$(value engine_speed)" $(( 1500 * 10 / 19 )); do
  [ $(( $(date +%s) - start )) -gt "$wait_seconds" ] && fail "the c172p's engine did not start in $wait_seconds s"
  steps 18
done
steps 90

airspeed=$(value airspeed); altitude=$(value altitude); rpm=$(value engine_speed)
echo "flightgear-test: airspeed $airspeed kt, altitude $altitude ft, engine $(awk -v r="$rpm" 'BEGIN{print r*1.9}') rpm"
above "$airspeed" 40 || fail "airspeed $airspeed kt: not flying"
above "$altitude" 1000 || fail "altitude $altitude ft: not at 3000 ft"
above "$rpm" $(( 1500 * 10 / 19 )) || fail "engine speed token $rpm: the engine does not run"

steps 90
altitude2=$(value altitude); airspeed2=$(value airspeed)
[ "$altitude2" != "$altitude" ] || [ "$airspeed2" != "$airspeed" ] || fail "the gauges do not follow FlightGear"

status=$(ask '{"cmd":"status"}')
echo "flightgear-test: $(echo "$status" | grep -o '"source":{[^}]*}')"

# Throttle to idle on the panel: FlightGear's engine slows.
before=$rpm
ask '{"cmd":"control","name":"throttle","value":0.0}' | grep -q '"ok":true' || fail "throttle control refused"
steps 180
after=$(value engine_speed)
echo "flightgear-test: engine $(awk -v r="$before" 'BEGIN{print r*1.9}') rpm before, $(awk -v r="$after" 'BEGIN{print r*1.9}') rpm after the throttle went to idle"
above "$before" "$(awk -v a="$after" 'BEGIN{print a + 300 / 1.9}')" || fail "the throttle did not slow FlightGear's engine"
throttle=$(value throttle_lever)
above 0.05 "$throttle" || fail "FlightGear's throttle reads $throttle after the panel set idle"
echo "flightgear-test: passed"
