# The kit for screen-saver makers: `cmake --install build --prefix P` puts
#
#   P/bin/zpack, FileCopy, zorvane-bundle
#   P/lib/zorvane/installer         the prepared installer (stripped)
#   P/lib/zorvane/fc.bin            the tool archive whose digests it holds
#   P/lib/zorvane/zorvane-run-stub  the unpacking program of single-file installers
#   P/share/zorvane/Resources/      installer.ui, Localizable_<lang>.qm
#   P/share/zorvane/strings/        Localizable_<lang>.ts (keys and texts)
#   P/share/zorvane/pictures/       sample background, banner and cursor
#   P/share/zorvane/sample/Orbits.saver   a sample module (Xlib, no OpenGL)
#   P/share/man/man1/               zpack.1, FileCopy.1, zorvane-bundle.1
#   P/lib/libzv_*.a, P/include/zorvane/...   the archive, file and copy
#                                   libraries with what they need
#   P/lib/cmake/Zorvane/            find_package(Zorvane)
#
# and the Debian package of the same files (cpack -G DEB).
include(${CMAKE_CURRENT_LIST_DIR}/ZvInstallerBundle.cmake)
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(kit_dir ${PROJECT_BINARY_DIR}/kit)
set(kit_libexec ${CMAKE_INSTALL_LIBDIR}/zorvane)
set(kit_share ${CMAKE_INSTALL_DATADIR}/zorvane)
set(kit_cmake ${CMAKE_INSTALL_LIBDIR}/cmake/Zorvane)

# The installer and the stub go into bundles: stripped whatever the build type.
_zv_stripped(${kit_dir}/installer $<TARGET_FILE:installer>)
_zv_stripped(${kit_dir}/zorvane-run-stub $<TARGET_FILE:zorvane-run-stub>)
# The sample module's program too: makers copy it into their bundles.
_zv_stripped(${kit_dir}/sample/orbits $<TARGET_FILE:orbits>)
zv_installer_fc_bin()
add_custom_target(zv_kit ALL DEPENDS ${kit_dir}/installer ${kit_dir}/zorvane-run-stub
                                     ${kit_dir}/sample/orbits zv_fc_bin)

install(TARGETS zpack FileCopy zorvane-bundle zorvane-saver-run RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(PROGRAMS ${kit_dir}/installer ${kit_dir}/zorvane-run-stub DESTINATION ${kit_libexec})
install(FILES ${PROJECT_BINARY_DIR}/fc.bin DESTINATION ${kit_libexec})
get_target_property(resource_files installer ZV_RESOURCE_FILES)
install(FILES ${resource_files} DESTINATION ${kit_share}/Resources)
get_target_property(table_sources installer ZV_TRANSLATION_SOURCES)
install(FILES ${table_sources} DESTINATION ${kit_share}/strings)
install(FILES ${PROJECT_BINARY_DIR}/demo/art/bg.tif ${PROJECT_BINARY_DIR}/demo/art/flashBanner.png
              ${PROJECT_BINARY_DIR}/demo/art/myClickCursor.png
        DESTINATION ${kit_share}/pictures)
install(DIRECTORY sample/Orbits.saver DESTINATION ${kit_share}/sample)
install(PROGRAMS ${kit_dir}/sample/orbits DESTINATION ${kit_share}/sample/Orbits.saver/Contents/Linux)
install(FILES docs/man/zpack.1 docs/man/FileCopy.1 docs/man/zorvane-bundle.1
              docs/man/zorvane-saver-run.1
        DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

# The libraries, with the headers their users include as "<folder>/<name>.h".
install(TARGETS zv_archive zv_filelib zv_copyengine zv_platform zv_md5
        ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR})
install(DIRECTORY src/archive src/filelib src/copyengine src/platform src/md5
        DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/zorvane
        FILES_MATCHING PATTERN "*.h" PATTERN "qt" EXCLUDE)

# The CMake package.
configure_package_config_file(cmake/kit/ZorvaneConfig.cmake.in ${kit_dir}/ZorvaneConfig.cmake
                              INSTALL_DESTINATION ${kit_cmake}
                              PATH_VARS CMAKE_INSTALL_INCLUDEDIR CMAKE_INSTALL_LIBDIR CMAKE_INSTALL_BINDIR)
write_basic_package_version_file(${kit_dir}/ZorvaneConfigVersion.cmake
                                 VERSION ${PROJECT_VERSION} COMPATIBILITY SameMajorVersion)
install(FILES ${kit_dir}/ZorvaneConfig.cmake ${kit_dir}/ZorvaneConfigVersion.cmake
              cmake/ZvInstallerBundle.cmake
        DESTINATION ${kit_cmake})

# cpack -G DEB: the kit as one Debian package. The installer and zorvane-bundle
# need Qt 6 (widgets, UI loader, the TIFF picture plugin; libqt6gui6 itself
# holds the X11 and offscreen platforms), zorvane-bundle lrelease for .ts
# tables, zpack and the libraries zlib; the CMake package needs zlib's
# headers to link them. A fresh Debian 12 needs nothing more
# (tests/kit/fresh_debian_test.sh).
set(CPACK_PACKAGE_NAME zorvane-kit)
set(CPACK_PACKAGE_VENDOR Zorvane)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Makes screen-saver installers: zorvane-bundle, zpack, FileCopy")
set(CPACK_PACKAGE_CONTACT "Zorvane developers <dev@zorvane.invalid>")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION devel)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-image-formats-plugins, qt6-l10n-tools, zlib1g-dev, libdeflate-dev, pkg-config")
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "cmake (>= 3.25), g++")
include(CPack)
