#!/usr/bin/env bash
# Builds the Windows presets, 32- and 64-bit (the gauge modules as DLLs, panelhost.exe and the
# Windows zip), and checks them:
#   - each DLL exports exactly the names of the Linux libraries (frame/module.map), undecorated,
#     and imports nothing but KERNEL32.dll and msvcrt.dll; panelhost.exe imports those, WS2_32.dll
#     (sockets) and IPHLPAPI.DLL (the network's addresses for a tablet), all part of every Windows;
#   - the 32-bit build compiles the records' 32-bit layout checks (frame/gauge.h, frame/module.h),
#     and runs them: everything below that runs under wine runs for both builds, the 64-bit one
#     under wine64 and the 32-bit one under wine (the records as each pointer size lays them out);
#   - the DLLs load and unload as a simulator loads them, the loader's entry reaches
#     ModuleEntryPoint (and panelhost's loader adds no call), a second save replaces the
#     engine-hours file, the FlightGear link's UDP works under Winsock and a recording is binary;
#   - panelhost.exe runs every scenario file of tests/scenarios, the engine hours across a
#     restart, a console session with CRLF line ends, and a console on the FlightGear link;
#   - `panelhost.exe serve` under wine64, driven in Debian's Chromium over loopback
#     (tests/browser/under-wine.mjs): the page loads, connects and draws the panel as the Linux
#     host's /render.png draws the same state, and a click on the master switch reaches the host;
#     the Windows and the Linux hosts refuse the same hostile requests alike; a second serve on the
#     FlightGear link takes recorded datagrams, records the flight, and the recording replays;
#   - each zip holds exactly the files it should.
# Installs mingw-w64, wine64, Chromium and node when missing, and wine's 32-bit part (wine32, with
# Debian's i386 architecture added: docs/windows.md says what that brings). Builds build/debug's
# panelhost too, the Linux host of the picture comparison. Not part of scripts/test.sh.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh --browser  # the bitmap generators run natively; Chromium drives the page

