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

# Coverage instrumentation for the libFuzzer targets (Clang only); the fuzz
# targets themselves link -fsanitize=fuzzer.
if(NUMTOOLS_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "NUMTOOLS_FUZZ needs Clang (libFuzzer); use the fuzz preset.")
  endif()
  target_compile_options(project_sanitizers INTERFACE -fsanitize=fuzzer-no-link)
  target_link_options(project_sanitizers INTERFACE -fsanitize=fuzzer-no-link)
endif()

add_library(project_options INTERFACE)
target_link_libraries(project_options INTERFACE project_warnings project_sanitizers)

# A program NAME: its computation in the library NAME_core (NAME.cpp), which
# the tests and fuzzers call in-process, and the executable NAME (main.cpp).
function(numtools_program name)
  add_library(${name}_core STATIC ${name}.cpp)
  target_include_directories(${name}_core PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
  target_link_libraries(${name}_core PUBLIC numtools_common PRIVATE project_options)

  add_executable(${name} main.cpp)
  target_link_libraries(${name} PRIVATE ${name}_core project_options)
  install(TARGETS ${name} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
endfunction()
