# What the two Windows toolchains share: MinGW-w64 cross compilers of the
# posix thread model (std::thread and std::mutex through winpthreads),
# linked statically so that each .exe runs alone, and Wine to run what is
# built (the tests, and GoogleTest's discovery of them) on the build machine.
# The including file sets NUMTOOLS_MINGW_TRIPLET first.

set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_C_COMPILER ${NUMTOOLS_MINGW_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${NUMTOOLS_MINGW_TRIPLET}-g++-posix)
set(CMAKE_RC_COMPILER ${NUMTOOLS_MINGW_TRIPLET}-windres)

# Libraries and headers of the target only; programs of the build machine.
set(CMAKE_FIND_ROOT_PATH /usr/${NUMTOOLS_MINGW_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# The C and C++ runtimes and winpthreads inside each executable and inside
# numtools.dll: no DLL of the compiler's has to be found beside them.
set(CMAKE_EXE_LINKER_FLAGS_INIT -static)
set(CMAKE_SHARED_LINKER_FLAGS_INIT -static)

# Wine runs the target's programs, in a prefix of the build tree's own (made
# on the first run), so that no state of the user's ~/.wine is used, and
# with its own diagnostics off: the tests read what the programs print.
find_program(NUMTOOLS_WINE NAMES ${NUMTOOLS_WINE_NAMES} REQUIRED)
set(NUMTOOLS_WINE_PREFIX ${CMAKE_BINARY_DIR}/wine)
set(NUMTOOLS_WINE_ENVIRONMENT WINEPREFIX=${NUMTOOLS_WINE_PREFIX} WINEDEBUG=-all
                              WINEDLLOVERRIDES=winemenubuilder.exe,mscoree,mshtml=d)
set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_COMMAND} -E env ${NUMTOOLS_WINE_ENVIRONMENT} ${NUMTOOLS_WINE})
