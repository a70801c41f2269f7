# 64-bit Arm Linux (arm64) with Debian's cross compiler (g++-aarch64-linux-gnu),
# the target's programs run by qemu-user (qemu-aarch64, package qemu-user):
# cmake --preset linux-arm64. No binfmt registration is needed or used:
# every program of the target, the tests and the manual pages' help2man
# runs included, is started through the emulator.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(NUMTOOLS_TARGET_TRIPLET aarch64-linux-gnu)
set(CMAKE_C_COMPILER ${NUMTOOLS_TARGET_TRIPLET}-gcc)
set(CMAKE_CXX_COMPILER ${NUMTOOLS_TARGET_TRIPLET}-g++)

# Libraries and headers of the target only (Debian's cross packages keep
# them in /usr/aarch64-linux-gnu); programs of the build machine.
set(NUMTOOLS_TARGET_ROOT /usr/${NUMTOOLS_TARGET_TRIPLET})
set(CMAKE_FIND_ROOT_PATH ${NUMTOOLS_TARGET_ROOT})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# The emulator finds the target's dynamic loader and libraries under -L.
find_program(NUMTOOLS_QEMU qemu-aarch64 REQUIRED)
set(CMAKE_CROSSCOMPILING_EMULATOR ${NUMTOOLS_QEMU} -L ${NUMTOOLS_TARGET_ROOT})

# The Debian architecture of the packages (dpkg's name for the target).
set(NUMTOOLS_DEB_ARCHITECTURE arm64)
