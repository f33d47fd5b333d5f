# How tests are registered. Every test runs through tests/support/run-in-scratch:
# it gets a fresh temporary folder of its own (TMPDIR), removed when it ends,
# so that no test leaves anything behind, in the build tree or elsewhere.
set(ZV_RUN_IN_SCRATCH ${PROJECT_SOURCE_DIR}/tests/support/run-in-scratch)

# zv_add_test_command(NAME name COMMAND command [arg...])
# Registers a test that runs command (a target of this build or a program)
# in its own scratch folder. The caller sets further properties.
function(zv_add_test_command)
  cmake_parse_arguments(T "" "NAME" "COMMAND" ${ARGN})
  list(POP_FRONT T_COMMAND program)
  if(TARGET ${program})
    set(program $<TARGET_FILE:${program}>)
  endif()
  add_test(NAME ${T_NAME} COMMAND ${ZV_RUN_IN_SCRATCH} ${program} ${T_COMMAND})
endfunction()

# Precompiled headers for the Qt-heavy test programs, whose every file would
# otherwise parse the same Qt and GoogleTest headers again. Off by default:
# each test program builds its own header, which costs more than it saves
# for the programs of a few files, and ccache does not keep objects built
# against one.
set(zv_pch_default OFF)
option(ZV_PCH "Precompiled headers for the Qt test programs" ${zv_pch_default})
set(ZV_GUI_TEST_HEADERS <gtest/gtest.h> <QApplication> <QWidget> <QLabel> <QAbstractButton>
    <QString> <QStringList> <QDir> <QFile> <QImage>)

# zv_add_test(NAME name SOURCES ... [LIBS ...] [GUI])
# Builds one GoogleTest executable with the shared test support
# (tests/support) and registers it with CTest. GUI tests are Qt programs
# (AUTOMOC on), run on Qt's offscreen platform, and are only built when ZV_GUI
# is on.
function(zv_add_test)
  cmake_parse_arguments(T "GUI" "NAME" "SOURCES;LIBS" ${ARGN})
  if(T_GUI AND NOT ZV_GUI)
    return()
  endif()
  add_executable(${T_NAME} ${T_SOURCES})
  target_link_libraries(${T_NAME} PRIVATE ${T_LIBS} zv_test_support GTest::gtest GTest::gtest_main)
  set_target_properties(${T_NAME} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/tests)
  zv_add_test_command(NAME ${T_NAME} COMMAND ${T_NAME})
  set(env "")
  if(T_GUI)
    set_target_properties(${T_NAME} PROPERTIES AUTOMOC ON)
    if(ZV_PCH)
      target_precompile_headers(${T_NAME} PRIVATE ${ZV_GUI_TEST_HEADERS})
    endif()
    list(APPEND env QT_QPA_PLATFORM=offscreen)
    set_tests_properties(${T_NAME} PROPERTIES LABELS gui)
  endif()
  list(APPEND env ZV_SOURCE_DIR=${PROJECT_SOURCE_DIR} ZV_BINARY_DIR=${PROJECT_BINARY_DIR})
  set_tests_properties(${T_NAME} PROPERTIES ENVIRONMENT "${env}" TIMEOUT 600)
endfunction()
