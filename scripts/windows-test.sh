#!/usr/bin/env bash
# Builds the gauge modules as Windows DLLs, 32- and 64-bit, and checks them:
#   - each DLL exports exactly the names of the Linux libraries (frame/module.map), undecorated,
#     and imports nothing but KERNEL32.dll and msvcrt.dll;
#   - the 32-bit build compiles the records' 32-bit layout checks (frame/gauge.h, frame/module.h);
#   - under wine64, the 64-bit DLLs load and unload as a simulator loads them, the loader's entry
#     reaches ModuleEntryPoint, and a second save replaces the engine-hours file.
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

failed=0
fail() {
  echo "FAIL $*"
  failed=1
}

# The names between "global:" and "local:" of the Linux version script.
expected_exports=$(sed -n '/global:/,/local:/p' frame/module.map | grep -o '^ *[A-Za-z_][A-Za-z0-9_]*;' |
                   tr -d ' ;' | sort | tr '\n' ' ')
expected_imports="KERNEL32.dll msvcrt.dll "

check_dll() {  # objdump, dll, PE magic
  local objdump=$1 dll=$2 magic=$3 table exports imports
  [ -f "$dll" ] || { fail "$dll was not built"; return; }
  table=$("$objdump" -p "$dll")
  exports=$(sed -n '/\[Ordinal\/Name Pointer\] Table/,/^$/p' <<<"$table" | grep -E '^\s*\[ *[0-9]+\]' |
            sed -E 's/^\s*\[ *[0-9]+\] //' | sort | tr '\n' ' ')
  imports=$(grep 'DLL Name:' <<<"$table" | awk '{print $3}' | sort -u | tr '\n' ' ')
  echo "$dll"
  echo "  exports: $exports"
  echo "  imports: $imports"
  [ "$exports" = "$expected_exports" ] || fail "$dll exports '$exports', expected '$expected_exports'"
  [ "$imports" = "$expected_imports" ] || fail "$dll imports '$imports', expected '$expected_imports'"
  grep -q "Magic.*$magic" <<<"$table" || fail "$dll is not $magic"
}

for dll in Skelvan.dll Q4d.dll; do
  dir=panel
  [ "$dll" = Q4d.dll ] && dir=flightcomputer
  check_dll i686-w64-mingw32-objdump "build/windows-x86/$dir/$dll" '(PE32)'
  check_dll x86_64-w64-mingw32-objdump "build/windows-x64/$dir/$dll" '(PE32+)'
done

# A wine prefix of its own, in the build tree; no Mono or Gecko installer on its first start.
export WINEPREFIX=$PWD/build/windows-x64/wine-prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
run_dir=$(mktemp -d)
trap 'rm -rf "$run_dir"' EXIT
(cd "$run_dir" && "$wine" "$OLDPWD/build/windows-x64/tests/windows/windows_tests.exe") ||
  fail "windows_tests.exe under wine64"

if [ "$failed" -ne 0 ]; then
  echo "windows-test: FAILED"
  exit 1
fi
echo "windows-test: all checks passed"
