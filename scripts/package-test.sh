#!/usr/bin/env bash
# Builds the Debian package from the release build and checks it as a user would meet it:
#   - lintian finds no error in it;
#   - unpacked into a scratch root, it holds what docs/install.md promises, its panelhost loads the
#     modules beside it (../lib/panelhost, found after a move of the whole tree too), keeps its
#     folder in the user's data folder, and serves the panel as an ordinary user: the page, a
#     stream of updates and a picture; both systemd units verify there;
#   - installed with apt (root only, and only where no panelhost package was installed before):
#     the units verify in place, a copied executable finds the installed modules, the kiosk
#     launcher opens the panel's pop-out full screen in Chromium under Xvfb, and apt remove
#     leaves none of its files behind.
# Installs what it needs. Called by scripts/test.sh after the release build.
set -euo pipefail
cd "$(dirname "$0")/.."
source_dir=$PWD
bash scripts/deps.sh

sudo_cmd=()
[ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
missing=()
for p in lintian dpkg-dev systemd xvfb x11-utils matchbox-window-manager chromium curl; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  "${sudo_cmd[@]}" apt-get update -qq
  "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends -o DPkg::Lock::Timeout=600 \
    "${missing[@]}"
fi

[ -f build/release/CMakeCache.txt ] || cmake --preset release
cmake --build --preset release -j "$(nproc)" --target package
deb=$(ls build/release/panelhost_*_"$(dpkg --print-architecture)".deb)

failed=0
fail() {
  echo "FAIL $*"
  failed=1
}
work=$(mktemp -d)
chmod 755 "$work"
pids=()
# Each command of an ordinary user leads a process group of its own (as_user), so Chromium's
# helpers go with it.
cleanup() {
  for pid in "${pids[@]}"; do kill -- "-$pid" 2>/dev/null || kill "$pid" 2>/dev/null || true; done
  for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
  rm -rf "$work" 2>/dev/null || { sleep 2; rm -rf "$work" || true; }
}
trap cleanup EXIT

echo "== lintian $deb"
lintian --fail-on error "$deb" || fail "lintian reports errors in $deb"

# A command of an ordinary user, started in the background: its process id is the command's, and
# leads a process group of its own. Root's are dropped to nobody, with a home folder of its own.
as_user() {  # HOME-folder command...
  local home=$1
  shift
  if [ "$(id -u)" -eq 0 ]; then
    chown nobody:nogroup "$home"
    exec setsid setpriv --reuid=nobody --regid=nogroup --clear-groups env -u XDG_DATA_HOME HOME="$home" "$@"
  fi
  exec setsid env -u XDG_DATA_HOME HOME="$home" "$@"
}

# `serve` on a free port as an ordinary user: the page, at least two update events within three
# seconds (the first carries everything, the next what changed) and a PNG of the panel, then a
# clean stop on SIGTERM. $1 the executable, $2 the home folder, further arguments for serve.
check_serve() {
  local exe=$1 home=$2 log=$work/serve.log url events pid
  shift 2
  as_user "$home" "$exe" serve --port 0 "$@" >"$log" 2>&1 &
  pid=$!
  pids+=("$pid")
  for _ in $(seq 100); do
    url=$(grep -o 'http://127.0.0.1:[0-9]*/' "$log" || true)
    [ -n "$url" ] && break
    sleep 0.1
  done
  if [ -z "$url" ]; then
    fail "$exe serve printed no address: $(cat "$log")"
    kill "$pid" 2>/dev/null || true
    return
  fi
  curl -fsS -o "$work/page.html" "$url" && grep -qi '<html' "$work/page.html" ||
    fail "$exe serve: no page at $url"
  events=$(curl -sN --max-time 3 "${url}events" | grep -c '^data:' || true)
  [ "$events" -ge 2 ] || fail "$exe serve: $events update events in 3 s at ${url}events"
  curl -fsS -o "$work/frame.png" "${url}render.png" &&
    head -c 8 "$work/frame.png" | od -An -tx1 | grep -q '89 50 4e 47 0d 0a 1a 0a' ||
    fail "$exe serve: ${url}render.png is no PNG"
  kill -TERM "$pid"
  wait "$pid" || fail "$exe serve exited with status $? on SIGTERM: $(cat "$log")"
  grep -q 'stopped (terminate)' "$log" || fail "$exe serve did not stop cleanly: $(cat "$log")"
}

echo "== the package's files, unpacked into a scratch root"
root=$work/root
dpkg-deb -x "$deb" "$root"
for f in usr/bin/panelhost usr/lib/panelhost/libSkelvan.so usr/lib/panelhost/libQ4d.so \
         usr/lib/panelhost/panelhost-kiosk usr/share/panelhost/kiosk/panelhost-kiosk.desktop \
         usr/lib/systemd/user/panelhost.service usr/lib/systemd/system/panelhost.service \
         usr/share/panelhost/flightgear/Protocol/skelvan.xml usr/share/doc/panelhost/copyright \
         usr/share/doc/panelhost/changelog.gz usr/share/doc/panelhost/README.md \
         usr/share/doc/panelhost/docs/install.md usr/share/man/man1/panelhost.1.gz; do
  [ -f "$root/$f" ] || fail "the package has no /$f"
done

# The modules beside the executable, not those of an installation elsewhere on this machine: the
# dynamic loader names every file it opens.
loaded_from() {  # executable: the folder the Skelvan module was loaded from
  LD_DEBUG=files "$1" inspect Skelvan 2>&1 >/dev/null |
    sed -n 's/.*file=\(.*\)\/libSkelvan.so .*dynamically loaded.*/\1/p' | head -n 1
}
[ "$(loaded_from "$root/usr/bin/panelhost")" = "$root/usr/lib/panelhost" ] ||
  fail "the scratch root's panelhost loads its module from '$(loaded_from "$root/usr/bin/panelhost")'"
mkdir -p "$work/moved/opt"
cp -a "$root/usr" "$work/moved/opt/panel"
[ "$(loaded_from "$work/moved/opt/panel/bin/panelhost")" = "$work/moved/opt/panel/lib/panelhost" ] ||
  fail "a moved installation loads its module from '$(loaded_from "$work/moved/opt/panel/bin/panelhost")'"
if out=$("$root/usr/bin/panelhost" --module-dir "$source_dir/build/release/tests/host" \
           --module-dir "$source_dir/build/release/tests/fixture" run \
           "$source_dir"/tests/scenarios/*/*.scn 2>&1); then :; else
  fail "the scratch root's panelhost fails a scenario file:"$'\n'"$out"
fi

# Where the simulation's folder is when --root is not given: the user's data folder for an
# installed panelhost, ./sim-root for the build tree's. Each case: executable, XDG_DATA_HOME (or
# -), the folder that must hold aircraft/ afterwards (relative to the case's home).
echo "== the simulation's folder"
while read -r exe xdg expected; do
  case_dir=$(mktemp -d "$work/case.XXXX")
  mkdir -p "$case_dir/home" "$case_dir/cwd"
  env_args=(-u XDG_DATA_HOME)
  [ "$xdg" = - ] || env_args=(XDG_DATA_HOME="$case_dir/$xdg")
  out=$(cd "$case_dir/cwd" && echo '{"cmd":"status"}' |
        env "${env_args[@]}" HOME="$case_dir/home" "${exe/#ROOT/$root}" console 2>&1) ||
    fail "$exe console (XDG_DATA_HOME $xdg): $out"
  [ -d "$case_dir/$expected/aircraft" ] ||
    fail "$exe console with XDG_DATA_HOME $xdg: no $expected/aircraft; found: $(cd "$case_dir" && find . -name aircraft)"
done <<EOF
ROOT/usr/bin/panelhost         -     home/.local/share/panelhost
ROOT/usr/bin/panelhost         data  data/panelhost
$source_dir/build/release/host/panelhost  -  cwd/sim-root
EOF
out=$(echo '{"cmd":"status"}' | env -u HOME -u XDG_DATA_HOME "$root/usr/bin/panelhost" \
        --root "$work/given" console 2>&1) && [ -d "$work/given/aircraft" ] ||
  fail "--root is not the simulation's folder: $out"

echo "== serve from the scratch root, as an ordinary user"
mkdir -p "$work/user"
# --new-token makes serve keep a token in its folder, at once: the user's data folder.
check_serve "$root/usr/bin/panelhost" "$work/user" --new-token
[ -f "$work/user/.local/share/panelhost/panel-token" ] ||
  fail "serve kept no access token in the user's data folder"

# systemd finds `panelhost` of ExecStart in /usr/bin once installed; here, the same units with the
# scratch root's executable.
echo "== the systemd units"
for unit in usr/lib/systemd/user/panelhost.service usr/lib/systemd/system/panelhost.service; do
  mkdir -p "$work/units/${unit%/*}"
  sed "s|^ExecStart=panelhost |ExecStart=$root/usr/bin/panelhost |" "$root/$unit" >"$work/units/$unit"
  grep -q "^ExecStart=$root/usr/bin/panelhost " "$work/units/$unit" || fail "/$unit starts no panelhost"
  out=$(systemd-analyze verify --man=no "$work/units/$unit" 2>&1) &&
    [ -z "$out" ] || fail "systemd-analyze verify /$unit:"$'\n'"$out"
done

if [ "$(id -u)" -ne 0 ] && ! sudo -n true 2>/dev/null; then
  echo "SKIP apt install and remove: neither root nor sudo"
elif dpkg-query -W -f='${Status}' panelhost 2>/dev/null | grep -q "install ok installed"; then
  echo "SKIP apt install and remove: a panelhost package was installed before; it is left alone"
else
  echo "== apt install ./$(basename "$deb")"
  export DEBIAN_FRONTEND=noninteractive
  "${sudo_cmd[@]}" apt-get install -y -qq -o DPkg::Lock::Timeout=600 "./$deb" >"$work/apt.log" 2>&1 ||
    fail "apt install ./$deb: $(cat "$work/apt.log")"
  installed_files=$(dpkg -L panelhost | while read -r f; do if [ -f "$f" ]; then echo "$f"; fi; done)
  for unit in /usr/lib/systemd/user/panelhost.service /usr/lib/systemd/system/panelhost.service; do
    out=$(systemd-analyze verify "$unit" 2>&1) && [ -z "$out" ] ||
      fail "systemd-analyze verify $unit (installed):"$'\n'"$out"
  done
  mkdir -p "$work/copy"
  cp /usr/bin/panelhost "$work/copy/"
  [ "$(loaded_from "$work/copy/panelhost")" = /usr/lib/panelhost ] ||
    fail "a copied panelhost loads its module from '$(loaded_from "$work/copy/panelhost")'"
  mkdir -p "$work/user2"
  check_serve /usr/bin/panelhost "$work/user2"

  # The kiosk: the installed launcher opens the main panel's pop-out, full screen, on a screen of
  # 800 x 480 (the Raspberry Pi's 7-inch touch screen). Chromium answers on a debugging port with
  # the page it shows.
  echo "== the kiosk launcher under Xvfb"
  mkdir -p "$work/kiosk"
  as_user "$work/kiosk" /usr/bin/panelhost serve --port 0 >"$work/kiosk-serve.log" 2>&1 &
  pids+=("$!")
  for _ in $(seq 100); do
    port=$(grep -o 'http://127.0.0.1:[0-9]*/' "$work/kiosk-serve.log" | grep -o '[0-9]*/$' | tr -d / || true)
    [ -n "$port" ] && break
    sleep 0.1
  done
  # A kiosk's window manager (Chromium's full screen is the window manager's to grant).
  # A free display and a free debugging port: other X servers and browsers may run here.
  Xvfb -displayfd 3 -screen 0 800x480x24 -nolisten tcp 3>"$work/display" >/dev/null 2>&1 &
  pids+=("$!")
  for _ in $(seq 50); do
    [ -s "$work/display" ] && break
    sleep 0.1
  done
  display=:$(head -n 1 "$work/display")
  DISPLAY=$display matchbox-window-manager -use_titlebar no >/dev/null 2>&1 &
  pids+=("$!")
  as_user "$work/kiosk" env DISPLAY=$display PANELHOST_KIOSK_WAIT=10 \
    PANELHOST_KIOSK_BROWSER="chromium --no-sandbox --remote-debugging-port=0" \
    /usr/lib/panelhost/panelhost-kiosk "http://127.0.0.1:$port/?window=1" >"$work/kiosk.log" 2>&1 &
  pids+=("$!")
  # The panel's page loaded in it: its address, and the title that the page itself carries.
  page=""
  devtools=$work/kiosk/.config/panelhost/kiosk-browser/DevToolsActivePort
  for _ in $(seq 60); do
    page=$(curl -s "http://127.0.0.1:$(head -n 1 "$devtools" 2>/dev/null)/json/list" || true)
    grep -qa "\"url\": \"http://127.0.0.1:$port/?window=1\"" <<<"$page" &&
      grep -qa '"title": "Skelvan panel' <<<"$page" && break
    sleep 0.5
  done
  grep -qa "\"url\": \"http://127.0.0.1:$port/?window=1\"" <<<"$page" &&
    grep -qa '"title": "Skelvan panel' <<<"$page" ||
    fail "the kiosk's Chromium shows no panel: $page $(tail -5 "$work/kiosk.log")"
  full=""
  for _ in $(seq 20); do
    full=$(DISPLAY=$display xwininfo -root -tree | grep -a '"Chromium")' | grep -aE ' 800x480\+0\+0 ' | head -n 1 || true)
    [ -n "$full" ] && break
    sleep 0.5
  done
  [ -n "$full" ] || fail "the kiosk's window does not fill the 800x480 screen: $(DISPLAY=$display xwininfo -root -tree | grep -ai chrom | head -3)"

  echo "== apt remove panelhost"
  "${sudo_cmd[@]}" apt-get remove -y -qq -o DPkg::Lock::Timeout=600 panelhost >"$work/apt.log" 2>&1 ||
    fail "apt remove panelhost: $(cat "$work/apt.log")"
  if dpkg-query -W -f='${Status}' panelhost 2>/dev/null | grep -q "install ok installed"; then
    fail "panelhost is still installed after apt remove"
  fi
  [ -n "$installed_files" ] || fail "dpkg -L panelhost listed no files"
  left=$(while read -r f; do if [ -e "$f" ]; then echo "$f"; fi; done <<<"$installed_files")
  [ -z "$left" ] || fail "apt remove left files behind: $left"
fi

if [ "$failed" -ne 0 ]; then
  echo "package-test: FAILED"
  exit 1
fi
echo "package-test: all checks passed"
