#!/usr/bin/env bash
# find_package(Zorvane) in a project with no compiled language (one that only
# makes bundles), in a C project and in a C++ project: the package file as
# the kit installs it, in a scratch prefix holding the files it checks for.
# The NONE project gets zv_add_installer_bundle and no libraries (they need
# ZLIB and Threads, which need a language); C and C++ get the libraries.
# The whole kit, installed, is tested by kit_test.sh.
# Usage: find_package_test.sh BIN_DIR REPOSITORY
set -uo pipefail
bin=$1 repo=$2
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
pass() { echo "ok: $*"; }

scratch=$(mktemp -d "${TMPDIR:-/tmp}/find package.XXXXXX") || exit 1
trap 'rm -rf "$scratch"' EXIT
prefix=$scratch/prefix
package=$prefix/lib/cmake/Zorvane
mkdir -p "$package" "$prefix/include/zorvane" "$prefix/bin"
cp "$bin/zorvane-bundle" "$prefix/bin/"
printf '#!/bin/sh\n' >"$prefix/bin/zpack" && chmod +x "$prefix/bin/zpack"
cp "$repo/cmake/ZvInstallerBundle.cmake" "$package/"
cat >"$scratch/package.cmake" <<'CMAKE'
include(CMakePackageConfigHelpers)
set(CMAKE_INSTALL_INCLUDEDIR include)
set(CMAKE_INSTALL_LIBDIR lib)
set(CMAKE_INSTALL_BINDIR bin)
set(CMAKE_INSTALL_PREFIX ${PREFIX})
configure_package_config_file(${REPO}/cmake/kit/ZorvaneConfig.cmake.in
  ${PREFIX}/lib/cmake/Zorvane/ZorvaneConfig.cmake INSTALL_DESTINATION lib/cmake/Zorvane
  PATH_VARS CMAKE_INSTALL_INCLUDEDIR CMAKE_INSTALL_LIBDIR CMAKE_INSTALL_BINDIR)
write_basic_package_version_file(${PREFIX}/lib/cmake/Zorvane/ZorvaneConfigVersion.cmake
  VERSION 1.0 COMPATIBILITY SameMajorVersion)
CMAKE
cmake -DPREFIX="$prefix" -DREPO="$repo" -P "$scratch/package.cmake" || exit 1

# languages | whether the libraries are there
while read -r languages libraries; do
  dir=$scratch/project-$languages
  mkdir -p "$dir"
  cat >"$dir/CMakeLists.txt" <<CMAKE
cmake_minimum_required(VERSION 3.25)
project(maker ${languages//,/ })
find_package(Zorvane 1.0 REQUIRED)
if(NOT COMMAND zv_add_installer_bundle)
  message(FATAL_ERROR "no zv_add_installer_bundle")
endif()
if(TARGET Zorvane::archive)
  message(STATUS "libraries: yes")
else()
  message(STATUS "libraries: no")
endif()
CMAKE
  if cmake -S "$dir" -B "$dir/build" -DCMAKE_PREFIX_PATH="$prefix" >"$dir.log" 2>&1 &&
     grep -q -- "-- libraries: $libraries" "$dir.log"; then
    pass "find_package(Zorvane) in project(maker $languages): libraries $libraries"
  else
    cat "$dir.log"; fail "find_package(Zorvane) in project(maker $languages)"
  fi
done <<'TABLE'
NONE no
C yes
CXX yes
C,CXX yes
TABLE

echo "$failures failure(s)"
[ $failures -eq 0 ]
