# The Windows package, made by cpack -G ZIP (the windows-x64 and windows-x86
# package presets): numtools-VERSION-win64.zip or -win32.zip, holding in one
# folder the programs (bin/), the static library with its headers and its
# CMake and pkg-config files (lib/, include/), and README.md and LICENSE.
# The programs are linked statically, so bin/ needs nothing beside it.
install(FILES ${PROJECT_SOURCE_DIR}/README.md ${PROJECT_SOURCE_DIR}/LICENSE DESTINATION . COMPONENT programs)

set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_NAME numtools)
set(CPACK_PACKAGE_VENDOR "numtools developers")
if(CMAKE_SIZEOF_VOID_P EQUAL 8)
  set(CPACK_SYSTEM_NAME win64)
else()
  set(CPACK_SYSTEM_NAME win32)
endif()
set(CPACK_PACKAGE_FILE_NAME numtools-${PROJECT_VERSION}-${CPACK_SYSTEM_NAME})
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_STRIP_FILES ON)
include(CPack)
