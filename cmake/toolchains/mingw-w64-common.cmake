# What both Windows cross builds share, with Debian's mingw-w64 (package mingw-w64). The toolchain
# file of an architecture sets MINGW_TRIPLET and CMAKE_SYSTEM_PROCESSOR, then includes this.
#
# The -posix compilers: the win32 thread model's libstdc++ has no std::mutex or std::thread.
# Everything the compiler brings (libgcc, libstdc++, winpthread) is linked in statically, so that
# a module imports only what every Windows has: KERNEL32.dll and msvcrt.dll.
set(CMAKE_SYSTEM_NAME Windows)

set(CMAKE_C_COMPILER ${MINGW_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${MINGW_TRIPLET}-g++-posix)
set(CMAKE_RC_COMPILER ${MINGW_TRIPLET}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${MINGW_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "-static")
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
