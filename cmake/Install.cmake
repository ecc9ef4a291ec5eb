# `cmake --install` and the Debian package. Only the program is installed,
# with its manual page, bash completion and licence: never the test builds
# or the benchmarks.
include(GNUInstallDirs)

install(TARGETS Tanglethorne RUNTIME DESTINATION "${CMAKE_INSTALL_BINDIR}")
if(WIN32)
  return()
endif()

set(TT_MAN_PAGE "${PROJECT_SOURCE_DIR}/man/Tanglethorne.1")
set(TT_COMPLETION "${PROJECT_SOURCE_DIR}/completion/Tanglethorne.bash")

# Debian wants manual pages compressed to the maximum, without a name or time
# in the header so that builds are reproducible. Made at configure time so
# that it is there whichever target was built.
find_program(TT_GZIP gzip REQUIRED)
set(TT_MAN_PAGE_GZ "${CMAKE_CURRENT_BINARY_DIR}/man/Tanglethorne.1.gz")
file(MAKE_DIRECTORY "${CMAKE_CURRENT_BINARY_DIR}/man")
execute_process(COMMAND "${TT_GZIP}" -9 -n -c "${TT_MAN_PAGE}" OUTPUT_FILE "${TT_MAN_PAGE_GZ}"
                COMMAND_ERROR_IS_FATAL ANY)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${TT_MAN_PAGE}")

install(FILES "${TT_MAN_PAGE_GZ}" DESTINATION "${CMAKE_INSTALL_MANDIR}/man1")
install(FILES "${TT_COMPLETION}" DESTINATION "${CMAKE_INSTALL_DATADIR}/bash-completion/completions"
        RENAME Tanglethorne)
install(FILES "${PROJECT_SOURCE_DIR}/LICENSE" DESTINATION "${CMAKE_INSTALL_DATADIR}/doc/tanglethorne"
        RENAME copyright)

if(TANGLETHORNE_TESTS)
  add_test(NAME bash_completion
           COMMAND bash "${PROJECT_SOURCE_DIR}/completion/completion_test.sh" "$<TARGET_FILE:Tanglethorne>")
  # groff prints its warnings and still exits 0.
  find_program(TT_GROFF groff)
  if(TT_GROFF)
    add_test(NAME man_page_groff
             COMMAND sh -c "out=$(\"$0\" -man -ww -z \"$1\" 2>&1); [ -z \"$out\" ] || { echo \"$out\"; exit 1; }"
                     "${TT_GROFF}" "${TT_MAN_PAGE}")
  endif()
endif()

# The package version: TANGLETHORNE_VERSION without its "v", else the
# program's own fallback version. A pre-release "-rc.1" becomes "~rc.1" so
# that it sorts before the release, as Debian versions do.
file(STRINGS "${PROJECT_SOURCE_DIR}/src/config/build_info.hpp" tt_fallback
     REGEX "FallbackVersion = \"v[0-9][^\"]*\"")
if(NOT tt_fallback MATCHES "\"v([^\"]+)\"")
  message(FATAL_ERROR "cmake/Install.cmake: no FallbackVersion found in src/config/build_info.hpp")
endif()
set(tt_deb_version "${CMAKE_MATCH_1}")
if(NOT TANGLETHORNE_VERSION STREQUAL "" AND NOT TANGLETHORNE_VERSION STREQUAL "(devel)")
  string(REGEX REPLACE "^v" "" tt_stamped "${TANGLETHORNE_VERSION}")
  string(REPLACE "-" "~" tt_stamped "${tt_stamped}")
  if(tt_stamped MATCHES "^[0-9][0-9A-Za-z.+~]*$")
    set(tt_deb_version "${tt_stamped}")
  else()
    message(WARNING "TANGLETHORNE_VERSION \"${TANGLETHORNE_VERSION}\" is no Debian version; "
                    "the package is versioned ${tt_deb_version}")
  endif()
endif()

set(TANGLETHORNE_MAINTAINER "Tanglethorne developers <tanglethorne@example.org>"
    CACHE STRING "Maintainer named in the Debian package")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME tanglethorne)
set(CPACK_PACKAGE_VERSION "${tt_deb_version}")
set(CPACK_PACKAGE_VENDOR "the Tanglethorne developers")
set(CPACK_PACKAGE_CONTACT "${TANGLETHORNE_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "updater for the mods of the game Vintage Story")
set(CPACK_PACKAGE_DESCRIPTION
    "Tanglethorne reads the mods folder of Vintage Story, asks the game's public mod
database which releases exist for each installed mod, shows what can be
updated, and replaces the outdated mod files with the newer releases. The old
file goes to a backup folder first and is deleted only once the new one is in
place, or kept on request. It can also list the installed mods, export them as
a list of pinned versions, download such a list on another machine, and update
itself.")
set(CPACK_RESOURCE_FILE_LICENSE "${PROJECT_SOURCE_DIR}/LICENSE")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${TANGLETHORNE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
include(CPack)
