# SPDX-FileCopyrightText: 2026 The Selvane developers
# SPDX-License-Identifier: MIT

# Install rules and the two Debian packages (`cpack -G DEB` in the build folder):
#   selvane         the program, its menu entry and its icon
#   selvane-server  the companion exchange server as a sandboxed system service
# Each component is one package; dpkg-shlibdeps finds the libraries they need.
include(GNUInstallDirs)

set(SELVANE_PACKAGE_MAINTAINER "Selvane developers <author@example.org>"
    CACHE STRING "The Maintainer field of the Debian packages")
set(SELVANE_PACKAGE_RELEASE 1 CACHE STRING "The Debian revision of the packages")

set(_pkg_src ${CMAKE_CURRENT_LIST_DIR}/../packaging)
set(_pkg_bin ${CMAKE_BINARY_DIR}/packaging)
set(_deb_version ${PROJECT_VERSION}-${SELVANE_PACKAGE_RELEASE})

find_program(SELVANE_GZIP gzip)

# Compresses a file as Debian wants it shipped: maximal compression and no
# time stamp, so the same tree packs into the same bytes.
function(_selvane_gzip file)
  if(NOT SELVANE_GZIP)
    message(FATAL_ERROR "gzip is needed to build the packages' changelogs and manual pages")
  endif()
  execute_process(COMMAND ${SELVANE_GZIP} -9nf ${file} RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "gzip could not compress ${file}")
  endif()
endfunction()

# Every package carries its copyright, its changelog and its program's manual page.
function(_selvane_package_docs package)
  set(DEB_PACKAGE ${package})
  set(DEB_VERSION ${_deb_version})
  set(DEB_MAINTAINER ${SELVANE_PACKAGE_MAINTAINER})
  set(dir ${_pkg_bin}/${package})
  configure_file(${_pkg_src}/changelog.in ${dir}/changelog.Debian @ONLY)
  configure_file(${_pkg_src}/copyright ${dir}/copyright @ONLY)
  configure_file(${_pkg_src}/${package}/${package}.1.in ${dir}/${package}.1 @ONLY)
  _selvane_gzip(${dir}/changelog.Debian)
  _selvane_gzip(${dir}/${package}.1)
  install(FILES ${dir}/copyright ${dir}/changelog.Debian.gz
          DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/${package} COMPONENT ${package})
  install(FILES ${dir}/${package}.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1
          COMPONENT ${package})
endfunction()

install(TARGETS selvane RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT selvane)
install(FILES ${_pkg_src}/selvane/selvane.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications COMPONENT selvane)
install(FILES ${_pkg_src}/selvane/selvane.svg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps COMPONENT selvane)
_selvane_package_docs(selvane)
set(_components selvane)

# The server is a folder of its own; the tree configures with or without it.
if(TARGET selvane-server)
  install(TARGETS selvane-server RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR}
          COMPONENT selvane-server)
  # Units of packages live under /lib on Debian 12 whatever the prefix.
  install(FILES ${_pkg_src}/selvane-server/selvane-server.service
          DESTINATION /lib/systemd/system COMPONENT selvane-server)
  _selvane_package_docs(selvane-server)
  list(APPEND _components selvane-server)
endif()

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME selvane)
set(CPACK_PACKAGE_VENDOR "The Selvane developers")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT ${SELVANE_PACKAGE_MAINTAINER})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(CPACK_COMPONENTS_ALL ${_components})
set(CPACK_DEB_COMPONENT_INSTALL ON)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_RELEASE ${SELVANE_PACKAGE_RELEASE})
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${SELVANE_PACKAGE_MAINTAINER})
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)

set(CPACK_DEBIAN_SELVANE_PACKAGE_NAME selvane)
set(CPACK_DEBIAN_SELVANE_PACKAGE_SECTION utils)
# The platform plugins and Qt's Russian catalogue (the standard buttons' Да and
# Нет) are loaded at run time, so no library dependency names them.
set(CPACK_DEBIAN_SELVANE_PACKAGE_DEPENDS "qt6-qpa-plugins, qt6-translations-l10n")
set(CPACK_DEBIAN_SELVANE_PACKAGE_RECOMMENDS selvane-server)
set(CPACK_DEBIAN_SELVANE_DESCRIPTION
    "journal of lucky and unlucky days with a monthly forecast
Selvane keeps a journal of the markedly lucky and unlucky days of your life,
each with a luck level. With an account on the exchange server (made from
your birth date and keyed by the machine) the server judges how well the
journal fits a periodic luck function, names the days that fit worst, and
sends a month forecast of lucky and unlucky days shown on a calendar.
.
The interface is in Russian. The journal and the settings are kept in the
user's data folder, ~/.local/share/Selvane.")

set(CPACK_DEBIAN_SELVANE-SERVER_PACKAGE_NAME selvane-server)
set(CPACK_DEBIAN_SELVANE-SERVER_PACKAGE_SECTION net)
set(CPACK_DEBIAN_SELVANE-SERVER_DESCRIPTION
    "exchange server for the Selvane luck journal
The companion server of the Selvane program: it keeps the accounts and their
journals, computes how well a journal fits the periodic luck function, names
the days that fit worst, forecasts lucky and unlucky days of a month and
publishes the product page with the current version.
.
The package runs it as the system service selvane-server on 127.0.0.1:8290
under a user of its own, with its database in /var/lib/selvane.")
set(CPACK_DEBIAN_SELVANE-SERVER_PACKAGE_CONTROL_EXTRA
    ${_pkg_src}/selvane-server/postinst ${_pkg_src}/selvane-server/prerm
    ${_pkg_src}/selvane-server/postrm)

include(CPack)
