# SPDX-FileCopyrightText: 2026 The Selvane developers
# SPDX-License-Identifier: MIT

# cmake -DROOT=<repository root> -P check_layers.cmake
#
# Fails when a folder includes a header of a folder it may not use: one above
# it, a neighbour on its own layer, or a folder that is no layer at all (tests/,
# tools/). Every `#include "folder/..."` of the folder's sources counts, and so
# does every header a form names, for the folder that compiles the form (the
# one that includes its ui_<form>.h). Each offending include is named with its
# file and line.

cmake_minimum_required(VERSION 3.21)

# The layers, top to bottom: each folder, then the folders it may include. A
# folder may always include its own files. A room inside a folder (app/settings,
# server/http) is a layer of its own: its files belong to it, not to the folder
# around it, and the two may include each other only as the table says. The
# README's layout table shows the same; change both together.
set(LAYERS
  "app                       app/settings journal calendar exchange wire widgets store identity theory encoding sqlite base"
  "app/settings              exchange encoding base"
  "journal                   widgets store identity theory encoding base"
  "calendar                  widgets store identity base"
  "exchange                  wire widgets store identity theory encoding base"
  "widgets                   base"
  "store                     sqlite base"
  "identity                  encoding base"
  "wire                      encoding base"
  "theory"
  "sqlite                    base"
  "encoding"
  "base"
  "server                    server/service server/accounts server/accounts/sqlite server/accounts/postgres server/http server/metrics wire theory encoding base"
  "server/service            server/accounts server/http server/metrics wire theory encoding base"
  "server/accounts/sqlite    server/accounts sqlite wire encoding base"
  "server/accounts/postgres  server/accounts wire encoding base"
  "server/accounts           server/metrics wire theory encoding base"
  "server/http               base"
  "server/metrics            base")

if(NOT ROOT OR NOT IS_DIRECTORY "${ROOT}")
  message(FATAL_ERROR "Give the repository root: cmake -DROOT=<folder> -P ${CMAKE_CURRENT_LIST_FILE}")
endif()

set(folders "")
foreach(row IN LISTS LAYERS)
  string(STRIP "${row}" row)
  string(REGEX REPLACE "[ \t]+" ";" row "${row}")
  list(POP_FRONT row folder)
  list(APPEND folders ${folder})
  set(may_use_${folder} ${row})
endforeach()

# The lines of a file as a list; the characters a CMake list would split on or
# group by stand as blanks, which no include path holds.
function(read_lines path out)
  file(READ "${path}" text)
  string(REPLACE "\r" "" text "${text}")
  foreach(special ";" "[" "]" "\\")
    string(REPLACE "${special}" " " text "${text}")
  endforeach()
  string(REPLACE "\n" ";" text "${text}")
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

# The layer a repository path belongs to: the longest layer folder it lies in.
function(layer_of path out)
  set(best "")
  foreach(folder IN LISTS folders)
    string(LENGTH "${folder}" length)
    string(LENGTH "${best}" best_length)
    if(path MATCHES "^${folder}/" AND length GREATER best_length)
      set(best "${folder}")
    endif()
  endforeach()
  set(${out} "${best}" PARENT_SCOPE)
endfunction()

set(violations "")
# Records a violation when <folder> may not include <path> (written at file:line).
function(check folder path where)
  layer_of("${path}" target)
  if(target STREQUAL "")
    string(REGEX MATCH "^[^/]+" top "${path}")
    if(NOT IS_DIRECTORY "${ROOT}/${top}" OR top STREQUAL path)
      return() # not a path from the repository root
    endif()
    set(target "${top}")
    set(why "${top}/ is no layer")
  elseif(target STREQUAL folder)
    return() # its own file
  elseif(NOT target IN_LIST may_use_${folder})
    string(REPLACE ";" ", " allowed "${may_use_${folder}}")
    if(allowed STREQUAL "")
      set(allowed "nothing")
    endif()
    set(why "${folder}/ may use ${allowed}")
  else()
    return()
  endif()
  set(violations "${violations}\n  ${where}: \"${path}\": ${folder} may not include ${target} (${why})" PARENT_SCOPE)
endfunction()

# Every source under a layer folder, each counted once, for the layer it lies in.
set(sources "")
foreach(folder IN LISTS folders)
  if(IS_DIRECTORY "${ROOT}/${folder}")
    file(GLOB_RECURSE found LIST_DIRECTORIES false RELATIVE "${ROOT}"
      "${ROOT}/${folder}/*.h" "${ROOT}/${folder}/*.hpp" "${ROOT}/${folder}/*.hxx"
      "${ROOT}/${folder}/*.c" "${ROOT}/${folder}/*.cc" "${ROOT}/${folder}/*.cpp"
      "${ROOT}/${folder}/*.cxx" "${ROOT}/${folder}/*.inl" "${ROOT}/${folder}/*.mm")
    list(APPEND sources ${found})
  endif()
endforeach()
list(REMOVE_DUPLICATES sources)
list(SORT sources)

set(scanned 0)
foreach(source IN LISTS sources)
  layer_of("${source}" folder)
  math(EXPR scanned "${scanned} + 1")
  read_lines("${ROOT}/${source}" lines)
  set(number 0)
  foreach(line IN LISTS lines)
    math(EXPR number "${number} + 1")
    if(line MATCHES "^[ \t]*#[ \t]*include[ \t]*\"([^\"]+)\"")
      set(path "${CMAKE_MATCH_1}")
      if(path MATCHES "^ui_([^/]+)\\.h$")
        # The folder compiles this form.
        list(APPEND forms_of_${folder} "${CMAKE_MATCH_1}")
        list(APPEND all_compiled "${CMAKE_MATCH_1}")
      else()
        check(${folder} "${path}" "${source}:${number}")
      endif()
    endif()
  endforeach()
endforeach()
foreach(folder IN LISTS folders)
  if(forms_of_${folder})
    list(REMOVE_DUPLICATES forms_of_${folder})
  endif()
endforeach()

if(scanned EQUAL 0)
  message(FATAL_ERROR "No sources found under ${ROOT}: is it the repository root?")
endif()

# The forms' custom widget headers and includes, for each folder compiling them.
foreach(folder IN LISTS folders)
  foreach(form IN LISTS forms_of_${folder})
    set(ui "forms/${form}.ui")
    if(NOT EXISTS "${ROOT}/${ui}")
      continue() # not one of ours
    endif()
    read_lines("${ROOT}/${ui}" lines)
    set(number 0)
    foreach(line IN LISTS lines)
      math(EXPR number "${number} + 1")
      if(line MATCHES "<(header|include)[^>]*>[ \t]*([^< \t]+)[ \t]*</(header|include)>")
        check(${folder} "${CMAKE_MATCH_2}" "${ui}:${number}")
      endif()
    endforeach()
  endforeach()
endforeach()

# A form no folder compiles would escape the check.
file(GLOB forms RELATIVE "${ROOT}/forms" "${ROOT}/forms/*.ui")
foreach(ui IN LISTS forms)
  string(REGEX REPLACE "\\.ui$" "" form "${ui}")
  if(NOT form IN_LIST all_compiled)
    set(violations "${violations}\n  forms/${ui}: no folder includes ui_${form}.h, so no layer owns its headers")
  endif()
endforeach()

if(violations)
  message(FATAL_ERROR "Includes against the layers:${violations}")
endif()
message(STATUS "Layers kept: ${scanned} sources checked")