sudo_cmd=()
[ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
export DEBIAN_FRONTEND=noninteractive
installed() { dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q "install ok installed"; }
missing=()
for p in mingw-w64 g++-mingw-w64-i686-posix g++-mingw-w64-x86-64-posix wine64 unzip; do
  installed "$p" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  "${sudo_cmd[@]}" apt-get update -qq
  # No recommends: wine64 recommends wine32, which comes below with its architecture.
  "${sudo_cmd[@]}" apt-get -o DPkg::Lock::Timeout=600 install -y -qq --no-install-recommends "${missing[@]}"
fi
# 32-bit Windows code runs in wine's 32-bit loader, an i386 Linux program: only a kernel that runs
# 32-bit x86 programs (IA32 emulation, on in Debian's own kernels) can run it. A program of a few
# bytes that only exits tells; where it cannot run, the 32-bit build is built and inspected only.
run32=yes
mkdir -p build
probe=$(mktemp -p "$PWD/build")
python3 - "$probe" <<'PY'
import struct, sys
code = bytes([0xB8, 1, 0, 0, 0, 0x31, 0xDB, 0xCD, 0x80])  # exit(0) through int 0x80
base, header, entry_size = 0x08048000, 52, 32
size = header + entry_size + len(code)
elf = b"\x7fELF" + bytes([1, 1, 1, 0]) + bytes(8) + struct.pack(
    "<HHIIIIIHHHHHH", 2, 3, 1, base + header + entry_size, header, 0, 0, header, entry_size, 1, 0, 0, 0)
elf += struct.pack("<IIIIIIII", 1, 0, base, base, size, size, 5, 0x1000) + code
open(sys.argv[1], "wb").write(elf)
PY
chmod +x "$probe"
if ! probe_error=$("$probe" 2>&1); then
  run32="no: this machine's kernel runs no 32-bit x86 programs (${probe_error##*: })"
fi
rm -f "$probe"
# Wine for 32-bit programs is Debian's i386 build of wine: the i386 architecture is added to dpkg,
# then wine32:i386 brings the 32-bit loader and the i386 libraries it needs.
if [ "$run32" = yes ] && ! installed wine32:i386; then
  echo "Installing wine32:i386 (adding the i386 architecture)"
  dpkg --print-foreign-architectures | grep -qx i386 || "${sudo_cmd[@]}" dpkg --add-architecture i386
  "${sudo_cmd[@]}" apt-get update -qq
  "${sudo_cmd[@]}" apt-get -o DPkg::Lock::Timeout=600 install -y -qq --no-install-recommends wine32:i386
fi
wine64=$(command -v wine64 || echo /usr/lib/wine/wine64)
wine32=/usr/lib/wine/wine
jobs=$(nproc)

for preset in windows-x86 windows-x64; do
  cmake --preset "$preset"
  cmake --build --preset "$preset" -j "$jobs"
  cmake --build --preset "$preset" -j "$jobs" --target windows_tests
done
# The Linux host whose pictures the Windows page is held against.
cmake --preset debug >/dev/null
cmake --build --preset debug -j "$jobs" --target panelhost Skelvan Q4d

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
exe_imports="IPHLPAPI.DLL KERNEL32.dll WS2_32.dll msvcrt.dll "  # in the C locale's order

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

# Everything that runs, once for each build: the 64-bit one under wine64, the 32-bit one under
# wine's 32-bit loader, each in a wine prefix of its own in its build tree (no Mono or Gecko
# installer on a prefix's first start).
export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
run_dir=$(mktemp -d)
serve_pids=()
cleanup() {
  for pid in "${serve_pids[@]}"; do kill -INT "$pid" 2>/dev/null || true; done
  for pid in "${serve_pids[@]}"; do wait "$pid" 2>/dev/null || true; done
  rm -rf "$run_dir"
}
trap cleanup EXIT
source_dir=$PWD

run_checks() {  # preset, wine loader, name for the messages
  local preset=$1 wine=$2 name=$3 build=$source_dir/build/$1 scn out passed=0 total=0
  export WINEPREFIX=$build/wine-prefix
  local work=$run_dir/$preset
  mkdir -p "$work/tests" "$work/hours"
  (cd "$work/tests" && "$wine" "$build/tests/windows/windows_tests.exe") || fail "windows_tests.exe under $name"

  # The scenario files, each as ctest runs them on Linux (tests/scenarios/CMakeLists.txt): a fresh
  # host in a temporary simulation folder, the test modules found by name in their build folders.
  local panelhost=("$wine" "$build/host/panelhost.exe" --module-dir "$build/tests/host"
                   --module-dir "$build/tests/fixture")
  while IFS= read -r scn; do
    # A file that has a picture drawn asks for what this build leaves out.
    if grep -q '"cmd":"render".*"answer":{"ok":true' "$scn"; then
      echo "skipped under $name: $scn (draws a picture: no Cairo in this build)"
      continue
    fi
    total=$((total + 1))
    if out=$(cd "$build/host" && "${panelhost[@]}" run "$scn" 2>&1); then
      passed=$((passed + 1))
    else
      fail "scenario $scn under $name:"$'\n'"$out"
    fi
  done < <(find "$source_dir/tests/scenarios" -name '*.scn' | sort)
  echo "scenario files under $name: $passed of $total passed"

  # The engine hours across a restart: two files, each with a fresh host, in one simulation folder.
  out=$(cd "$build/host" && "${panelhost[@]}" --root "$work/hours" run \
          "$source_dir/tests/scenarios/engine/hours_two_flights.scn" \
          "$source_dir/tests/engine/scenarios/hours_after_restart.scn" 2>&1) ||
    fail "engine hours across a restart under $name:"$'\n'"$out"

  # A console session typed on Windows (CRLF line ends), given a Windows path for its folder.
  # Windows writes CRLF line ends too: they are dropped before comparing.
  local console_out
  console_out=$(printf '%s\r\n' "${console_in[@]}" |
                (cd "$build/host" && "$wine" ./panelhost.exe console --root "$(windows_path "$work/console")") |
                tr -d '\r') || true
  [ "$(head -n 8 <<<"$console_out")" = "$console_expected" ] ||
    fail "console session under $name: expected"$'\n'"$console_expected"$'\n'"found"$'\n'"$console_out"
  grep -q '"gauges":\[{"mouse"' <<<"$(sed -n 9p <<<"$console_out")" ||
    fail "console inspect under $name: $(sed -n 9p <<<"$console_out" | cut -c1-200)"
  # The display lists are whole (the bitmaps are decoded without Cairo): the page draws them.
  grep -q '"missing_bitmaps":\[\]' <<<"$(sed -n 10p <<<"$console_out")" &&
    ! grep -q '"missing_bitmaps":\[[0-9]' <<<"$(sed -n 10p <<<"$console_out")" ||
    fail "console display under $name: $(sed -n 10p <<<"$console_out" | cut -c1-300)"

  # The FlightGear link opens under Winsock: a free port, nothing received yet.
  out=$(printf '%s\r\n' '{"cmd":"status"}' |
        (cd "$build/host" && "$wine" ./panelhost.exe --source flightgear --fg-in 127.0.0.1:0 \
          --root "$(windows_path "$work/flightgear")" console) 2>&1) ||
    fail "console --source flightgear under $name: $out"
  grep -q '"kind":"flightgear"' <<<"$out" && grep -q '"in_port":[1-9]' <<<"$out" &&
    grep -q '"packets":0' <<<"$out" || fail "console --source flightgear under $name: $(head -c 400 <<<"$out")"

  # What this build leaves out says so; a module named by a Windows path loads.
  out=$(cd "$build/host" && "$wine" ./panelhost.exe render --out x.png 2>&1) && fail "render succeeded under $name"
  grep -q "render is not in this build" <<<"$out" || fail "render under $name: $out"
  local fixture_path
  fixture_path=$(windows_path "$build/tests/fixture/Fixture.dll")
  out=$(cd "$build/host" && "$wine" ./panelhost.exe inspect "$fixture_path" 2>&1) &&
    grep -q '"name": "FixtureA"' <<<"$out" || fail "inspect $fixture_path under $name: $(head -c 300 <<<"$out")"
}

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
  '{"cmd":"display","window":1}'
)
console_expected='{"ok":true,"running":false}
{"ok":true}
{"ok":true,"updates":2}
{"hit":true,"ok":true}
{"dropped":0,"events":[{"arg":0,"id":66025}],"ok":true}
{"ok":true}
{"content":"hello","ok":true}
{"error":"command \"render\" is not in this build (no Cairo)","ok":false}'

