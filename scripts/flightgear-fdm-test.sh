#!/usr/bin/env bash
# Batch tests of the Skelvan's flight model for FlightGear (flightgear/Aircraft/Skelvan): the
# standalone JSBSim program of Debian's flightgear package flies scripted flights far faster than
# real time (ground run, take-off, climb, cruise, power-off glide, stalls with flaps up and down),
# and each figure of docs/simulation.md must come out within 10 %. The built-in model flies the same
# procedures in `panelhost console` and its figures are printed beside them. A normal flight (ground
# start, warm-up, take-off, climb, cruise, glide) is then played through the real FlightGear link
# into the Flydat engine monitor, whose own alarm limits must stay quiet throughout.
#
# Installs flightgear when JSBSim is missing. Needs a debug (or PANEL_BUILD) build of panelhost.
# Not part of scripts/test.sh. FG_TABLE=FILE also writes the figure table as Markdown to FILE;
# FG_KEEP=1 keeps the work folder (JSBSim's scripts and CSV files, panelhost's log).
set -euo pipefail
cd "$(dirname "$0")/.."
repo=$PWD
build=${PANEL_BUILD:-build/debug}
exe=$repo/$build/host/panelhost
if [ ! -x "$exe" ]; then
  echo "flightgear-fdm-test: $exe is missing; build first (cmake --preset debug && cmake --build --preset debug)" >&2
  exit 1
fi
jsbsim=/usr/games/JSBSim
if [ ! -x "$jsbsim" ]; then
  sudo_=""; [ "$(id -u)" -ne 0 ] && sudo_=sudo
  $sudo_ apt-get install -y --no-install-recommends flightgear
fi

work=$(mktemp -d)
ph_pid=
cleanup() {
  [ -n "$ph_pid" ] && kill "$ph_pid" 2>/dev/null || true
  wait 2>/dev/null || true
  if [ -n "${FG_KEEP:-}" ]; then echo "flightgear-fdm-test: kept $work" >&2; else rm -rf "$work"; fi
}
trap cleanup EXIT
failures=0
fail() {
  echo "flightgear-fdm-test: FAILED: $*" >&2
  failures=$((failures + 1))
}
die() {
  echo "flightgear-fdm-test: $*" >&2
  exit 1
}

# ---- JSBSim ----------------------------------------------------------------------------------
# JSBSim alone looks for aircraft in ROOT/aircraft/NAME/NAME.xml.
mkdir -p "$work/root/aircraft" "$work/root/scripts"
ln -s "$repo/flightgear/Aircraft/Skelvan" "$work/root/aircraft/Skelvan"

# The columns of every run's CSV, after JSBSim's own time column.
columns=(velocities/vc-kts velocities/v-down-fps position/h-agl-ft
  propulsion/engine[0]/engine-rpm propulsion/engine[0]/set-running
  propulsion/engine[0]/fuel-flow-rate-gph aero/alpha-deg attitude/theta-deg attitude/phi-deg
  /systems/engine-monitor/egt-degc /systems/engine-monitor/cht-degc
  /systems/engine-monitor/oil-temperature-degc /systems/engine-monitor/oil-pressure-bar
  /systems/engine-monitor/fuel-pressure-bar /systems/electrical/amps gear/unit[0]/WOW
  gear/unit[1]/WOW propulsion/total-fuel-lbs attitude/psi-deg fcs/flap-pos-deg
  /controls/switches/starter /controls/switches/master-bat /controls/switches/magnetos
  /controls/engines/current-engine/throttle /controls/engines/engine[0]/fuel-pump)
# Column numbers for awk ($1 is the time).
c_kt=2 c_down=3 c_agl=4 c_rpm=5 c_run=6 c_gph=7 c_alpha=8 c_theta=9 c_phi=10 c_egt=11 c_cht=12
c_oilt=13 c_oilp=14 c_fuelp=15 c_amps=16 c_nose=17 c_main=18 c_fuel=19 c_psi=20 c_flaps=21
c_starter=22 c_master=23 c_mags=24 c_throttle=25 c_pump=26

