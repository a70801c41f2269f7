# Debian packages of the install, one a component, made by cpack (the
# package preset): numtools (the programs, their manual pages), and
# libnumtools-dev (headers, the static library, the CMake and pkg-config
# files). A shared build adds libnumtools1 with the shared library, its
# shlibs file and the ldconfig trigger. Each package carries the copyright
# file and a Debian changelog; binaries are stripped as dh_strip strips
# them (cmake/debian/strip.cmake) and manual pages compressed, as Debian
# policy asks.
set(NUMTOOLS_MAINTAINER "numtools developers <maintainers@numtools.org>")
set(NUMTOOLS_DEB_VERSION ${PROJECT_VERSION}-1)
string(TIMESTAMP NUMTOOLS_RELEASE_DATE "%a, %d %b %Y %H:%M:%S +0000" UTC)
if(DEFINED NUMTOOLS_RELEASE_EPOCH)
  # The release's date, not the build's, so that packages are reproducible.
  execute_process(COMMAND date -u -R -d @${NUMTOOLS_RELEASE_EPOCH} OUTPUT_VARIABLE NUMTOOLS_RELEASE_DATE
                  OUTPUT_STRIP_TRAILING_WHITESPACE)
endif()

set(debian_dir ${PROJECT_BINARY_DIR}/debian)
configure_file(${PROJECT_SOURCE_DIR}/cmake/debian/copyright.in ${debian_dir}/copyright COPYONLY)
configure_file(${PROJECT_SOURCE_DIR}/cmake/debian/changelog.in ${debian_dir}/changelog.Debian @ONLY)
find_program(GZIP gzip REQUIRED)
add_custom_command(OUTPUT ${debian_dir}/changelog.Debian.gz
  COMMAND ${GZIP} -9nkf ${debian_dir}/changelog.Debian
  DEPENDS ${debian_dir}/changelog.Debian VERBATIM)
add_custom_target(debian_changelog ALL DEPENDS ${debian_dir}/changelog.Debian.gz)

set(packages programs development)
if(BUILD_SHARED_LIBS)
  list(APPEND packages libraries)
endif()
set(name_programs numtools)
set(name_development libnumtools-dev)
set(name_libraries libnumtools${PROJECT_VERSION_MAJOR})
foreach(component IN LISTS packages)
  install(FILES ${debian_dir}/copyright ${debian_dir}/changelog.Debian.gz
    DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/${name_${component}} COMPONENT ${component})
endforeach()

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME numtools)
set(CPACK_PACKAGE_VENDOR "numtools developers")
set(CPACK_PACKAGE_CONTACT ${NUMTOOLS_MAINTAINER})
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
# Stripped by strip.cmake, not by cpack's plain strip, which leaves the
# .comment and .note sections and does not touch static libraries.
set(CPACK_STRIP_FILES OFF)
set(CPACK_NUMTOOLS_STRIP ${CMAKE_STRIP})
set(CPACK_PRE_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/cmake/debian/strip.cmake)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL ${packages})
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${NUMTOOLS_MAINTAINER})
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)

set(CPACK_DEBIAN_PROGRAMS_PACKAGE_NAME numtools)
set(CPACK_DEBIAN_PROGRAMS_PACKAGE_SECTION math)
set(CPACK_COMPONENT_PROGRAMS_DESCRIPTION "exact answers on smooth numbers, perfect powers and power sums
Three command-line programs that each print one exact answer:
kthsmooth finds the K-th largest integer whose largest prime factor q
is below 128 with q^Omega(M) <= N, and counts and lists them; rootsum
sums the smallest perfect-power bases of a list of integers; powereq
finds the smallest n in 1..3 with a^n + b^n = c^n in x87 extended
precision.")

set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_NAME libnumtools-dev)
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_SECTION libdevel)
set(CPACK_COMPONENT_DEVELOPMENT_DESCRIPTION "C++20 library of the numtools computations (development files)
The computations of kthsmooth, rootsum and powereq as a C++20 library:
headers, the static library, a CMake package (find_package(numtools))
and a pkg-config file (numtools).")

set(CPACK_DEBIAN_LIBRARIES_PACKAGE_NAME ${name_libraries})
set(CPACK_DEBIAN_LIBRARIES_PACKAGE_SECTION libs)
set(CPACK_COMPONENT_LIBRARIES_DESCRIPTION "C++20 library of the numtools computations (shared library)
The computations of kthsmooth, rootsum and powereq as a shared C++20
library.")
# The shlibs file tells packages built against libnumtools.so.1 to depend
# on this version or later (the 1.x releases keep the ABI, as the SONAME
# says); the trigger has libc's ldconfig update the loader's cache, where
# cpack would call ldconfig from postinst and postrm (ldconfig_trigger.cmake
# takes those out).
if(BUILD_SHARED_LIBS)
  set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
  set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS_POLICY ">=")
  file(WRITE ${debian_dir}/triggers "activate-noawait ldconfig\n")
  set(CPACK_DEBIAN_LIBRARIES_PACKAGE_CONTROL_EXTRA ${debian_dir}/triggers)
  set(CPACK_DEBIAN_LIBRARIES_PACKAGE_CONTROL_STRICT_PERMISSION ON)
  set(CPACK_POST_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/cmake/debian/ldconfig_trigger.cmake)
  set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_DEPENDS "${name_libraries} (= ${NUMTOOLS_DEB_VERSION})")
endif()
include(CPack)
