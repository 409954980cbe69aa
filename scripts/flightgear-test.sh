#!/usr/bin/env bash
# End-to-end test of the FlightGear link against a real FlightGear: installs flightgear and xvfb
# when missing, starts fgfs headless, starts `panelhost --source flightgear console` and works the
# panel through its control API. Three flights, each with its own fgfs:
#
#   skelvan-ground  our aircraft (flightgear/Aircraft/Skelvan) cold on the runway: the panel's own
#                   switches, magnetos, throttle and START button start the engine; after a warm-up
#                   the Flydat shows rpm, exhaust gas, cylinder head and oil in their bands and no
#                   alarm; the panel's throttle moves FlightGear's rpm. The toe brakes are held (a
#                   pilot's feet, not a panel control).
#   skelvan-air     the Skelvan in the air at 3000 ft and 74 kt, master, magnetos and 72 % throttle
#                   set on fgfs's command line: START from the panel, then hands off it holds
#                   roughly level.
#   c172p           FlightGear's c172p at 3000 ft and 90 kt (its own scripts start the engine):
#                   airspeed, altitude and engine speed follow FlightGear; the panel's throttle
#                   slows it.
#
# Not part of scripts/test.sh: FlightGear's data is about 2 GB. Needs a debug (or PANEL_BUILD)
# build. FG_CASES chooses flights (default "skelvan-ground skelvan-air c172p"); FG_IN_PORT and
# FG_OUT_PORT the UDP ports (default 5500 and 5501); FG_WAIT the seconds to wait for FlightGear's
# first packet (default 300); FG_EXTRA_ARGS more fgfs options (for example a third --generic to
# record the packets).
set -euo pipefail
cd "$(dirname "$0")/.."
repo=$PWD
build=${PANEL_BUILD:-build/debug}
exe=$repo/$build/host/panelhost
in_port=${FG_IN_PORT:-5500}
out_port=${FG_OUT_PORT:-5501}
wait_seconds=${FG_WAIT:-300}
cases=${FG_CASES:-skelvan-ground skelvan-air c172p}
if [ ! -x "$exe" ]; then
  echo "flightgear-test: $exe is missing; build first (cmake --preset debug && cmake --build --preset debug)" >&2
  exit 1
fi
if [ ! -x /usr/games/fgfs ] || ! command -v xvfb-run >/dev/null; then
  sudo_=""; [ "$(id -u)" -ne 0 ] && sudo_=sudo
  $sudo_ apt-get install -y --no-install-recommends flightgear xvfb xauth
fi

work=$(mktemp -d)
fg_pid=
ph_pid=
stop_flight() {
  { exec 3>&- 4<&-; } 2>/dev/null || true
  [ -n "$ph_pid" ] && kill "$ph_pid" 2>/dev/null || true
  # xvfb-run's children (fgfs and Xvfb) go with their process group.
  if [ -n "$fg_pid" ]; then
    kill -TERM -- "-$fg_pid" 2>/dev/null || true
    sleep 2
    kill -KILL -- "-$fg_pid" 2>/dev/null || true # Xvfb outlives xvfb-run otherwise
  fi
  wait 2>/dev/null || true
  fg_pid= ph_pid=
}
trap 'stop_flight; rm -rf "$work"' EXIT

fail() {
  echo "flightgear-test: FAILED: $*" >&2
  echo "--- panelhost log" >&2; cat "$work/panelhost.log" >&2 || true
  echo "--- fgfs log (tail)" >&2; tail -n 20 "$work/fgfs.log" >&2 || true
  exit 1
}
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
above() { awk -v a="$1" -v b="$2" 'BEGIN { exit !(a > b) }'; }
calc() { awk "BEGIN { printf \"%.1f\", $* }"; }
rpm() { calc "$(value engine_speed) * 1.9"; }      # the token's unit (docs/tokens.md)
celsius() { calc "($(value "$1") - 428) * 5 / 9"; } # the temperature tokens' unit
click() { ask "{\"cmd\":\"click\",\"instance\":\"$1\",\"x\":$2,\"y\":$3}" | grep -q '"hit":true' || fail "click on $1 ($2, $3) hit nothing"; }
control() { ask "{\"cmd\":\"control\",\"name\":\"$1\",\"value\":$2}" | grep -q '"ok":true' || fail "control $1=$2 refused"; }