# jsbsim NAME INIT END: flies the events on stdin from the cold cockpit (INIT init-ground or
# init-air) and leaves NAME.csv, one row every quarter second.
jsbsim() {
  local name=$1 init=$2 end=$3
  {
    echo "<?xml version=\"1.0\"?>"
    echo "<output name=\"$name.csv\" type=\"CSV\" rate=\"4\">"
    for c in "${columns[@]}"; do echo "  <property> $c </property>"; done
    echo "</output>"
  } >"$work/root/scripts/$name-log.xml"
  {
    cat <<EOF
<?xml version="1.0"?>
<runscript name="$name">
  <use aircraft="Skelvan" initialize="$init"/>
  <run start="0" end="$end" dt="0.008333333">
    <property value="1"> /systems/electrical/serviceable </property>
    <property value="0"> /controls/switches/master-bat </property>
    <property value="0"> /controls/switches/master-alt </property>
    <property value="0"> /controls/switches/magnetos </property>
    <property value="0"> /controls/switches/starter </property>
    <property value="0"> /controls/engines/current-engine/throttle </property>
    <property value="0"> /controls/engines/engine[0]/fuel-pump </property>
    <property value="0"> /controls/lighting/strobe </property>
    <property value="0"> /controls/lighting/landing-lights </property>
EOF
    cat
    echo "  </run>"
    echo "</runscript>"
  } >"$work/root/scripts/$name.xml"
  (cd "$work/root" && "$jsbsim" --root=. --script="scripts/$name.xml" \
    --logdirectivefile="scripts/$name-log.xml") >"$work/$name.log" 2>&1 ||
    die "JSBSim failed on $name: $(grep -i -m 3 -E 'error|exception' "$work/$name.log")"
  [ -s "$work/root/$name.csv" ] || die "JSBSim wrote no $name.csv"
}

