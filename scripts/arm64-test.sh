#!/usr/bin/env bash
# Cross-builds the arm64 Debian package (scripts/package.sh arm64: Debian's cross compiler and
# arm64 libraries) and checks it by running its arm64 panelhost under qemu-user, as it would run on
# a Raspberry Pi 4 or 5 with 64-bit Raspberry Pi OS:
#   - the package is for arm64, its Depends name arm64 libraries' packages, lintian finds no error;
#   - unpacked into a scratch root, its panelhost loads the arm64 modules beside it and passes every
#     scenario file of tests/scenarios, each with a fresh host, and the engine hours across a
#     restart;
#   - its `serve` answers the page, streams updates and draws a frame (render.png), keeps its
#     folder in the user's data folder, and stops cleanly on SIGTERM.
# Installs qemu-user-static and what the cross build needs (adds the arm64 architecture to dpkg).
# Not part of scripts/test.sh.
set -euo pipefail
cd "$(dirname "$0")/.."
source_dir=$PWD
started=$SECONDS
bash scripts/package.sh arm64
build_s=$((SECONDS - started))

missing=()
for p in qemu-user-static lintian curl; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  sudo_cmd=()
  [ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
  export DEBIAN_FRONTEND=noninteractive
  "${sudo_cmd[@]}" apt-get update -qq
  "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends -o DPkg::Lock::Timeout=600 "${missing[@]}"
fi
# The arm64 C library and loader of the multiarch packages (libc6:arm64), which the package
# depends on, as on the Pi; qemu finds them where they are installed.
qemu=(qemu-aarch64-static)
build=$source_dir/build/arm64
deb=$(ls "$build"/panelhost_*_arm64.deb)

failed=0
fail() {
  echo "FAIL $*"
  failed=1
}
work=$(mktemp -d)
serve_pid=""
cleanup() {
  [ -z "$serve_pid" ] || kill "$serve_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

echo "== $deb"
arch=$(dpkg-deb -f "$deb" Architecture)
[ "$arch" = arm64 ] || fail "the package's architecture is $arch"
depends=$(dpkg-deb -f "$deb" Depends)
echo "Depends: $depends"
for lib in libc6 libstdc++6 libcairo2 libcpp-httplib0.11; do
  grep -q "\b$lib\b" <<<"$depends" || fail "Depends lacks $lib: $depends"
done
lintian --fail-on error "$deb" || fail "lintian reports errors in $deb"

root=$work/root
dpkg-deb -x "$deb" "$root"
exe=$root/usr/bin/panelhost
file -L "$exe" | grep -q 'ARM aarch64' || fail "$exe is not an arm64 executable: $(file -L "$exe")"
for m in libSkelvan.so libQ4d.so; do
  file -L "$root/usr/lib/panelhost/$m" | grep -q 'ARM aarch64' || fail "$m is not an arm64 library"
done

# The modules beside the executable: the emulated loader names the files it opens.
loaded=$(QEMU_SET_ENV=LD_DEBUG=files "${qemu[@]}" "$exe" inspect Skelvan 2>&1 >/dev/null |
         sed -n 's/.*file=\(.*\)\/libSkelvan.so .*dynamically loaded.*/\1/p' | head -n 1 || true)
[ "$loaded" = "$root/usr/lib/panelhost" ] || fail "the arm64 panelhost loads its module from '$loaded'"

# The scenario files, each as ctest runs them natively: a fresh host in a temporary folder, the test
# modules (arm64 too) found by name in their build folders.
panelhost=("${qemu[@]}" "$exe" --module-dir "$build/tests/host" --module-dir "$build/tests/fixture")
passed=0 total=0
scenarios_started=$SECONDS
while IFS= read -r scn; do
  total=$((total + 1))
  if out=$(cd "$work" && "${panelhost[@]}" run "$scn" 2>&1); then
    passed=$((passed + 1))
  else
    fail "scenario $scn under qemu-user:"$'\n'"$out"
  fi
done < <(find "$source_dir/tests/scenarios" -name '*.scn' | sort)
echo "scenario files under qemu-user: $passed of $total passed in $((SECONDS - scenarios_started)) s"
[ "$total" -gt 0 ] || fail "no scenario files found"

mkdir "$work/hours"
out=$("${panelhost[@]}" --root "$work/hours" run \
        "$source_dir/tests/scenarios/engine/hours_two_flights.scn" \
        "$source_dir/tests/engine/scenarios/hours_after_restart.scn" 2>&1) ||
  fail "engine hours across a restart under qemu-user:"$'\n'"$out"

echo "== serve under qemu-user"
log=$work/serve.log
mkdir -p "$work/home"
HOME=$work/home "${qemu[@]}" "$exe" serve --port 0 --new-token >"$log" 2>&1 &
serve_pid=$!
url=""
for _ in $(seq 300); do  # an emulated start takes a few seconds
  url=$(grep -o 'http://127.0.0.1:[0-9]*/' "$log" || true)
  [ -n "$url" ] && break
  sleep 0.1
done
if [ -z "$url" ]; then
  fail "serve under qemu-user printed no address: $(cat "$log")"
else
  curl -fsS --max-time 20 -o "$work/page.html" "$url" && grep -qi '<html' "$work/page.html" ||
    fail "serve under qemu-user: no page at $url"
  events=$(curl -sN --max-time 5 "${url}events" | grep -c '^data:' || true)
  echo "update events in 5 s: $events"
  [ "$events" -ge 2 ] || fail "serve under qemu-user: $events update events in 5 s"
  curl -fsS --max-time 60 -o "$work/frame.png" "${url}render.png" &&
    head -c 8 "$work/frame.png" | od -An -tx1 | grep -q '89 50 4e 47 0d 0a 1a 0a' ||
    fail "serve under qemu-user: ${url}render.png is no PNG"
  kill -TERM "$serve_pid"
  status=0
  wait "$serve_pid" || status=$?
  serve_pid=""
  [ "$status" -eq 0 ] && grep -q 'stopped (terminate)' "$log" ||
    fail "serve under qemu-user did not stop cleanly (status $status): $(cat "$log")"
  [ -f "$work/home/.local/share/panelhost/panel-token" ] ||
    fail "serve under qemu-user kept no access token in the user's data folder"
fi

echo "cross build and package: ${build_s} s; checks: $((SECONDS - started - build_s)) s"
if [ "$failed" -ne 0 ]; then
  echo "arm64-test: FAILED"
  exit 1
fi
echo "arm64-test: all checks passed"