run_checks windows-x64 "$wine64" wine64
if [ "$run32" = yes ]; then
  run_checks windows-x86 "$wine32" "wine (32-bit)"
else
  echo "NOT RUN: the 32-bit build under wine, $run32"
fi

# ---- The live panel: panelhost.exe serve under wine64, and the Linux host beside it.

# Starts a server in the background and waits for the address it prints, into served_url (empty
# when it did not start): start_serve LOG COMMAND...
start_serve() {
  local log=$1
  shift
  served_url=
  "$@" >"$log" 2>&1 &
  serve_pids+=($!)
  for _ in $(seq 600); do
    served_url=$(grep -o 'http://[^ ]*' "$log" | head -n 1 | tr -d '\r' || true)  # Windows: CRLF
    [ -n "$served_url" ] && return 0
    kill -0 "${serve_pids[-1]}" 2>/dev/null || break
    sleep 0.1
  done
  echo "serve did not start: $*" >&2
  cat "$log" >&2
}
# Stops the last server started, as Ctrl+C would: wine turns SIGINT into the console's Ctrl+C.
stop_last_serve() {
  local pid=${serve_pids[-1]}
  kill -INT "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  unset 'serve_pids[-1]'
}

export WINEPREFIX=$source_dir/build/windows-x64/wine-prefix
win_build=$source_dir/build/windows-x64
mkdir -p "$run_dir/serve-win" "$run_dir/serve-linux" "$run_dir/serve-fg"
start_serve "$run_dir/serve-win.log" "$wine64" "$win_build/host/panelhost.exe" \
  --root "$(windows_path "$run_dir/serve-win")" serve --port 0