# fly AIRCRAFT FGFS-OPTIONS...: fgfs headless with the panel's protocol and panelhost's console on
# two FIFOs (open in this shell, so that pipelines and $(...) reach them too), until the first packet.
fly() {
  local aircraft=$1
  shift
  rm -rf "$work/fghome" "$work/sim" "$work/to-panel" "$work/from-panel"
  mkdir -p "$work/fghome" "$work/sim"
  # Rendering cut down so that software GL under Xvfb keeps real time; DBUS_FATAL_WARNINGS=0 or
  # fgfs aborts at start on a D-Bus assertion. FG_HOME keeps the user's own settings out.
  echo "flightgear-test: $aircraft: starting fgfs (the first packet comes after 20 s to a few minutes)"
  setsid env DBUS_FATAL_WARNINGS=0 FG_HOME="$work/fghome" \
    xvfb-run -a -s "-screen 0 640x480x24" /usr/games/fgfs \
    --fg-aircraft="$repo/flightgear/Aircraft" --data="$repo/flightgear" --aircraft="$aircraft" "$@" \
    --geometry=320x240 --max-fps=30 --disable-clouds --disable-clouds3d --fog-disable \
    --disable-specular-highlight --prop:/sim/rendering/shaders/quality-level=0 \
    --prop:/sim/rendering/shadows/enabled=false --prop:/sim/rendering/draw-mask/terrain=false \
    --prop:/sim/rendering/draw-mask/models=false --prop:/sim/rendering/draw-mask/aircraft=false \
    --disable-hud --disable-panel --disable-terrasync --disable-real-weather-fetch \
    --disable-ai-traffic --disable-ai-models --disable-sound --timeofday=noon \
    --generic=socket,out,18,127.0.0.1,"$in_port",udp,skelvan \
    --generic=socket,in,18,127.0.0.1,"$out_port",udp,skelvan ${FG_EXTRA_ARGS:-} \
    >"$work/fgfs.log" 2>&1 &
  fg_pid=$!
  mkfifo "$work/to-panel" "$work/from-panel"
  "$exe" --root "$work/sim" --source flightgear --fg-in "127.0.0.1:$in_port" \
    --fg-out "127.0.0.1:$out_port" console <"$work/to-panel" >"$work/from-panel" \
    2>"$work/panelhost.log" &
  ph_pid=$!
  exec 3>"$work/to-panel" 4<"$work/from-panel"
  local start
  start=$(date +%s)
  until ask '{"cmd":"status"}' | grep -q '"live":true'; do
    [ $(($(date +%s) - start)) -gt "$wait_seconds" ] && fail "no packet from FlightGear in $wait_seconds s"
    kill -0 "$fg_pid" 2>/dev/null || fail "fgfs stopped"
    steps 18
  done
  echo "flightgear-test: $aircraft: first packet after $(($(date +%s) - start)) s"
}
# Holds the panel's START button until the engine runs (at most 15 s).
start_engine() {
  ask '{"cmd":"press","instance":"Startbutton","x":50,"y":50}' | grep -q '"hit":true' || fail "the START button did not take the press"
  for _ in $(seq 15); do
    steps 18
    above "$(rpm)" 1300 && break
  done
  ask '{"cmd":"release"}' >/dev/null
  steps 36
  above "$(rpm)" 1000 || fail "the engine did not start: $(rpm) rpm"
  echo "flightgear-test: engine running at $(rpm) rpm"
}
# The Flydat's readings and its own warning (its limits, its lamp).
monitor() {
  echo "rpm $(rpm), exhaust gas $(celsius exhaust_gas_temperature) °C, cylinder head $(celsius cylinder_head_temperature) °C, oil $(celsius oil_temperature) °C at $(calc "$(value oil_pressure) / 2080") bar, fuel $(calc "$(value fuel_pressure) / 5200") bar, charging $(value charging) A"
}
warning() { ask '{"cmd":"named","name":"flydat.warning"}' | field value; }

