# Run by cpack (CPACK_POST_BUILD_SCRIPTS) on the packages it made. cpack
# gives a package with a shared library under /usr/lib a postinst and a
# postrm that run ldconfig; Debian updates the loader's cache through
# libc's ldconfig trigger instead (policy 8.1.1), which the package's
# triggers file activates. So a package whose triggers file names ldconfig
# is unpacked, loses those two scripts (only if they are cpack's ldconfig
# calls and nothing else) and is built again from the same files.
find_program(DPKG_DEB dpkg-deb REQUIRED)
foreach(deb IN LISTS CPACK_PACKAGE_FILES)
  set(root "${deb}.root")
  file(REMOVE_RECURSE "${root}")
  execute_process(COMMAND "${DPKG_DEB}" --raw-extract "${deb}" "${root}" COMMAND_ERROR_IS_FATAL ANY)
  set(triggers "${root}/DEBIAN/triggers")
  if(EXISTS "${triggers}")
    file(STRINGS "${triggers}" activates REGEX "^activate-noawait ldconfig$")
  else()
    set(activates "")
  endif()
  if(activates)
    foreach(script postinst postrm)
      set(path "${root}/DEBIAN/${script}")
      if(EXISTS "${path}")
        file(STRINGS "${path}" code REGEX "^[^#]" )
        list(FILTER code EXCLUDE REGEX "^(set -e|if \\[ \"\\$1\" = \"(configure|remove)\" \\]; then|\tldconfig|fi)$")
        if(code)
          message(FATAL_ERROR "ldconfig_trigger.cmake: ${deb}'s ${script} does more than run ldconfig: ${code}")
        endif()
        file(REMOVE "${path}")
      endif()
    endforeach()
    execute_process(COMMAND "${DPKG_DEB}" --root-owner-group --build "${root}" "${deb}" OUTPUT_QUIET
                    COMMAND_ERROR_IS_FATAL ANY)
  endif()
  file(REMOVE_RECURSE "${root}")
endforeach()
