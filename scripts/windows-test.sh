#!/usr/bin/env bash
# Builds the Windows presets, 32- and 64-bit (the gauge modules as DLLs and the console-only
# panelhost.exe), and checks them:
#   - each DLL exports exactly the names of the Linux libraries (frame/module.map), undecorated,
#     and imports nothing but KERNEL32.dll and msvcrt.dll; panelhost.exe imports those and
#     WS2_32.dll (the FlightGear link's sockets), all three part of every Windows;
#   - the 32-bit build compiles the records' 32-bit layout checks (frame/gauge.h, frame/module.h);
#   - under wine64, the 64-bit DLLs load and unload as a simulator loads them, the loader's entry
#     reaches ModuleEntryPoint (and panelhost's loader adds no call), a second save replaces the
#     engine-hours file, the FlightGear link's UDP works under Winsock and a recording is binary;
#   - under wine64, the 64-bit panelhost.exe runs every scenario file of tests/scenarios, the
#     engine hours across a restart, a console session with CRLF line ends, and a console on the
#     FlightGear link.
# 32-bit code is built and inspected but not run: wine for it needs the i386 architecture, whose
# packages upgrade system libraries, and this script never adds a foreign architecture.
# Installs mingw-w64 and wine64 when missing. Not part of scripts/test.sh.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh  # the bitmap generators run natively inside the cross build

