# The layer check, first on small trees that each hold one fault (it must
# fail, naming the file) or none (it must pass), then on the real tree.
# Usage: cmake -DCHECK=<CheckInstallerLayers.cmake> -DINSTALLER_DIR=<src/installer>
#   -DWIDGETS_DIR=<QtWidgets include folder> -DWORK=<scratch folder> -P ...
cmake_minimum_required(VERSION 3.20)
set(clean_engine "#include <QString>\n#include \"installer/engine/MyRunLog.h\"\n")
set(clean_cli "#include \"installer/engine/MyInstallWorker.h\"\n")
# name | engine file | command-line file | must fail
set(cases
  "clean|${clean_engine}|${clean_cli}|0"
  "engine includes QLabel|#include <QLabel>\n|${clean_cli}|1"
  "engine includes QtWidgets/QWidget|#include <QtWidgets/QWidget>\n|${clean_cli}|1"
  "engine includes the module header|#include <QtWidgets>\n|${clean_cli}|1"
  "engine includes a wizard header|#include \"installer/wizard/MyChooseView.h\"\n|${clean_cli}|1"
  "engine includes our widgets|#include \"widgets/ZRImageBgView.h\"\n|${clean_cli}|1"
  "command line includes the window|${clean_engine}|#include \"installer/wizard/MyInstallerWindow.h\"\n|1"
  "spaces before include|  #  include <QMainWindow>\n|${clean_cli}|1"
)
set(failures 0)
foreach(case IN LISTS cases)
  string(REPLACE "|" ";" fields "${case}")
  list(GET fields 0 name)
  list(GET fields 1 engine)
  list(GET fields 2 cli)
  list(GET fields 3 must_fail)
  set(tree "${WORK}/tree")
  file(REMOVE_RECURSE "${tree}")
  file(WRITE "${tree}/engine/Engine.cpp" "${engine}")
  file(WRITE "${tree}/cli/Cli.cpp" "${cli}")
  # main.cpp joins both front ends and may include the window.
  file(WRITE "${tree}/cli/main.cpp" "#include \"installer/wizard/MyInstallerWindow.h\"\n")
  execute_process(COMMAND ${CMAKE_COMMAND} -DINSTALLER_DIR=${tree} -DWIDGETS_DIR=${WIDGETS_DIR}
                          -P ${CHECK}
                  RESULT_VARIABLE status ERROR_VARIABLE output)
  if(must_fail AND status EQUAL 0)
    message(SEND_ERROR "${name}: the check passed a faulty tree")
  elseif(NOT must_fail AND NOT status EQUAL 0)
    message(SEND_ERROR "${name}: the check refused a clean tree:\n${output}")
  elseif(must_fail AND NOT output MATCHES "(Engine|Cli)\\.cpp:")
    message(SEND_ERROR "${name}: the check failed without naming the file:\n${output}")
  endif()
endforeach()
file(REMOVE_RECURSE "${WORK}/tree")

execute_process(COMMAND ${CMAKE_COMMAND} -DINSTALLER_DIR=${INSTALLER_DIR}
                        -DWIDGETS_DIR=${WIDGETS_DIR} -P ${CHECK}
                RESULT_VARIABLE status ERROR_VARIABLE output)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "the installer's layers are crossed:\n${output}")
endif()