win_url=$served_url
[ -n "$win_url" ] || fail "panelhost.exe serve under wine64"
start_serve "$run_dir/serve-linux.log" "$source_dir/build/debug/host/panelhost" \
  --root "$run_dir/serve-linux" serve --port 0
linux_url=$served_url
[ -n "$linux_url" ] || fail "the Linux panelhost serve"

if [ -n "$win_url" ] && [ -n "$linux_url" ]; then
  echo "panelhost.exe serve under wine64: $win_url (the Linux host: $linux_url)"
  (cd tests/browser && npm ci --no-audit --no-fund --loglevel=error)
  PANEL_URL=$win_url LINUX_PANEL_URL=$linux_url PANEL_ARTIFACTS=$win_build/browser \
    node --test --test-concurrency=1 tests/browser/under-wine.mjs || fail "the page of panelhost.exe serve in Chromium"

  # The same answers to hostile or malformed requests from both hosts: the guard, the framing and
  # the limits are the same code. Each line: curl's options, then the path.
  hostile=(
    "-H|Host: attacker.example|/"
    "-H|Origin: http://attacker.example|-H|Content-Type: application/json|--data|{\"cmd\":\"status\"}|/api"
    "-H|Content-Type: text/plain|--data|{}|/api"
    "|/api"
    "|/../../etc/passwd"
    "|/bitmap/Skelvan/1/nothing.png"
    "-H|Content-Type: application/json|--data-binary|@$run_dir/big.json|/api"
    "-H|Transfer-Encoding: chunked|-H|Content-Length: 5|--data|hello|/api"
  )
  head -c 70000 /dev/zero | tr '\0' 'x' >"$run_dir/big.json"
  for line in "${hostile[@]}"; do
    IFS='|' read -r -a parts <<<"$line"
    path=${parts[-1]}
    unset 'parts[-1]'
    args=()
    for p in "${parts[@]}"; do [ -n "$p" ] && args+=("$p"); done
    answers=()
    for url in "$win_url" "$linux_url"; do
      answers+=("$(curl -s -o /dev/null -w '%{http_code}' --path-as-is "${args[@]}" "${url%/}$path" || true)")
    done
    [ "${answers[0]}" = "${answers[1]}" ] && [ "${answers[0]}" != 200 ] ||
      fail "request ${args[*]} $path: Windows host ${answers[0]}, Linux host ${answers[1]}"
  done

  stop_last_serve  # the Linux host
  stop_last_serve  # panelhost.exe: Ctrl+C, the host shuts down the normal way
  grep -q "panelhost: stopped (interrupt)" "$run_dir/serve-win.log" ||
    fail "panelhost.exe serve did not stop on Ctrl+C: $(cat "$run_dir/serve-win.log")"
fi