missing=()
for p in mingw-w64 g++-mingw-w64-i686-posix g++-mingw-w64-x86-64-posix wine64; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  sudo_cmd=()
  [ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
  export DEBIAN_FRONTEND=noninteractive
  "${sudo_cmd[@]}" apt-get update -qq
  # No recommends: wine64 recommends wine32, which is i386.
  "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
wine=$(command -v wine64 || echo /usr/lib/wine/wine64)
jobs=$(nproc)

for preset in windows-x86 windows-x64; do
  cmake --preset "$preset"
  cmake --build --preset "$preset" -j "$jobs"
done
cmake --build --preset windows-x64 -j "$jobs" --target windows_tests

windows_path() {  # a path as wine shows it to a program: its drive Z: is the root folder
  local path=${1//\//\\}
  echo "Z:$path"
}

failed=0
fail() {
  echo "FAIL $*"
  failed=1
}

# The names between "global:" and "local:" of the Linux version script.
expected_exports=$(sed -n '/global:/,/local:/p' frame/module.map | grep -o '^ *[A-Za-z_][A-Za-z0-9_]*;' |
                   tr -d ' ;' | sort | tr '\n' ' ')
dll_imports="KERNEL32.dll msvcrt.dll "
exe_imports="KERNEL32.dll WS2_32.dll msvcrt.dll "  # in the C locale's order

check_dll() {  # objdump, dll or exe, PE magic
  local objdump=$1 dll=$2 magic=$3 table exports imports expected_imports=$dll_imports
  [ -f "$dll" ] || { fail "$dll was not built"; return; }
  [[ "$dll" == *.exe ]] && expected_imports=$exe_imports
  table=$("$objdump" -p "$dll")
  imports=$(grep 'DLL Name:' <<<"$table" | awk '{print $3}' | LC_ALL=C sort -u | tr '\n' ' ')
  echo "$dll"
  if [[ "$dll" == *.dll ]]; then
    exports=$(sed -n '/\[Ordinal\/Name Pointer\] Table/,/^$/p' <<<"$table" | grep -E '^\s*\[ *[0-9]+\]' |
              sed -E 's/^\s*\[ *[0-9]+\] //' | sort | tr '\n' ' ')
    echo "  exports: $exports"
    [ "$exports" = "$expected_exports" ] || fail "$dll exports '$exports', expected '$expected_exports'"
  fi
  echo "  imports: $imports"
  [ "$imports" = "$expected_imports" ] || fail "$dll imports '$imports', expected '$expected_imports'"
  grep -q "Magic.*$magic" <<<"$table" || fail "$dll is not $magic"
}

for dll in Skelvan.dll Q4d.dll; do
  dir=panel
  [ "$dll" = Q4d.dll ] && dir=flightcomputer
  check_dll i686-w64-mingw32-objdump "build/windows-x86/$dir/$dll" '(PE32)'
  check_dll x86_64-w64-mingw32-objdump "build/windows-x64/$dir/$dll" '(PE32+)'
done
check_dll i686-w64-mingw32-objdump build/windows-x86/host/panelhost.exe '(PE32)'
check_dll x86_64-w64-mingw32-objdump build/windows-x64/host/panelhost.exe '(PE32+)'

# A wine prefix of its own, in the build tree; no Mono or Gecko installer on its first start.
export WINEPREFIX=$PWD/build/windows-x64/wine-prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
run_dir=$(mktemp -d)
trap 'rm -rf "$run_dir"' EXIT
(cd "$run_dir" && "$wine" "$OLDPWD/build/windows-x64/tests/windows/windows_tests.exe") ||
  fail "windows_tests.exe under wine64"

# The scenario files, each as ctest runs them on Linux (tests/scenarios/CMakeLists.txt): a fresh
# host in a temporary simulation folder, the test modules found by name in their build folders.
source_dir=$PWD
build=$source_dir/build/windows-x64
panelhost=("$wine" "$build/host/panelhost.exe" --module-dir "$build/tests/host"
           --module-dir "$build/tests/fixture")
passed=0 total=0
while IFS= read -r scn; do
  total=$((total + 1))
  if out=$(cd "$build/host" && "${panelhost[@]}" run "$scn" 2>&1); then
    passed=$((passed + 1))
  else
    fail "scenario $scn under wine64:"$'\n'"$out"
  fi
done < <(find "$source_dir/tests/scenarios" -name '*.scn' | sort)
echo "scenario files under wine64: $passed of $total passed"

# The engine hours across a restart: two files, each with a fresh host, in one simulation folder.
mkdir "$run_dir/hours"
out=$(cd "$build/host" && "${panelhost[@]}" --root "$run_dir/hours" run \
        "$source_dir/tests/scenarios/engine/hours_two_flights.scn" \
        "$source_dir/tests/engine/scenarios/hours_after_restart.scn" 2>&1) ||
  fail "engine hours across a restart under wine64:"$'\n'"$out"

# A console session typed on Windows (CRLF line ends), given a Windows path for its folder. Windows
# writes CRLF line ends too: they are dropped before comparing.
console_in=(
  '{"cmd":"sim","running":false}'
  '{"cmd":"set","token":"engine_speed","value":2500}'
  '{"cmd":"step","updates":2}'
  '{"cmd":"click","instance":"Magnetos","x":25,"y":40}'
  '{"cmd":"events"}'
  '{"cmd":"write_file","path":"aircraft\\note.txt","content":"hello"}'
  '{"cmd":"read_file","path":"aircraft/note.txt"}'
  '{"cmd":"render"}'
  '{"cmd":"inspect","module":"Q4d"}'
)
console_expected='{"ok":true,"running":false}
{"ok":true}
{"ok":true,"updates":2}
{"hit":true,"ok":true}
{"dropped":0,"events":[{"arg":0,"id":66025}],"ok":true}
{"ok":true}
{"content":"hello","ok":true}
{"error":"command \"render\" is not in this build (no Cairo)","ok":false}'
console_root=$(windows_path "$run_dir/console")
console_out=$(printf '%s\r\n' "${console_in[@]}" |
              (cd "$build/host" && "$wine" ./panelhost.exe console --root "$console_root") | tr -d '\r') || true
[ "$(head -n 8 <<<"$console_out")" = "$console_expected" ] ||
  fail "console session under wine64: expected"$'\n'"$console_expected"$'\n'"found"$'\n'"$console_out"
grep -q '"gauges":\[{"mouse"' <<<"$(sed -n 9p <<<"$console_out")" || fail "console inspect under wine64: $(sed -n 9p <<<"$console_out" | cut -c1-200)"

# The FlightGear link opens under Winsock: a free port, nothing received yet.
out=$(printf '%s\r\n' '{"cmd":"status"}' |
      (cd "$build/host" && "$wine" ./panelhost.exe --source flightgear --fg-in 127.0.0.1:0 \
        --root "$(windows_path "$run_dir/flightgear")" console) 2>&1) ||
  fail "console --source flightgear under wine64: $out"
grep -q '"kind":"flightgear"' <<<"$out" && grep -q '"in_port":[1-9]' <<<"$out" &&
  grep -q '"packets":0' <<<"$out" || fail "console --source flightgear under wine64: $(head -c 400 <<<"$out")"

# The front ends this build leaves out say so; a module named by a Windows path loads.
out=$(cd "$build/host" && "$wine" ./panelhost.exe serve --port 8080 2>&1) && fail "serve succeeded"
grep -q "serve is not in this build" <<<"$out" || fail "serve under wine64: $out"
out=$(cd "$build/host" && "$wine" ./panelhost.exe render --out x.png 2>&1) && fail "render succeeded"
grep -q "render is not in this build" <<<"$out" || fail "render under wine64: $out"
fixture_path=$(windows_path "$build/tests/fixture/Fixture.dll")
out=$(cd "$build/host" && "$wine" ./panelhost.exe inspect "$fixture_path" 2>&1) &&
  grep -q '"name": "FixtureA"' <<<"$out" || fail "inspect $fixture_path under wine64: $(head -c 300 <<<"$out")"

if [ "$failed" -ne 0 ]; then
  echo "windows-test: FAILED"
  exit 1
fi
echo "windows-test: all checks passed"
