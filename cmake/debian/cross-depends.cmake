# Read by cpack (CPACK_PROJECT_CONFIG_FILE) for the Debian packages of a
# cross build: their shared-library dependencies. The host's dpkg knows no
# package of the target's architecture, so dpkg-shlibdeps reads them from
# Debian's cross libraries of the target (the toolchain's root, packages
# such as libc6-arm64-cross), told the target's architecture so that the
# symbols files' lines for it apply. Those libraries are the target's own
# packages relocated, and their shlibs and symbols files name them either
# as the target's package (libc6:arm64) or as the cross package
# (libgcc-s1-arm64-cross): to a package of the target's architecture both
# are that package (libc6, libgcc-s1).
if(NOT CPACK_GENERATOR STREQUAL "DEB")
  return()
endif()
include(${CPACK_NUMTOOLS_CROSS_FILES})  # numtools_programs, numtools_libraries

function(numtools_target_depends component)
  if(NOT ARGN)
    return()
  endif()
  set(arch ${CPACK_DEBIAN_PACKAGE_ARCHITECTURE})
  set(work ${CPACK_NUMTOOLS_CROSS_WORK}/${component})
  file(MAKE_DIRECTORY ${work}/debian)
  file(TOUCH ${work}/debian/control)
  list(TRANSFORM ARGN PREPEND -e OUTPUT_VARIABLE files)
  execute_process(
    COMMAND ${CMAKE_COMMAND} -E env DEB_HOST_ARCH=${arch} dpkg-shlibdeps -O -l${CPACK_NUMTOOLS_TARGET_LIBRARIES} ${files}
    WORKING_DIRECTORY ${work} OUTPUT_VARIABLE found ERROR_VARIABLE why RESULT_VARIABLE status
    OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(NOT status EQUAL 0 OR NOT found MATCHES "^shlibs:Depends=")
    message(FATAL_ERROR "dpkg-shlibdeps found no dependencies for ${component} (${arch}): ${why}")
  endif()
  string(REGEX REPLACE "^shlibs:Depends=" "" depends "${found}")
  string(REGEX REPLACE "(-${arch}-cross|:${arch})([ ,]|$)" "\\2" depends "${depends}")
  string(TOUPPER ${component} upper)
  set(CPACK_DEBIAN_${upper}_PACKAGE_DEPENDS "${depends}" PARENT_SCOPE)
  message(STATUS "${component} (${arch}) depends on ${depends}")
endfunction()

numtools_target_depends(programs ${numtools_programs})
numtools_target_depends(libraries ${numtools_libraries})