# The FlightGear link over loopback: recorded datagrams in, the flight recorded, and replayed.
fg_in=$(python3 -c 'import socket; s=socket.socket(socket.AF_INET, socket.SOCK_DGRAM); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
start_serve "$run_dir/serve-fg.log" "$wine64" "$win_build/host/panelhost.exe" \
  --root "$(windows_path "$run_dir/serve-fg")" --source flightgear --fg-in "127.0.0.1:$fg_in" \
  --fg-out 127.0.0.1:9 --record "$(windows_path "$run_dir/flight.rec")" serve --port 0
fg_url=$served_url
[ -n "$fg_url" ] || fail "panelhost.exe --source flightgear serve under wine64"
if [ -n "$fg_url" ]; then
  if out=$(python3 - "$fg_url" "$fg_in" tests/data/flightgear/skelvan-ground-start.txt <<'PY'
import json, socket, sys, time, urllib.request
url, port, feed = sys.argv[1], int(sys.argv[2]), sys.argv[3]
datagrams = [l.split(" ", 1)[1].rstrip("\n") + "\n" for l in open(feed) if l[:1].isdigit()]
def status():
    req = urllib.request.Request(url + "api", data=b'{"cmd":"status"}',
                                 headers={"Content-Type": "application/json"})
    return json.load(urllib.request.urlopen(req, timeout=10))
s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
end = time.time() + 30
for datagram in datagrams[-40:]:
    s.sendto(datagram.encode(), ("127.0.0.1", port))
    time.sleep(0.05)
while time.time() < end:
    source = status()["source"]
    if source.get("packets", 0) > 0:
        print(json.dumps(source))
        sys.exit(0)
    time.sleep(0.2)
print("no packet arrived: " + json.dumps(status()["source"]))
sys.exit(1)
PY
  ); then
    echo "FlightGear link under wine64: $out"
  else
    fail "the FlightGear link of panelhost.exe serve: $out"
  fi
  stop_last_serve
  [ -s "$run_dir/flight.rec" ] || fail "no recording was written by panelhost.exe serve"
  out=$(printf '%s\r\n' '{"cmd":"step","updates":5}' '{"cmd":"status"}' |
        (cd "$win_build/host" && "$wine64" ./panelhost.exe --source "replay:$(windows_path "$run_dir/flight.rec")" \
          --root "$(windows_path "$run_dir/replay")" console) 2>&1) || true
  grep -q '"kind":"replay"' <<<"$out" || fail "replaying the recording under wine64: $(head -c 400 <<<"$out")"
fi

# ---- The zips: exactly these files, for both builds.
zip_expected() {  # the folder's name inside the zip
  local folder=$1
  {
    for f in panelhost.exe Skelvan.dll Q4d.dll README-windows.txt README.md copyright.txt cpp-httplib-LICENSE.txt; do
      echo "$folder/$f"
    done
    (cd "$source_dir" && git ls-files docs flightgear) | sed "s|^|$folder/|"
  } | LC_ALL=C sort
}
version=$(sed -n 's/^project(skelvan_panel VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
for arch in x64 x86; do
  zip=build/windows-$arch/skelvan-panel-$version-windows-$arch.zip
  folder=skelvan-panel-$version-windows-$arch
  if [ ! -f "$zip" ]; then
    fail "$zip was not made"
    continue
  fi
  listed=$(unzip -Z1 "$zip" | grep -v '/$' | LC_ALL=C sort)
  expected=$(zip_expected "$folder")
  [ "$listed" = "$expected" ] ||
    fail "$zip holds"$'\n'"$(diff <(echo "$expected") <(echo "$listed") || true)"
  unzip -p "$zip" "$folder/README-windows.txt" | head -n 1 | grep -q $'\r$' ||
    fail "$zip: README-windows.txt has no Windows line ends"
  cmp -s <(unzip -p "$zip" "$folder/Skelvan.dll") "build/windows-$arch/panel/Skelvan.dll" ||
    fail "$zip: Skelvan.dll is not the build's"
  # Unzipped anywhere, panelhost.exe finds the DLLs beside it.
  wine=$wine64
  [ "$arch" = x86 ] && wine=$wine32
  if [ "$arch" = x86 ] && [ "$run32" != yes ]; then
    echo "$zip: $(wc -l <<<"$listed") files"
    continue
  fi
  mkdir -p "$run_dir/unzipped-$arch"
  unzip -q "$zip" -d "$run_dir/unzipped-$arch"
  out=$(cd "$run_dir/unzipped-$arch/$folder" && WINEPREFIX=$source_dir/build/windows-$arch/wine-prefix \
          "$wine" ./panelhost.exe inspect Skelvan 2>&1) && grep -q '"name": "Masterswitch"' <<<"$out" ||
    fail "$zip: panelhost.exe inspect Skelvan in the unzipped folder: $(head -c 300 <<<"$out")"
  echo "$zip: $(wc -l <<<"$listed") files"
done

if [ "$failed" -ne 0 ]; then
  echo "windows-test: FAILED"
  exit 1
fi
if [ "$run32" != yes ]; then
  echo "windows-test: all checks passed, but the 32-bit build was NOT RUN ($run32)"
  exit 0
fi
echo "windows-test: all checks passed"
