# The installed library numtools, made of the programs' object libraries:
# static by default, shared with -DBUILD_SHARED_LIBS=ON (libnumtools.so.1,
# only the NUMTOOLS_API interface exported). Installed with its headers, a
# CMake package (find_package(numtools 1.1 CONFIG), target numtools::numtools)
# and a pkg-config file (cmake/Package.cmake packs it for Debian).
include(CMakePackageConfigHelpers)

add_library(numtools
  $<TARGET_OBJECTS:numtools_common> $<TARGET_OBJECTS:kthsmooth_core>
  $<TARGET_OBJECTS:rootsum_core> $<TARGET_OBJECTS:powereq_core>)
add_library(numtools::numtools ALIAS numtools)
target_include_directories(numtools PUBLIC
  $<BUILD_INTERFACE:${PROJECT_SOURCE_DIR}/include> $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}>)
target_compile_features(numtools PUBLIC cxx_std_20)
set_target_properties(numtools PROPERTIES
  VERSION ${PROJECT_VERSION} SOVERSION ${PROJECT_VERSION_MAJOR}
  CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON)
# powereq calls powl from the C math library.
target_link_libraries(numtools PRIVATE m)
if(BUILD_SHARED_LIBS)
  # The hardening's link flags too: the objects carry its compile flags.
  target_link_options(numtools PRIVATE -Wl,--no-undefined ${NUMTOOLS_HARDENING_LINK_OPTIONS})
endif()
if(WIN32 AND BUILD_SHARED_LIBS AND CMAKE_SIZEOF_VOID_P EQUAL 4)
  # 32-bit MinGW unwinds with DWARF tables that each module's own copy of
  # libgcc registers: an exception the library throws (kth_largest's
  # std::out_of_range) could not reach a caller in another module unless
  # both linked libgcc as a DLL, which a self-contained program does not.
  message(FATAL_ERROR "A shared numtools on 32-bit Windows is not supported: its exceptions could not cross "
                      "into the caller's module. Use the static library (the default).")
endif()
if(WIN32 AND BUILD_SHARED_LIBS)
  # numtools.dll beside its import library libnumtools.dll.a, whose users
  # import what it exports.
  set_target_properties(numtools PROPERTIES PREFIX "")
  target_compile_definitions(numtools INTERFACE NUMTOOLS_DLL)
endif()

install(TARGETS numtools EXPORT numtools-targets
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT libraries
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT development
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT libraries NAMELINK_COMPONENT development)
install(DIRECTORY ${PROJECT_SOURCE_DIR}/include/numtools DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}
  COMPONENT development)

set(config_dir ${CMAKE_INSTALL_LIBDIR}/cmake/numtools)
install(EXPORT numtools-targets NAMESPACE numtools:: DESTINATION ${config_dir} COMPONENT development)
configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/numtools-config.cmake.in
  ${PROJECT_BINARY_DIR}/numtools-config.cmake INSTALL_DESTINATION ${config_dir})
write_basic_package_version_file(${PROJECT_BINARY_DIR}/numtools-config-version.cmake
  COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/numtools-config.cmake ${PROJECT_BINARY_DIR}/numtools-config-version.cmake
  DESTINATION ${config_dir} COMPONENT development)

# pkg-config: relative to the file, so that the installed tree can be moved.
# The C++20 the headers need is stated in the description, not forced on
# consumers as a flag.
file(RELATIVE_PATH pc_to_prefix ${CMAKE_INSTALL_FULL_LIBDIR}/pkgconfig ${CMAKE_INSTALL_PREFIX})
string(REGEX REPLACE "/$" "" pc_to_prefix "${pc_to_prefix}")
set(pc_defines)
if(WIN32 AND BUILD_SHARED_LIBS)
  set(pc_defines " -DNUMTOOLS_DLL")
endif()
configure_file(${PROJECT_SOURCE_DIR}/cmake/numtools.pc.in ${PROJECT_BINARY_DIR}/numtools.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/numtools.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig
  COMPONENT development)
