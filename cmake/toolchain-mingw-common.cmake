# The part of the mingw-w64 toolchains that the 64- and 32-bit builds share;
# the including file sets CMAKE_SYSTEM_PROCESSOR and KELVARO_MINGW_TRIPLE first.
set(CMAKE_C_COMPILER ${KELVARO_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${KELVARO_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${KELVARO_MINGW_TRIPLE}-windres)
set(CMAKE_AR ${KELVARO_MINGW_TRIPLE}-ar CACHE FILEPATH "")
set(CMAKE_RANLIB ${KELVARO_MINGW_TRIPLE}-ranlib CACHE FILEPATH "")

# The mingw sysroot, plus a prefix of our own for libraries built for this
# target (GoogleTest): KELVARO_MINGW_PREFIX.
set(CMAKE_FIND_ROOT_PATH /usr/${KELVARO_MINGW_TRIPLE})
# try_compile projects see the prefix too.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES KELVARO_MINGW_PREFIX)
if(KELVARO_MINGW_PREFIX)
  list(APPEND CMAKE_FIND_ROOT_PATH ${KELVARO_MINGW_PREFIX})
endif()
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Unicode Win32 (the W functions), Vista and later (IFileDialog, restart manager).
add_compile_definitions(UNICODE _UNICODE WIN32_LEAN_AND_MEAN NOMINMAX _WIN32_WINNT=0x0600 WINVER=0x0600)
# Vista (6.0) and later, for the GUI and the console programs alike.
add_link_options(-static -static-libgcc -static-libstdc++ -Wl,--major-subsystem-version,6
                 -Wl,--minor-subsystem-version,0 -Wl,--major-os-version,6 -Wl,--minor-os-version,0)

# Test executables run under wine (tools/wine-run: a quiet prefix under /tmp).
set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/../tools/wine-run)
# The test lists are asked for when ctest runs, not at link time: a build
# needs no wine, and a wine installed later is used at once.
set(CMAKE_GTEST_DISCOVER_TESTS_DISCOVERY_MODE PRE_TEST)
