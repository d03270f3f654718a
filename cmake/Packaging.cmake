# The Debian package (`make package`, or `cpack -G DEB` in the build folder). It holds
# exactly what `cmake --install` installs: both programs, the menu entry and the icons.
# The version is the project's; the dependencies come from the libraries the programs
# link (dpkg-shlibdeps).

set(QUILLOGNT_MAINTAINER "QuilLogNT developers <maintainers@quillognt.example.org>"
    CACHE STRING "Maintainer of the Debian package, as \"Name <address>\"")
set(QUILLOGNT_HOMEPAGE "https://${QUILLOGNT_URL}" CACHE STRING "Homepage of the Debian package")

set(CPACK_PACKAGE_NAME quillognt)
set(CPACK_PACKAGE_VENDOR "${QUILLOGNT_MAKER}")
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_CONTACT "${QUILLOGNT_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Converter for water-analysis data logger files")
string(CONCAT CPACK_PACKAGE_DESCRIPTION
    "Turns the binary .log files of a water-analysis data logger into tables for a\n"
    "spreadsheet or a browser: a semicolon-separated .csv file or an .htm page with\n"
    "every reading decoded, scaled and labelled with its unit. The package holds the\n"
    "window (quillognt), which also charts a file and checks its record times, and\n"
    "the command line (quillognt-convert), which converts many files in one go.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
# Every install rule is in the default component. Naming it makes CPack's install write
# its own install_manifest_<component>.txt; without it, CPack would overwrite the
# install_manifest.txt of a `make install`, and `make uninstall` would then remove the
# package's files from /usr instead.
set(default_component "${CMAKE_INSTALL_DEFAULT_COMPONENT_NAME}")
if(NOT default_component)
    set(default_component Unspecified)
endif()
set(CPACK_INSTALL_CMAKE_PROJECTS "${CMAKE_BINARY_DIR};${PROJECT_NAME};${default_component};/")
set(CPACK_STRIP_FILES ON)

if(NOT WIN32)
    set(CPACK_GENERATOR DEB)
endif()
set(CPACK_DEBIAN_PACKAGE_NAME quillognt)
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${QUILLOGNT_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "${QUILLOGNT_HOMEPAGE}")
set(CPACK_DEBIAN_PACKAGE_SECTION science)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Qt's own texts of its dialogs and buttons in the window's languages.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS qt6-translations-l10n)
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)

include(CPack)

# The Windows setup program (`make windows-installer`) reads the version and the About
# box's texts from the build that made the window.
if(WIN32)
    configure_file(${PROJECT_SOURCE_DIR}/cmake/installer-settings.nsh.in
                   ${CMAKE_BINARY_DIR}/installer-settings.nsh @ONLY)
endif()
