#!/usr/bin/env bash
# Builds the Debian package from this source tree, installing what the build needs:
#   bash scripts/package.sh          this machine's architecture (build/release/panelhost_*.deb)
#   bash scripts/package.sh arm64    arm64, cross-built on an amd64 Debian 12 machine with Debian's
#                                    cross compiler and arm64 libraries (build/arm64/panelhost_*.deb)
# The arm64 build adds the arm64 architecture to dpkg (multiarch) and installs the arm64 -dev
# packages beside this machine's own. Prints the package's path last.
set -euo pipefail
cd "$(dirname "$0")/.."
target=${1:-native}
bash scripts/deps.sh
jobs=$(nproc)

install_missing() {
  local missing=() p
  for p in "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  [ ${#missing[@]} -gt 0 ] || return 0
  echo "Installing: ${missing[*]}"
  local sudo_cmd=()
  [ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
  export DEBIAN_FRONTEND=noninteractive
  if [ "${need_arm64:-}" = 1 ] && ! dpkg --print-foreign-architectures | grep -qx arm64; then
    "${sudo_cmd[@]}" dpkg --add-architecture arm64
  fi
  "${sudo_cmd[@]}" apt-get update -qq
  "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends -o DPkg::Lock::Timeout=600 "${missing[@]}"
}

case $target in
  native)
    install_missing dpkg-dev
    preset=release
    ;;
  arm64)
    [ "$(dpkg --print-architecture)" = amd64 ] || {
      echo "package.sh arm64: cross-builds on an amd64 machine; on an arm64 one run it without arguments" >&2
      exit 2
    }
    # The libraries that the host links, for arm64; the header-only ones (CLI11, nlohmann-json)
    # serve both architectures.
    need_arm64=1 install_missing dpkg-dev crossbuild-essential-arm64 \
      libcairo2-dev:arm64 libfontconfig-dev:arm64 libcpp-httplib-dev:arm64 libqrencode-dev:arm64 \
      libstb-dev:arm64
    preset=arm64
    ;;
  *)
    echo "package.sh: expected no argument or arm64, found \"$target\"" >&2
    exit 2
    ;;
esac

cmake --preset "$preset"
cmake --build --preset "$preset" -j "$jobs" --target package
arch=$(if [ "$preset" = arm64 ]; then echo arm64; else dpkg --print-architecture; fi)
ls "$PWD/build/$preset"/panelhost_*_"$arch".deb
