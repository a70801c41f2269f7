# Run by cpack (CPACK_PRE_BUILD_SCRIPTS) on the staged files before the
# packages are made: strips them as Debian's dh_strip does, which cpack's
# CPACK_STRIP_FILES (a plain `strip`) does not. Programs lose their symbols
# and the .comment and .note sections (compiler version strings); shared
# objects (the library, the Python module) keep what dynamic linking needs;
# static libraries keep their symbols, lose debug information and those
# sections, and get zero timestamps, owners and modes in the archive.
# ELF files are told by their magic number, archives by theirs, and a
# shared object from a program by its name (*.so, *.so.N...), as a PIE
# program and a library have the same ELF type.
set(strip "${CPACK_NUMTOOLS_STRIP}")
if(NOT strip)
  message(FATAL_ERROR "strip.cmake: CPACK_NUMTOOLS_STRIP (the build's strip program) is not set")
endif()
set(sections --remove-section=.comment --remove-section=.note)
file(GLOB_RECURSE staged LIST_DIRECTORIES false "${CPACK_TEMPORARY_DIRECTORY}/*")
foreach(f IN LISTS staged)
  if(IS_SYMLINK "${f}")
    continue()
  endif()
  file(READ "${f}" magic LIMIT 8 HEX)
  get_filename_component(name "${f}" NAME)
  if(magic MATCHES "^7f454c46")
    if(name MATCHES "\\.so(\\.[0-9]+)*$")
      set(flags --strip-unneeded ${sections})
    else()
      set(flags ${sections})
    endif()
  elseif(magic STREQUAL "213c617263683e0a")  # "!<arch>\n"
    set(flags --strip-debug ${sections} --enable-deterministic-archives)
  else()
    continue()
  endif()
  execute_process(COMMAND "${strip}" ${flags} "${f}" RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "strip.cmake: ${strip} ${flags} ${f} failed")
  endif()
endforeach()