skelvan_ground() {
  fly skelvan --prop:/controls/gear/brake-left=1 --prop:/controls/gear/brake-right=1
  # The panel's own controls: master, fuel pump (left switch), both magnetos, throttle cracked.
  click Masterswitch 63 63
  click Switches 19 25
  click Magnetos 25 43
  click Magnetos 75 43
  control throttle 0.05
  # FlightGear's own values come back in its next packets and win over the panel's.
  steps 90
  local switches
  switches="master $(value master_switch), magnetos $(value magneto_left) $(value magneto_right), fuel pump $(value fuel_pump), throttle $(value throttle_lever)"
  awk -v m="$(value master_switch)" -v l="$(value magneto_left)" -v r="$(value magneto_right)" \
    -v p="$(value fuel_pump)" -v t="$(value throttle_lever)" \
    'BEGIN { exit !(m == 1 && l == 1 && r == 1 && p == 1 && t > 0.04 && t < 0.06) }' ||
    fail "FlightGear did not take the panel's switches: $switches"
  start_engine
  control throttle 0.35
  echo "flightgear-test: warming up for 150 s"
  steps $((150 * 18))
  echo "flightgear-test: warm: $(monitor)"
  above "$(rpm)" 1450 || fail "the engine runs at $(rpm) rpm at 35 %"
  above "$(celsius exhaust_gas_temperature)" 380 && above 620 "$(celsius exhaust_gas_temperature)" ||
    fail "exhaust gas $(celsius exhaust_gas_temperature) °C: not the two-stroke's 380 to 620"
  above "$(celsius cylinder_head_temperature)" 60 || fail "the cylinder head did not warm"
  [ "$(warning)" = 0 ] || fail "the Flydat warns after the warm-up: $(monitor)"
  local before
  before=$(rpm)
  control throttle 1
  steps $((8 * 18))
  echo "flightgear-test: full power: $(monitor)"
  above "$(rpm)" "$(calc "$before + 1000")" || fail "the panel's throttle did not move FlightGear's rpm ($before to $(rpm))"
  [ "$(warning)" = 0 ] || fail "the Flydat warns at full power: $(monitor)"
  control throttle 0
  steps $((5 * 18))
  above "$(rpm)" 1000 || fail "the engine stopped at idle: $(rpm) rpm"
  stop_flight
}

skelvan_air() {
  fly skelvan --altitude=3000 --vc=74 --heading=270 \
    --prop:/controls/switches/master-bat=1 --prop:/controls/switches/master-alt=1 \
    --prop:/controls/switches/magnetos=3 --prop:/controls/engines/engine[0]/fuel-pump=1 \
    --prop:/controls/engines/current-engine/throttle=0.72
  start_engine
  steps $((30 * 18))
  local altitude airspeed
  altitude=$(value altitude)
  steps $((60 * 18))
  airspeed=$(value airspeed)
  local climb
  climb=$(calc "($(value altitude) - $altitude) * 0.3048 / 60")
  echo "flightgear-test: 72 %, hands off: $airspeed kt, $climb m/s; $(monitor)"
  above "$airspeed" 60 && above 90 "$airspeed" || fail "airspeed $airspeed kt at 72 %: not about 74"
  above "$climb" -1.5 && above 1.5 "$climb" || fail "$climb m/s at 72 %: not roughly level"
  [ "$(warning)" = 0 ] || fail "the Flydat warns in cruise: $(monitor)"
  stop_flight
}

c172p() {
  fly c172p --state=auto --altitude=3000 --vc=90 --heading=270
  # The c172p's in-air start sets its throttle and starter itself and starts the engine.
  local start
  start=$(date +%s)
  until above "$(rpm)" 1500; do
    [ $(($(date +%s) - start)) -gt "$wait_seconds" ] && fail "the c172p's engine did not start in $wait_seconds s"
    steps 18
  done
  steps 90
  local airspeed altitude before after
  airspeed=$(value airspeed)
  altitude=$(value altitude)
  before=$(rpm)
  echo "flightgear-test: airspeed $airspeed kt, altitude $altitude ft, engine $before rpm"
  above "$airspeed" 40 || fail "airspeed $airspeed kt: not flying"
  above "$altitude" 1000 || fail "altitude $altitude ft: not at 3000 ft"
  steps 90
  [ "$(value altitude)" != "$altitude" ] || [ "$(value airspeed)" != "$airspeed" ] ||
    fail "the gauges do not follow FlightGear"
  echo "flightgear-test: $(ask '{"cmd":"status"}' | grep -o '"source":{[^}]*}')"
  # Throttle to idle on the panel: FlightGear's engine slows.
  control throttle 0.0
  steps 180
  after=$(rpm)
  echo "flightgear-test: engine $before rpm before, $after rpm after the throttle went to idle"
  above "$before" "$(calc "$after + 300")" || fail "the throttle did not slow FlightGear's engine"
  above 0.05 "$(value throttle_lever)" || fail "FlightGear's throttle reads $(value throttle_lever) after the panel set idle"
  stop_flight
}

t0=$(date +%s)
for c in $cases; do
  case $c in
  skelvan-ground) skelvan_ground ;;
  skelvan-air) skelvan_air ;;
  c172p) c172p ;;
  *) fail "unknown flight $c (skelvan-ground, skelvan-air, c172p)" ;;
  esac
  echo "flightgear-test: $c passed ($(($(date +%s) - t0)) s so far)"
done
echo "flightgear-test: passed"
