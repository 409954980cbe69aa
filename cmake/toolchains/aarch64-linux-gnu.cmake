# Cross build for 64-bit Arm Linux (Debian 12 arm64, Raspberry Pi OS 64-bit) on a Debian amd64
# machine: Debian's cross compiler (crossbuild-essential-arm64) and the arm64 -dev packages
# installed beside the machine's own (dpkg --add-architecture arm64). Multiarch keeps the arm64
# libraries in /usr/lib/aarch64-linux-gnu and shares /usr/include, so no separate sysroot is
# needed; scripts/arm64-test.sh installs all of it.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(CMAKE_LIBRARY_ARCHITECTURE aarch64-linux-gnu)

set(CMAKE_C_COMPILER aarch64-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER aarch64-linux-gnu-g++)
# pkg-config's cross personality: the arm64 .pc files, never the build machine's.
set(PKG_CONFIG_EXECUTABLE aarch64-linux-gnu-pkg-config CACHE FILEPATH "pkg-config for arm64")

# Libraries of the arm64 architecture only; programs (the native bitmap generators) of this one.
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_IGNORE_PATH /usr/lib/x86_64-linux-gnu /lib/x86_64-linux-gnu)