# Events of the panel's own controls, as a pilot works them. START is held for 3 s.
start_engine() { # AT THROTTLE
  cat <<EOF
    <event name="switches and START"><condition> simulation/sim-time-sec ge $1 </condition>
      <set name="/controls/switches/master-bat" value="1"/>
      <set name="/controls/switches/master-alt" value="1"/>
      <set name="/controls/engines/engine[0]/fuel-pump" value="1"/>
      <set name="/controls/switches/magnetos" value="3"/>
      <set name="/controls/engines/current-engine/throttle" value="${2:-0.05}"/>
      <set name="/controls/switches/starter" value="1"/>
    </event>
    <event name="START released"><condition> simulation/sim-time-sec ge $(calc "$1 + 3") </condition>
      <set name="/controls/switches/starter" value="0"/>
    </event>
EOF
}
at() { # TIME PROPERTY VALUE [PROPERTY VALUE...]: sets controls at a time
  local t=$1; shift
  echo "    <event name=\"at $t s\"><condition> simulation/sim-time-sec ge $t </condition>"
  while [ $# -gt 0 ]; do echo "      <set name=\"$1\" value=\"$2\"/>"; shift 2; done
  echo "    </event>"
}
# The pilot's hands holding SPEED knots from FROM to UNTIL seconds: the pitch attitude from the
# speed error, the elevator from the attitude (a bare speed-to-elevator loop rides the phugoid),
# wings level. THETA is the attitude about right for the speed.
hold_speed() { # SPEED THETA FROM UNTIL
  cat <<EOF
    <event name="hold $1 kt" continuous="true">
      <condition> simulation/sim-time-sec ge $3
                  simulation/sim-time-sec lt $4 </condition>
      <set name="fcs/elevator-cmd-norm"><function><sum>
        <value>-0.1</value>
        <product><value>-0.15</value><difference>
          <sum><value>$2</value><product><value>0.6</value><difference>
            <property>velocities/vc-kts</property><value>$1</value></difference></product></sum>
          <property>attitude/theta-deg</property></difference></product>
        <product><value>3</value><property>velocities/q-rad_sec</property></product>
      </sum></function></set>
      <set name="fcs/aileron-cmd-norm"><function>
        <product><value>-0.05</value><property>attitude/phi-deg</property></product>
      </function></set>
    </event>
    <event name="hands off at $4 s"><condition> simulation/sim-time-sec ge $4 </condition>
      <set name="fcs/elevator-cmd-norm" value="0"/>
    </event>
EOF
}
level_wings() { # FROM
  cat <<EOF
    <event name="wings level" continuous="true">
      <condition> simulation/sim-time-sec ge $1 </condition>
      <set name="fcs/aileron-cmd-norm"><function>
        <product><value>-0.05</value><property>attitude/phi-deg</property></product>
      </function></set>
    </event>
EOF
}

# CSV helpers: mean and max of a column over [FROM, TO) seconds; the first time (and a column
# there) where an awk condition holds.
csv() { echo "$work/root/$1.csv"; }
mean() { awk -F, -v c="$2" -v a="$3" -v b="$4" 'NR > 1 && $1 >= a && $1 < b { s += $c; n++ }
  END { if (n) printf "%.4f", s / n; else print "nan" }' "$(csv "$1")"; }
highest() { awk -F, -v c="$2" -v a="$3" -v b="$4" 'NR > 1 && $1 >= a && $1 < b && (!n++ || $c > m) { m = $c }
  END { if (n) printf "%.4f", m; else print "nan" }' "$(csv "$1")"; }
first() { awk -F, -v c="$3" -v a="${4:-0}" "NR > 1 && \$1 >= a && ($2) { printf \"%.4f\", \$c; found = 1; exit }
  END { if (!found) print \"nan\" }" "$(csv "$1")"; }
calc() { awk "BEGIN { printf \"%.4f\", $* }"; }

echo "flightgear-fdm-test: flying the Skelvan in JSBSim ($jsbsim)"
t0=$(date +%s)

# Ground run: start, a minute at idle, full power on the brakes, idle again.
{
  start_engine 1
  at 4 /controls/engines/current-engine/throttle 0
  at 70 /controls/engines/current-engine/throttle 1 fcs/left-brake-cmd-norm 1 fcs/right-brake-cmd-norm 1
  at 90 /controls/engines/current-engine/throttle 0
} | jsbsim ground init-ground 110
# In the air at 74 kt, 800 m above the field: START (the propeller stands still), then hands off.
air_start() { start_engine 0.1 "$1"; }
{ air_start 0.72; } | jsbsim cruise init-air 300
{ air_start 1; hold_speed 55 10 3 200; } | jsbsim climb init-air 200
{ air_start 0; level_wings 1; } | jsbsim glide init-air 120
for flaps in 0 1; do
  {
    air_start 0
    level_wings 1
    at 2 fcs/flap-cmd-norm $flaps
    # Back stick and nose-up trim wound in over a minute: about a knot a second, as one stalls.
    cat <<EOF
    <event name="stick back"><condition> simulation/sim-time-sec ge 20 </condition>
      <set name="fcs/elevator-cmd-norm" value="-1" action="FG_RAMP" tc="60"/>
      <set name="fcs/pitch-trim-cmd-norm" value="-1" action="FG_RAMP" tc="60"/>
    </event>
EOF
  } | jsbsim "stall-$flaps" init-air 100
done
# A normal flight: ground start, warm-up at 35 %, take-off with take-off flaps and the stick back,
# climb at 55 kt (flaps up and 85 % above 100 m, as the demo flight: minutes of full power soak
# the exhaust past the monitor's limit), cruise at 72 %, idle glide.
{
  start_engine 1
  at 4 /controls/engines/current-engine/throttle 0.35 fcs/left-brake-cmd-norm 1 fcs/right-brake-cmd-norm 1
  at 40 fcs/flap-cmd-norm 0.3333 /controls/engines/current-engine/throttle 1 \
    fcs/left-brake-cmd-norm 0 fcs/right-brake-cmd-norm 0 fcs/elevator-cmd-norm -1
  hold_speed 55 10 60 260
  cat <<EOF
    <event name="flaps up, 85 %"><condition> position/h-agl-ft ge 330 </condition>
      <set name="fcs/flap-cmd-norm" value="0"/>
      <set name="/controls/engines/current-engine/throttle" value="0.85"/>
    </event>
EOF
  at 260 /controls/engines/current-engine/throttle 0.72
  level_wings 260
  at 560 /controls/engines/current-engine/throttle 0
} | jsbsim flight init-ground 700
echo "flightgear-fdm-test: JSBSim flew 7 flights in $(($(date +%s) - t0)) s"

# ---- The built-in model, in panelhost's console ------------------------------------------------
mkdir -p "$work/sim"
mkfifo "$work/to-panel" "$work/from-panel"
"$exe" --root "$work/sim" console <"$work/to-panel" >"$work/from-panel" 2>"$work/panelhost.log" &
ph_pid=$!
exec 3>"$work/to-panel" 4<"$work/from-panel"
ask() {
  kill -0 "$ph_pid" 2>/dev/null || die "panelhost stopped: $(cat "$work/panelhost.log")"
  echo "$1" >&3
  local answer=""
  read -r -t 30 answer <&4 || true
  echo "$answer"
}
field() { grep -o "\"$1\":[^,}]*" | head -n 1 | cut -d: -f2 | tr -d '"'; }
value() { ask "{\"cmd\":\"get\",\"token\":\"$1\"}" | field value; }
control() { ask "{\"cmd\":\"control\",\"name\":\"$1\",\"value\":$2}" | grep -q '"ok":true' || die "control $1=$2 refused"; }
seconds() { ask "{\"cmd\":\"step\",\"updates\":$(($1 * 18))}" >/dev/null; }
rpm_of() { calc "$1 * 1.9"; }             # the engine-speed token's unit (docs/tokens.md)
celsius_of() { calc "($1 - 428) * 5 / 9"; } # the temperature tokens' unit
litres() { calc "$(value fuel_warning_source) * 5"; }
# Mean of a token over SECONDS, sampled each second.
mean_token() {
  local token=$1 n=$2 sum=0
  for _ in $(seq "$n"); do seconds 1; sum=$(calc "$sum + $(value "$token")"); done
  calc "$sum / $n"
}
# The built-in model's stick asks for an angle of attack (1 + 10 x pitch degrees), so a speed needs
# no hand on the stick: 0.364 flies the 4.6° at which the wing carries 450 kg at 55 kt.
climb_pitch=0.364

echo "flightgear-fdm-test: flying the built-in model"
ask '{"cmd":"reset","demo":true}' >/dev/null
# The demo starts the engine with the panel's controls; take over once it runs.
for _ in $(seq 30); do
  seconds 1
  above=$(awk -v r="$(value engine_speed)" 'BEGIN { print (r * 1.9 > 1000) }')
  [ "$above" = 1 ] && break
done
[ "$above" = 1 ] || die "the built-in model's demo did not start the engine"
control brakes 1
control throttle 0
seconds 56
b_idle_rpm=$(rpm_of "$(mean_token engine_speed 4)")
b_idle_egt=$(celsius_of "$(value exhaust_gas_temperature)")
l0=$(litres); seconds 60; b_idle_lph=$(calc "($l0 - $(litres)) * 60")
control throttle 1
seconds 15
b_full_rpm=$(rpm_of "$(mean_token engine_speed 5)")
b_full_egt=$(celsius_of "$(value exhaust_gas_temperature)")
l0=$(litres); seconds 30; b_full_lph=$(calc "($l0 - $(litres)) * 120")
# Take-off: take-off flaps, full power, the stick back from brake release.
control throttle 0.35
seconds 30
control flaps 1
control throttle 1
control pitch 1
control brakes 0
b_nose=nan b_liftoff=nan
for _ in $(seq 360); do
  ask '{"cmd":"step","updates":2}' >/dev/null
  [ "$b_nose" = nan ] && [ "$(awk -v p="$(value pitch)" 'BEGIN { print (p < -1) }')" = 1 ] && b_nose=$(value airspeed)
  if [ "$(awk -v a="$(value altitude)" 'BEGIN { print (a > 150 / 0.3048 + 5) }')" = 1 ]; then b_liftoff=$(value airspeed); break; fi
done
control pitch "$climb_pitch"
seconds 30
control flaps 0
seconds 180
v0=$(value altitude); seconds 60; b_climb=$(calc "($(value altitude) - $v0) * 0.3048 / 60")
b_climb_kt=$(mean_token airspeed 1)
b_climb_rpm=$(rpm_of "$(value engine_speed)")
# Cruise: 72 %, hands off, neutral trim.
control pitch 0
control throttle 0.72
seconds 240
b_cruise_kt=$(mean_token airspeed 30)
v0=$(value altitude); seconds 60; b_cruise_vs=$(calc "($(value altitude) - $v0) * 0.3048 / 60")
b_cruise_oilp=$(calc "$(value oil_pressure) / 2080")
b_cruise_cht=$(celsius_of "$(value cylinder_head_temperature)")
b_cruise_oilt=$(celsius_of "$(value oil_temperature)")
# Power-off glide at neutral trim.
control throttle 0
seconds 40
b_glide_kt=$(mean_token airspeed 20)
v0=$(value altitude); seconds 20; b_glide_vs=$(calc "($(value altitude) - $v0) * 0.3048 / 20")
# Stalls: full back stick and full nose-up trim at idle, flaps up, then landing flaps, each from a
# climb back to height.
for flaps in 0 2; do
  control throttle 1
  control pitch "$climb_pitch"
  seconds 150
  control throttle 0
  control pitch 0
  control trim 0
  control flaps "$flaps"
  seconds 20
  # The model's wing stalls at 14°: 1 + 10 x pitch + 5 x trim, the angle of attack asked for, gets
  # there 52 s into the minute's ramp.
  stall=nan
  for i in $(seq 60); do
    control pitch "$(calc "$i / 60")"
    control trim "$(calc "$i / 60")"
    seconds 1
    [ "$stall" = nan ] && [ "$i" -ge 53 ] && stall=$(value airspeed)
  done
  eval "b_stall_$flaps=$stall"
done

# ---- Figures ----------------------------------------------------------------------------------
j_idle_rpm=$(mean ground $c_rpm 50 70)
j_idle_lph=$(calc "$(mean ground $c_gph 50 70) * 3.785")
j_idle_egt=$(mean ground $c_egt 50 70)
j_full_rpm=$(mean ground $c_rpm 80 90)
j_full_lph=$(calc "$(mean ground $c_gph 80 90) * 3.785")
j_full_egt=$(mean ground $c_egt 85 90)
j_nose=$(first flight "\$$c_nose == 0 && \$$c_kt > 5" $c_kt 40)
j_liftoff=$(first flight "\$$c_main == 0" $c_kt 40)
j_climb=$(calc "-1 * ($(mean climb $c_down 100 200)) * 0.3048")
j_climb_kt=$(mean climb $c_kt 100 200)
j_climb_rpm=$(mean climb $c_rpm 100 200)
j_cruise_kt=$(mean cruise $c_kt 240 300)
j_cruise_vs=$(calc "-1 * ($(mean cruise $c_down 240 300)) * 0.3048")
j_cruise_oilp=$(mean cruise $c_oilp 240 300)
j_cruise_cht=$(mean cruise $c_cht 240 300)
j_cruise_oilt=$(mean cruise $c_oilt 240 300)
j_glide_kt=$(mean glide $c_kt 60 120)
j_glide_vs=$(calc "-1 * ($(mean glide $c_down 60 120)) * 0.3048")
j_stall_0=$(first stall-0 "\$$c_alpha >= 14" $c_kt 20)
j_stall_2=$(first stall-1 "\$$c_alpha >= 14" $c_kt 20)

# ROW NAME UNIT FIGURE BUILT-IN JSBSIM: JSBSim within 10 % of FIGURE (the built-in's own value when
# FIGURE is "-"); a level-flight figure (0) within 0.5 m/s.
table="| figure | docs/simulation.md | built-in model | JSBSim Skelvan |
|---|---|---|---|"
row() {
  local name=$1 unit=$2 figure=$3 builtin=$4 jsb=$5 target verdict
  target=$figure
  [ "$figure" = - ] && target=$builtin
  if [ "$target" = 0 ]; then
    verdict=$(awk -v j="$jsb" 'BEGIN { print (j > -0.5 && j < 0.5) ? "ok" : "off" }')
  else
    verdict=$(awk -v j="$jsb" -v t="$target" 'BEGIN { d = (j - t) / t; print (d > -0.1 && d < 0.1) ? "ok" : "off" }')
  fi
  printf "  %-40s %8s %10s %10s  %s\n" "$name ($unit)" "$figure" "$(printf %.1f "$builtin")" "$(printf %.1f "$jsb")" "$verdict"
  table="$table
| $name ($unit) | $figure | $(printf %.1f "$builtin") | $(printf %.1f "$jsb") |"
  [ "$verdict" = ok ] || fail "$name: JSBSim $jsb $unit, wanted $target within 10 %"
}
echo "flightgear-fdm-test: figure                                    target   built-in     JSBSim"
row "engine speed at idle" rpm 1450 "$b_idle_rpm" "$j_idle_rpm"
row "engine speed at full power, standing" rpm 5200 "$b_full_rpm" "$j_full_rpm"
row "engine speed in the climb" rpm 5500 "$b_climb_rpm" "$j_climb_rpm"
row "fuel flow at idle" "l/h" 4 "$b_idle_lph" "$j_idle_lph"
row "fuel flow at full power" "l/h" 26 "$b_full_lph" "$j_full_lph"
row "exhaust gas at idle" "°C" 380 "$b_idle_egt" "$j_idle_egt"
row "exhaust gas at full power" "°C" 620 "$b_full_egt" "$j_full_egt"
row "nose wheel off, stick back" kt 40 "$b_nose" "$j_nose"
row "lift-off, take-off flaps" kt - "$b_liftoff" "$j_liftoff"
row "climb at full power" "m/s" 3 "$b_climb" "$j_climb"
row "airspeed in that climb" kt 55 "$b_climb_kt" "$j_climb_kt"
row "cruise at 72 %, neutral trim" kt 74 "$b_cruise_kt" "$j_cruise_kt"
row "vertical speed in that cruise" "m/s" 0 "$b_cruise_vs" "$j_cruise_vs"
row "oil pressure in cruise" bar 3.3 "$b_cruise_oilp" "$j_cruise_oilp"
row "cylinder head in cruise" "°C" - "$b_cruise_cht" "$j_cruise_cht"
row "oil temperature in cruise" "°C" - "$b_cruise_oilt" "$j_cruise_oilt"
row "power-off glide, neutral trim" kt 74 "$b_glide_kt" "$j_glide_kt"
row "sink in that glide" "m/s" - "$b_glide_vs" "$j_glide_vs"
row "stall, flaps up" kt - "$b_stall_0" "$j_stall_0"
row "stall, landing flaps" kt - "$b_stall_2" "$j_stall_2"
[ -n "${FG_TABLE:-}" ] && echo "$table" >"$FG_TABLE"

# ---- The normal flight through the link into the Flydat ----------------------------------------
# Each row of the flight, as the protocol's <output> line, goes over loopback UDP into
# `panelhost --source flightgear console`; the Flydat's own warning (its limits, its lamp) must stay
# off from the end of a two-minute warm-up on.
kill "$ph_pid" 2>/dev/null || true
exec 3>&- 4<&-
wait "$ph_pid" 2>/dev/null || true
ph_pid=
port=$((20000 + RANDOM % 20000))
rm -f "$work/to-panel" "$work/from-panel"
mkfifo "$work/to-panel" "$work/from-panel"
"$exe" --root "$work/sim" --source flightgear --fg-in "127.0.0.1:$port" \
  --fg-out "127.0.0.1:$((port + 1))" console <"$work/to-panel" >"$work/from-panel" 2>"$work/panelhost.log" &
ph_pid=$!
exec 3>"$work/to-panel" 4<"$work/from-panel"
ask '{"cmd":"status"}' | grep -q '"kind":"flightgear"' || die "panelhost did not start on the FlightGear link"
exec 5>"/dev/udp/127.0.0.1/$port" # one socket: the link locks on to one sender
lines=$(awk -F, -v kt=$c_kt -v down=$c_down -v agl=$c_agl -v rpm=$c_rpm -v run=$c_run \
  -v theta=$c_theta -v phi=$c_phi -v psi=$c_psi -v egt=$c_egt -v cht=$c_cht -v oilt=$c_oilt \
  -v oilp=$c_oilp -v fuelp=$c_fuelp -v amps=$c_amps -v fuel=$c_fuel -v flaps=$c_flaps \
  -v st=$c_starter -v ma=$c_master -v mg=$c_mags -v th=$c_throttle -v pu=$c_pump '
  NR > 1 && int($1 * 4 + 0.5) % 4 == 0 {
    printf "%d %.2f,%.1f,%.3f,%.2f,%.2f,%.2f,0.000,%.1f,0,0,0,0,%d,%.2f,%.2f,%d,122.800,121.500,1013.25,%d,%d,%d,%.3f,%.3f,0,0,0,%d,1,%.1f,%.1f,%.1f,%.3f,%.3f\n",
      $1, $kt, $agl + 492, -$down, $theta, $phi, $psi, $rpm, $run, $amps, $fuel / 6.0, $st, $ma, $ma,
      $mg, $th, $flaps / 30, $pu, $egt, $cht, $oilt, $oilp, $fuelp
  }' "$(csv flight)")
alarms=0 checked=0 first_alarm=""
while read -r t line; do
  echo "$line" >&5 || die "cannot send to the link's port $port"
  sleep 0.002
  ask '{"cmd":"step","updates":2}' >/dev/null
  [ "$t" -lt 120 ] && continue # a cold engine may warn until it is warm
  checked=$((checked + 1))
  warning=$(ask '{"cmd":"named","name":"flydat.warning"}' | field value)
  [ "$warning" = null ] && die "the Flydat publishes no flydat.warning"
  if [ "$warning" != 0 ]; then
    alarms=$((alarms + 1))
    [ -n "$first_alarm" ] || first_alarm="$t s: $line"
  fi
done <<<"$lines"
status=$(ask '{"cmd":"status"}')
echo "$status" | grep -q '"dropped":0' || fail "the link dropped lines of the flight: $(echo "$status" | grep -o '"source":{[^}]*}')"
[ "$checked" -gt 400 ] || fail "only $checked seconds of the flight were checked"
[ "$alarms" = 0 ] && echo "flightgear-fdm-test: the Flydat stayed quiet for $checked s of the normal flight" ||
  fail "the Flydat warned in $alarms of $checked s of the normal flight, first at $first_alarm"
peak_egt=$(highest flight $c_egt 0 700) peak_cht=$(highest flight $c_cht 0 700) peak_oil=$(highest flight $c_oilt 0 700)
echo "flightgear-fdm-test: normal flight peaks: exhaust gas $(printf %.0f "$peak_egt") °C, cylinder head $(printf %.0f "$peak_cht") °C, oil $(printf %.0f "$peak_oil") °C"

echo "flightgear-fdm-test: $(($(date +%s) - t0)) s in all"
[ "$failures" = 0 ] || die "$failures check(s) failed"
echo "flightgear-fdm-test: passed"
