# 32-bit Windows (x86) with MinGW-w64, run under Wine (wine32 on Debian:
# dpkg --add-architecture i386, then wine32:i386): cmake --preset windows-x86.
set(CMAKE_SYSTEM_PROCESSOR x86)
set(NUMTOOLS_MINGW_TRIPLET i686-w64-mingw32)
set(NUMTOOLS_WINE_NAMES wine)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64.cmake)
