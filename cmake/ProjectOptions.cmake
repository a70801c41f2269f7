# Interface targets that carry the project's compiler flags; every target links
# them explicitly so nothing is set globally.

add_library(project_warnings INTERFACE)
target_compile_options(project_warnings INTERFACE
  -Wall -Wextra -Wpedantic -Wconversion -Wsign-conversion -Wshadow
  $<$<BOOL:${NUMTOOLS_WARNINGS_AS_ERRORS}>:-Werror>)

# Address + undefined-behaviour sanitizers. Nothing here (or anywhere in the
# project) may change floating-point semantics: powereq compares x87
# extended-precision results exactly.
add_library(project_sanitizers INTERFACE)
if(NUMTOOLS_SANITIZE)
  set(_san -fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
  target_compile_options(project_sanitizers INTERFACE ${_san})
  target_link_options(project_sanitizers INTERFACE ${_san})
  target_compile_definitions(project_sanitizers INTERFACE NUMTOOLS_SANITIZED=1)
endif()

# ThreadSanitizer, for the threaded paths (a build of its own: it cannot be
# combined with the address sanitizer).
if(NUMTOOLS_SANITIZE_THREADS)
  if(NUMTOOLS_SANITIZE)
    message(FATAL_ERROR "NUMTOOLS_SANITIZE_THREADS and NUMTOOLS_SANITIZE are separate builds.")
  endif()
  target_compile_options(project_sanitizers INTERFACE -fsanitize=thread -fno-omit-frame-pointer)
  target_link_options(project_sanitizers INTERFACE -fsanitize=thread)
  target_compile_definitions(project_sanitizers INTERFACE NUMTOOLS_SANITIZED=1)
endif()
# Whether any sanitizer is on: their runtimes reserve address space that a
# memory limit would refuse, and a module or consumer built with them would
# need their runtime.
set(NUMTOOLS_ANY_SANITIZER OFF)
if(NUMTOOLS_SANITIZE OR NUMTOOLS_SANITIZE_THREADS)
  set(NUMTOOLS_ANY_SANITIZER ON)
endif()

# Coverage instrumentation for the libFuzzer targets (Clang only); the fuzz
# targets themselves link -fsanitize=fuzzer.
if(NUMTOOLS_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "NUMTOOLS_FUZZ needs Clang (libFuzzer); use the fuzz preset.")
  endif()
  target_compile_options(project_sanitizers INTERFACE -fsanitize=fuzzer-no-link)
  target_link_options(project_sanitizers INTERFACE -fsanitize=fuzzer-no-link)
endif()

# The hardening Debian builds with (dpkg-buildflags with hardening=+all):
# stack protector, fortified libc calls, and a read-only GOT resolved at
# start-up. Only these: dpkg-buildflags' -O2 -g would override the preset's
# optimisation, and nothing here changes floating-point semantics. glibc's
# fortify needs an optimised build, so Debug leaves it out. ELF targets only.
add_library(project_hardening INTERFACE)
set(NUMTOOLS_HARDENING_LINK_OPTIONS)
if(NUMTOOLS_HARDENING AND NOT WIN32)
  target_compile_options(project_hardening INTERFACE -fstack-protector-strong -Wformat -Werror=format-security)
  target_compile_definitions(project_hardening INTERFACE $<$<NOT:$<CONFIG:Debug>>:_FORTIFY_SOURCE=2>)
  set(NUMTOOLS_HARDENING_LINK_OPTIONS LINKER:-z,relro LINKER:-z,now)
  target_link_options(project_hardening INTERFACE ${NUMTOOLS_HARDENING_LINK_OPTIONS})
endif()

add_library(project_options INTERFACE)
target_link_libraries(project_options INTERFACE project_warnings project_sanitizers project_hardening)

# How the programs link: the C++ runtime and libgcc inside each executable.
# A program run for one query spends most of a dynamically linked start in
# the loader, binding libstdc++'s thousands of symbols; linked in, only what
# the program uses is there, and only libc and libm are loaded. Debian
# permits this for the C++ runtime (glibc stays shared, for its updates).
# Not under the sanitizers, whose runtimes expect the shared C++ runtime,
# nor on Windows, where the toolchain links everything statically already.
set(NUMTOOLS_PROGRAM_LINK_OPTIONS)
if(NOT WIN32 AND NOT NUMTOOLS_ANY_SANITIZER AND NOT NUMTOOLS_FUZZ)
  set(NUMTOOLS_PROGRAM_LINK_OPTIONS -static-libstdc++ -static-libgcc)
endif()

# A program NAME: its computation in the object library NAME_core (NAME.cpp),
# which the tests and fuzzers call in-process and the installed library
# numtools is made of, and the executable NAME (main.cpp). Object libraries
# pass on their include directories but not their objects, so whatever links
# NAME_core links numtools_common too. The programs link the objects
# directly, so each stays one self-contained binary in a shared build.
function(numtools_program name)
  add_library(${name}_core OBJECT ${name}.cpp)
  target_include_directories(${name}_core PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
  target_link_libraries(${name}_core PUBLIC numtools_common PRIVATE project_options)
  numtools_library_object(${name}_core)

  add_executable(${name} main.cpp)
  target_link_libraries(${name} PRIVATE ${name}_core numtools_common numtools_cli project_options)
  target_link_options(${name} PRIVATE ${NUMTOOLS_PROGRAM_LINK_OPTIONS})
  install(TARGETS ${name} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT programs)
endfunction()

# An object library that goes into the installed library: position
# independent (for a shared build, and for the Python module, which links
# the static library into a shared object), and with hidden symbols, so
# that only the interface marked NUMTOOLS_API is exported (on Windows, by
# dllexport when the objects go into a DLL).
function(numtools_library_object target)
  set_target_properties(${target} PROPERTIES
    POSITION_INDEPENDENT_CODE ON
    CXX_VISIBILITY_PRESET hidden
    VISIBILITY_INLINES_HIDDEN ON)
  if(WIN32 AND BUILD_SHARED_LIBS)
    target_compile_definitions(${target} PRIVATE NUMTOOLS_BUILDING_DLL)
  endif()
endfunction()
