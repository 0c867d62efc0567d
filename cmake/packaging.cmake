# Installing the desktop entry and the icon, and the Debian package.
#
# `cmake --install build` puts plk and plk-cli into bin/, the shipped data
# (default domain lists, help pages, pictures) into share/postlark/, the
# desktop entry into share/applications/, the icon into the hicolor theme and
# the manual pages into share/man/man1/ (plk-cli.1 is made from its help texts
# in src/cli, plk.1 below, both with help2man from the programs' help texts).
# `cpack -G DEB` (run in the build folder) packs the same under /usr.

if(TARGET plk)
  install(FILES ${PROJECT_SOURCE_DIR}/resources/postlark.desktop
          DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
  install(FILES ${PROJECT_SOURCE_DIR}/resources/pictures/icon.png
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/256x256/apps RENAME postlark.png)
  install(FILES ${PROJECT_SOURCE_DIR}/resources/pictures/icon.svg
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps RENAME postlark.svg)
endif()

# The wizard's manual page, made from its own --help and --version (which
# need no display) with the sections of man/plk.h2m.
if(TARGET plk AND PLK_HELP2MAN)
  set(PLK_WIZARD_MAN_PAGE ${PROJECT_BINARY_DIR}/man/plk.1 CACHE INTERNAL "")
  add_custom_command(OUTPUT ${PLK_WIZARD_MAN_PAGE}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${PROJECT_BINARY_DIR}/man
    COMMAND ${CMAKE_COMMAND} -E env QT_QPA_PLATFORM=offscreen
            ${PLK_HELP2MAN} --no-info --no-discard-stderr --section=1
            --include=${PROJECT_SOURCE_DIR}/man/plk.h2m --output=${PLK_WIZARD_MAN_PAGE}
            $<TARGET_FILE:plk>
    DEPENDS plk ${PROJECT_SOURCE_DIR}/man/plk.h2m
    COMMENT "Making the manual page plk.1 from the help text")
  add_custom_target(plk_man_page ALL DEPENDS ${PLK_WIZARD_MAN_PAGE})
  install(FILES ${PLK_WIZARD_MAN_PAGE} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endif()

set(CPACK_PACKAGE_NAME "postlark")
set(CPACK_PACKAGE_VENDOR "Quillfen")
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Cleans and reshapes e-mail mailing lists")
string(CONCAT CPACK_PACKAGE_DESCRIPTION
       "Postlark removes duplicated addresses, splits, concatenates, excludes, enriches, "
       "strips, corrects, filters and sorts mailing lists (plain text files with one address "
       "per line). It comes as the desktop wizard plk and the command-line program plk-cli.")
set(CPACK_PACKAGE_CONTACT "Quillfen <support@quillfen.example>")
set(CPACK_PACKAGING_INSTALL_PREFIX "/usr")
set(CPACK_GENERATOR "DEB")
# The programs are built with debugging information; the package need not.
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION "mail")
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://www.quillfen.example/postlark")
# The package's library dependencies come from the programs themselves
# (dpkg-shlibdeps); the desktop's opener shows help pages and log files.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "xdg-utils, xdg-user-dirs")
include(CPack)
