# Debian packages of the install, one a component, made by cpack (the
# package preset): numtools (the programs, their manual pages and bash
# completions),
# libnumtools-dev (headers, the static library, the CMake and pkg-config
# files), and python3-numtools (the Python package, where python/ builds
# it). A shared build adds libnumtools1 with the shared library, its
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

# The bash completion, one file for the three programs, under each one's
# name, where bash-completion loads it when that program is first completed.
foreach(program kthsmooth rootsum powereq)
  install(FILES ${PROJECT_SOURCE_DIR}/completions/numtools.bash
    DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/bash-completion/completions RENAME ${program} COMPONENT programs)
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

# python3-numtools, in Debian's layout for Python 3 (the module under
# /usr/lib/python3/dist-packages/numtools, named with the interpreter's
# EXT_SUFFIX: python/CMakeLists.txt). An extension module is bound to the
# X.Y of the interpreter it was built for, and to NumPy's C ABI, which
# pybind11 calls through: the Depends say both, as dh_python3 and dh_numpy3
# would. Byte-compiling on install and cleaning on removal are Debian's
# py3compile and py3clean, as dh_python3's scripts do.
set(CPACK_DEBIAN_PYTHON_PACKAGE_NAME python3-numtools)
set(CPACK_DEBIAN_PYTHON_PACKAGE_SECTION python)
set(CPACK_COMPONENT_PYTHON_DESCRIPTION "Python 3 module of the numtools computations
The computations of kthsmooth, rootsum and powereq for Python 3, on
Python ints and NumPy arrays: the K-th largest smooth candidate, counts,
ranks and listings, perfect-power bases and their sums over arrays and
files, and the smallest exponent of a power sum in x87 extended
precision.")
set(CPACK_DEBIAN_PYTHON_PACKAGE_CONTROL_EXTRA
    ${PROJECT_SOURCE_DIR}/cmake/debian/python3-numtools/postinst ${PROJECT_SOURCE_DIR}/cmake/debian/python3-numtools/prerm)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)

# A cross build's packages are of the target's architecture, which its
# toolchain file names; their dependencies are found when cpack runs, by
# cmake/debian/cross-depends.cmake, in the target's libraries.
if(CMAKE_CROSSCOMPILING)
  if(NOT DEFINED NUMTOOLS_DEB_ARCHITECTURE OR NOT DEFINED NUMTOOLS_TARGET_ROOT)
    message(FATAL_ERROR "a cross build's toolchain file names NUMTOOLS_DEB_ARCHITECTURE and NUMTOOLS_TARGET_ROOT")
  endif()
  set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE ${NUMTOOLS_DEB_ARCHITECTURE})
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS OFF)
  set(CPACK_NUMTOOLS_TARGET_LIBRARIES ${NUMTOOLS_TARGET_ROOT}/lib)
  set(CPACK_NUMTOOLS_CROSS_WORK ${PROJECT_BINARY_DIR}/cross-depends)
  set(CPACK_NUMTOOLS_CROSS_FILES ${CPACK_NUMTOOLS_CROSS_WORK}/files.cmake)
  file(GENERATE OUTPUT ${CPACK_NUMTOOLS_CROSS_FILES} CONTENT
    "set(numtools_programs \"$<TARGET_FILE:kthsmooth>;$<TARGET_FILE:rootsum>;$<TARGET_FILE:powereq>\")
set(numtools_libraries \"$<$<BOOL:${BUILD_SHARED_LIBS}>:$<TARGET_FILE:numtools>>\")
")
  set(CPACK_PROJECT_CONFIG_FILE ${PROJECT_SOURCE_DIR}/cmake/debian/cross-depends.cmake)
endif()

# Whether python/ builds the package is known only after this file is
# read, so the package list is completed, and CPack's configuration
# written, at the end of the top directory.
macro(numtools_write_packages)
  if(NUMTOOLS_PYTHON_BUILT)
    list(APPEND CPACK_COMPONENTS_ALL python)
    install(FILES ${debian_dir}/copyright ${debian_dir}/changelog.Debian.gz
      DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/python3-numtools COMPONENT python)
    string(REGEX REPLACE "^([0-9]+)\\.([0-9]+)$" "\\1" python_major ${NUMTOOLS_PYTHON_VERSION})
    string(REGEX REPLACE "^([0-9]+)\\.([0-9]+)$" "\\2" python_minor ${NUMTOOLS_PYTHON_VERSION})
    math(EXPR python_next "${python_minor} + 1")
    set(numpy_depends python3-numpy)
    # Debian's NumPy states its C ABI, and the oldest version of its API.
    if(EXISTS /usr/share/numpy3/versions)
      file(STRINGS /usr/share/numpy3/versions numpy_abi REGEX "^abi ")
      file(STRINGS /usr/share/numpy3/versions numpy_api REGEX "^api-min-version ")
      string(REPLACE "abi " "" numpy_abi "${numpy_abi}")
      string(REPLACE "api-min-version " "" numpy_api "${numpy_api}")
      set(numpy_depends "python3-numpy (>= ${numpy_api}), python3-numpy-abi${numpy_abi}")
    endif()
    set(CPACK_DEBIAN_PYTHON_PACKAGE_DEPENDS
        "python3 (>= ${NUMTOOLS_PYTHON_VERSION}~), python3 (<< ${python_major}.${python_next}), ${numpy_depends}")
  endif()
  include(CPack)
endmacro()
cmake_language(DEFER CALL numtools_write_packages)
