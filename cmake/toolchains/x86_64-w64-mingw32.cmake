# 64-bit Windows (x86-64) with MinGW-w64, run under Wine: cmake --preset windows-x64.
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(NUMTOOLS_MINGW_TRIPLET x86_64-w64-mingw32)
# Debian's wine starts a PE32+ program in its 64-bit loader; wine64 is the
# name of that loader elsewhere.
set(NUMTOOLS_WINE_NAMES wine64 wine)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64.cmake)
