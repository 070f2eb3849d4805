# SPDX-FileCopyrightText: 2026 The Selvane developers
# SPDX-License-Identifier: MIT

# cmake -DBUILD=<build folder> -DWORK=<scratch folder> -DPACKAGES="selvane;selvane-server"
#       -P check_packages.cmake
#
# Builds the Debian packages from the binaries already built (cpack -G DEB),
# unpacks each with dpkg-deb -x and checks that its files are where Debian 12
# looks for them: the programs on the PATH, the menu entry and its icon where
# the desktop finds them, the service unit where systemd loads units from, the
# manual pages, copyright and changelog where man, dpkg and lintian expect
# them, all owned by root with the usual modes. Where they are installed, lintian must find no
# error in either package, desktop-file-validate must accept the menu entry and
# systemd-analyze verify the unit. Says "SKIP:" (a skip for ctest) when the
# Debian tools themselves are missing.

cmake_minimum_required(VERSION 3.21)

foreach(var BUILD WORK PACKAGES)
  if(NOT ${var})
    message(FATAL_ERROR "Give -D${var}=...")
  endif()
endforeach()

get_filename_component(_cmake_dir ${CMAKE_COMMAND} DIRECTORY)
find_program(CPACK cpack HINTS ${_cmake_dir})
find_program(DPKG_DEB dpkg-deb)
find_program(DPKG_SHLIBDEPS dpkg-shlibdeps)
find_program(DESKTOP_FILE_VALIDATE desktop-file-validate)
find_program(LINTIAN lintian)
find_program(FILE_PROGRAM file)
find_program(SYSTEMD_ANALYZE systemd-analyze)
if(NOT CPACK OR NOT DPKG_DEB OR NOT DPKG_SHLIBDEPS)
  message(FATAL_ERROR "SKIP: cpack, dpkg-deb and dpkg-shlibdeps (Debian package dpkg-dev) are needed")
endif()

set(failures 0)
macro(fail text)
  message(SEND_ERROR "${text}")
  math(EXPR failures "${failures} + 1")
endmacro()

function(run)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT rc EQUAL 0)
    string(REPLACE ";" " " cmd "${ARGN}")
    message(FATAL_ERROR "${cmd} failed (${rc}):\n${out}\n${err}")
  endif()
  set(out "${out}" PARENT_SCOPE)
endfunction()

file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
run(${CPACK} -G DEB --config ${BUILD}/CPackConfig.cmake -B ${WORK})

# What each package must hold: path, then the mode as `dpkg-deb -c` shows it.
set(selvane_files
  "./usr/bin/selvane|-rwxr-xr-x"
  "./usr/share/applications/selvane.desktop|-rw-r--r--"
  "./usr/share/icons/hicolor/scalable/apps/selvane.svg|-rw-r--r--"
  "./usr/share/doc/selvane/copyright|-rw-r--r--"
  "./usr/share/doc/selvane/changelog.Debian.gz|-rw-r--r--"
  "./usr/share/man/man1/selvane.1.gz|-rw-r--r--")
set(selvane-server_files
  "./usr/bin/selvane-server|-rwxr-xr-x"
  "./lib/systemd/system/selvane-server.service|-rw-r--r--"
  "./usr/share/doc/selvane-server/copyright|-rw-r--r--"
  "./usr/share/doc/selvane-server/changelog.Debian.gz|-rw-r--r--"
  "./usr/share/man/man1/selvane-server.1.gz|-rw-r--r--")
# A library each program links, named by dpkg-shlibdeps, and what it adds itself.
set(selvane_depends "libqt6widgets6" "libqt6svg6" "libsqlite3-0" "qt6-qpa-plugins"
    "qt6-translations-l10n")
set(selvane-server_depends "libqt6core6" "libmicrohttpd12" "libsqlite3-0"
    "libprometheus-cpp-core1.0")
set(selvane-server_scripts postinst prerm postrm)

