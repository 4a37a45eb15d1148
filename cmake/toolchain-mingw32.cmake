# Cross build for Windows with Debian's mingw-w64 (i686-w64-mingw32, posix
# thread model). Everything is linked statically (libstdc++, libgcc,
# winpthread), so the executables run on a bare Windows.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR i686)
set(KELVARO_MINGW_TRIPLE i686-w64-mingw32)

include(${CMAKE_CURRENT_LIST_DIR}/toolchain-mingw-common.cmake)
