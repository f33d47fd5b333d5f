# Checks the installer's layers by what their files include:
#   - no file of the engine (engine/) includes a Qt Widgets header (a name
#     found in the QtWidgets include folder, with or without "QtWidgets/"), a
#     widgets/ header of ours, or a header of the wizard or the command line;
#   - no file of the command line (cli/) includes a header of the wizard,
#     the window's above all; main.cpp, which joins both, may.
# Usage: cmake -DINSTALLER_DIR=<src/installer> -DWIDGETS_DIR=<QtWidgets include
# folder> -P CheckInstallerLayers.cmake. It fails with one line per fault.
cmake_minimum_required(VERSION 3.20)
foreach(required INSTALLER_DIR WIDGETS_DIR)
  if(NOT IS_DIRECTORY "${${required}}")
    message(FATAL_ERROR "${required} is not a folder: '${${required}}'")
  endif()
endforeach()

file(GLOB widget_headers RELATIVE "${WIDGETS_DIR}" "${WIDGETS_DIR}/Q*")
if(NOT "QWidget" IN_LIST widget_headers)
  message(FATAL_ERROR "${WIDGETS_DIR} holds no QWidget header: not the QtWidgets folder")
endif()

set(faults)

# _included(<file> <list>): the names <file> includes, as written.
function(_included file out)
  file(STRINGS "${file}" lines REGEX "^[ \t]*#[ \t]*include[ \t]*[<\"]")
  set(names)
  foreach(line IN LISTS lines)
    string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*[<\"]([^>\"]+)[>\"].*$" "\\1" name "${line}")
    list(APPEND names "${name}")
  endforeach()
  set(${out} "${names}" PARENT_SCOPE)
endfunction()

file(GLOB engine_files "${INSTALLER_DIR}/engine/*.h" "${INSTALLER_DIR}/engine/*.cpp")
file(GLOB cli_files "${INSTALLER_DIR}/cli/*.h" "${INSTALLER_DIR}/cli/*.cpp")
if(NOT engine_files OR NOT cli_files)
  message(FATAL_ERROR "no engine or command-line files under ${INSTALLER_DIR}")
endif()

foreach(file IN LISTS engine_files)
  _included("${file}" names)
  foreach(name IN LISTS names)
    string(REGEX REPLACE "^QtWidgets/" "" bare "${name}")
    if(name MATCHES "^QtWidgets(/|$)" OR bare IN_LIST widget_headers
       OR name MATCHES "^(widgets|installer/wizard|installer/cli)/")
      list(APPEND faults "${file}: the engine includes ${name}")
    endif()
  endforeach()
endforeach()

foreach(file IN LISTS cli_files)
  get_filename_component(base "${file}" NAME)
  if(base STREQUAL "main.cpp")
    continue()
  endif()
  _included("${file}" names)
  foreach(name IN LISTS names)
    if(name MATCHES "^installer/wizard/")
      list(APPEND faults "${file}: the command line includes ${name}")
    endif()
  endforeach()
endforeach()

if(faults)
  list(JOIN faults "\n" text)
  message(FATAL_ERROR "${text}")
endif()