foreach(package IN LISTS PACKAGES)
  file(GLOB deb ${WORK}/${package}_*.deb)
  list(LENGTH deb found)
  if(NOT found EQUAL 1)
    fail("${package}: expected one package file in ${WORK}, found '${deb}'")
    continue()
  endif()
  message(STATUS "${deb}")

  # The control fields.
  run(${DPKG_DEB} -f ${deb} Package Version Architecture Depends Maintainer)
  set(control "${out}")
  if(NOT control MATCHES "Package: ${package}\n")
    fail("${package}: the control names another package:\n${control}")
  endif()
  foreach(dep IN LISTS ${package}_depends)
    if(NOT control MATCHES "Depends: [^\n]*${dep}")
      fail("${package}: Depends lacks ${dep}:\n${control}")
    endif()
  endforeach()
  string(REGEX MATCH "Version: ([^\n]+)" _ "${control}")
  set(version "${CMAKE_MATCH_1}")

  # Every file, with its mode and owner; nothing beyond the expected folders.
  run(${DPKG_DEB} -c ${deb})
  string(REGEX REPLACE "\n$" "" listing "${out}")
  string(REPLACE "\n" ";" listing "${listing}")
  set(paths "")
  foreach(line IN LISTS listing)
    string(REGEX MATCH "^([-dlrwxst]+) ([^ ]+) +[0-9]+ [0-9-]+ [0-9:]+ (.*)$" _ "${line}")
    set(mode "${CMAKE_MATCH_1}")
    set(owner "${CMAKE_MATCH_2}")
    set(path "${CMAKE_MATCH_3}")
    list(APPEND paths "${path}")
    if(NOT owner STREQUAL "root/root")
      fail("${package}: ${path} is owned by ${owner}, not root/root")
    endif()
    if(mode MATCHES "^d" AND NOT mode STREQUAL "drwxr-xr-x")
      fail("${package}: folder ${path} has mode ${mode}")
    endif()
    if(NOT mode MATCHES "^d" AND NOT path MATCHES
       "^\\./(usr/bin|usr/share/(applications|icons/hicolor|doc/${package}|man/man1)|lib/systemd/system)/")
      fail("${package}: ${path} lies outside the folders a package of this kind uses")
    endif()
  endforeach()
  foreach(entry IN LISTS ${package}_files)
    string(REPLACE "|" ";" entry "${entry}")
    list(GET entry 0 path)
    list(GET entry 1 mode)
    list(FIND paths "${path}" at)
    if(at EQUAL -1)
      fail("${package}: ${path} is missing")
      continue()
    endif()
    list(GET listing ${at} line)
    if(NOT line MATCHES "^${mode} ")
      fail("${package}: ${path} should have mode ${mode}: ${line}")
    endif()
  endforeach()

  # The maintainer scripts: shell scripts that stop at the first failure.
  run(${DPKG_DEB} -e ${deb} ${WORK}/${package}-control)
  foreach(script IN LISTS ${package}_scripts)
    if(NOT EXISTS ${WORK}/${package}-control/${script})
      fail("${package}: the ${script} script is missing")
    else()
      file(READ ${WORK}/${package}-control/${script} text)
      if(NOT text MATCHES "^#!/bin/sh\n" OR NOT text MATCHES "\nset -e\n")
        fail("${package}: ${script} must be a /bin/sh script with set -e")
      endif()
    endif()
  endforeach()

  if(LINTIAN)
    execute_process(COMMAND ${LINTIAN} --fail-on error --tag-display-limit 0 ${deb}
                    RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
    message(STATUS "lintian ${package}:\n${out}")
    if(NOT rc EQUAL 0 OR out MATCHES "(^|\n)E: ")
      fail("lintian finds errors in ${package}:\n${out}\n${err}")
    endif()
  else()
    message("lintian is not installed: ${package} is not checked by it")
  endif()

  # Unpacked as dpkg would lay it out.
  set(root ${WORK}/${package}-root)
  run(${DPKG_DEB} -x ${deb} ${root})

  # The binaries are stripped: the debug information stays in the build.
  if(FILE_PROGRAM)
    execute_process(COMMAND ${FILE_PROGRAM} -b ${root}/usr/bin/${package} OUTPUT_VARIABLE kind)
    if(kind MATCHES "not stripped")
      fail("${package}: /usr/bin/${package} is not stripped: ${kind}")
    endif()
  else()
    message("file is not installed: lintian alone checks that the programs are stripped")
  endif()

  # The changelog's newest entry is this package at this version.
  execute_process(COMMAND gzip -dc ${root}/usr/share/doc/${package}/changelog.Debian.gz
                  OUTPUT_VARIABLE changelog RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0 OR NOT changelog MATCHES "^${package} \\(${version}\\) ")
    fail("${package}: changelog.Debian.gz does not begin with ${package} (${version}):\n${changelog}")
  endif()
  file(READ ${root}/usr/share/doc/${package}/copyright copyright)
  if(NOT copyright MATCHES "^Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/")
    fail("${package}: the copyright file is not in the machine-readable format")
  endif()

  if(package STREQUAL "selvane")
    set(entry ${root}/usr/share/applications/selvane.desktop)
    file(READ ${entry} desktop)
    foreach(key "Name=[^\n]*[А-Яа-я]" "Comment=[^\n]*[А-Яа-я]" "Exec=selvane\n" "Icon=selvane\n"
                "Categories=[^\n]+;\n" "Type=Application\n")
      if(NOT desktop MATCHES "\n${key}")
        fail("selvane.desktop lacks a line ${key}")
      endif()
    endforeach()
    if(DESKTOP_FILE_VALIDATE)
      execute_process(COMMAND ${DESKTOP_FILE_VALIDATE} ${entry}
                      RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
      if(NOT rc EQUAL 0 OR out MATCHES "error")
        fail("desktop-file-validate refuses the menu entry:\n${out}")
      endif()
    else()
      message("desktop-file-validate (desktop-file-utils) is not installed: the entry is not validated")
    endif()
    file(READ ${root}/usr/share/icons/hicolor/scalable/apps/selvane.svg icon)
    if(NOT icon MATCHES "^<svg ")
      fail("the icon is not an SVG picture")
    endif()
  endif()

  if(package STREQUAL "selvane-server")
    file(READ ${root}/lib/systemd/system/selvane-server.service unit)
    foreach(line "ExecStart=/usr/bin/selvane-server --listen 127.0.0.1:8290 --database /var/lib/selvane/selvane-server.db"
                 "DynamicUser=yes" "StateDirectory=selvane" "NoNewPrivileges=yes"
                 "ProtectSystem=strict" "ProtectHome=yes" "PrivateTmp=yes"
                 "WantedBy=multi-user.target")
      string(FIND "${unit}" "\n${line}\n" at)
      if(at EQUAL -1)
        fail("selvane-server.service lacks the line ${line}")
      endif()
    endforeach()
    # systemd checks the unit against the package's own files (the program it
    # starts) and the machine's units (the targets it names); the manual page
    # it names is checked with the files above.
    if(SYSTEMD_ANALYZE AND EXISTS /lib/systemd/system/sysinit.target)
      file(COPY /lib/systemd/system/ DESTINATION ${root}/lib/systemd/system
           PATTERN selvane-server.service EXCLUDE)
      execute_process(COMMAND ${SYSTEMD_ANALYZE} verify --man=no --root=${root}
                              /lib/systemd/system/selvane-server.service
                      RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
      if(NOT rc EQUAL 0 OR NOT out STREQUAL "")
        fail("systemd-analyze verify refuses selvane-server.service:\n${out}")
      endif()
    else()
      message("systemd is not installed here: the unit is not verified")
    endif()
  endif()
endforeach()

if(failures)
  message(FATAL_ERROR "${failures} check(s) failed")
endif()
