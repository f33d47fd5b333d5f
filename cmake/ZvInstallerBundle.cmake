# ZvInstallerBundle: turns a screen-saver module and its texts and pictures
# into a ready installer bundle.
#
#   find_package(Zorvane)          # the installed kit, or, in Zorvane itself,
#   include(${PROJECT_SOURCE_DIR}/cmake/ZvInstallerBundle.cmake)
#   zv_add_installer_bundle(<target>
#     OUTPUT_DIR   <folder>        the bundle, inside the build tree
#     MODULE       <folder>        the module folder, e.g. .../Name.saver
#     BACKGROUND   <picture>       the window's background (TIFF, or anything
#                                  Qt reads); stored as "bg.tif" in bg.bin
#     [LICENSE     <rtf>]          EULA.rtf; without it there is no licence page
#     [LICENSE_TRANSLATIONS <lang>=<rtf>...]  EULA_<lang>.rtf beside EULA.rtf
#     [README      <rtf>]          Readme.rtf, also reachable as readme.rtf
#     [README_TRANSLATIONS <lang>=<rtf>...]  Readme_<lang>.rtf beside Readme.rtf
#     [UI          <file.ui>]      the interface description (installer.ui);
#                                  default: the installer's own
#     [TRANSLATIONS <file>...]     string tables Localizable_<lang>.ts or .qm;
#                                  default: the installer's own
#     [STRINGS     <file.ts>...]   the product's own texts, Localizable_<lang>.ts,
#                                  laid over the string table of the same
#                                  language (its keys win); e.g. the page
#                                  shown when a requirement is missing:
#                                  "titleNoFlash", "textNoFlash",
#                                  "textNoFlashBanner", "textNoFlashLink" and
#                                  the help address "linkNoFlash"
#     [REQUIRES    <item>...]      what the module needs to run; any one item
#                                  present satisfies it: a program name
#                                  (looked for on PATH), an absolute path
#                                  (ending in "/" for a folder), or
#                                  "{local-data}/<path>" in the local data
#                                  folder. Without REQUIRES the module needs
#                                  nothing and the check passes
#     [CURSOR      <png>]          the banner's cursor image, myClickCursor.png
#     [BANNER      <png>]          the download banner, flashBanner.png
#     [RESOURCES   <file>...]      further files, copied into Resources as
#                                  they are
#     [ALL_USERS_LIBRARY <folder>] the Library folder whose "Screen Savers"
#                                  folder receives installations for all
#                                  users; default: the installer's own
#                                  (ZV_ALL_USERS_LIBRARY). With it the bundle
#                                  gets an installer executable of its own.
#     [SINGLE_FILE]                also write <OUTPUT_DIR>.run, one
#                                  self-checking file to hand out
#     [DEPENDS     <file|target>...]  what produces any of the inputs above:
#                                  the output files of custom commands of the
#                                  same folder (a change rebuilds the bundle)
#                                  or targets (built first)
#   )
#
# The bundle is the folder that holds the executable `installer`:
#
#   <OUTPUT_DIR>/installer
#   <OUTPUT_DIR>/Resources/saver.bin    the module folder, packed with zpack
#                          bg.bin       the background as "bg.tif"
#                          fc.bin       the FileCopy tool (see below)
#                          installer.ui, Localizable_<lang>.qm
#                          EULA.rtf, Readme.rtf, readme.rtf -> Readme.rtf,
#                          myClickCursor.png, flashBanner.png,
#                          requirements.txt (REQUIRES, one item a line),
#                          RESOURCES
#
# The bundle is made by zorvane-bundle (the kit's, or this build's), so a
# bundle made here and one made on the command line are the same; its
# installer is always stripped. The target is built with ALL. Whenever an
# input changes the bundle's executable and Resources folder are made afresh,
# so nothing stale stays in them. A MODULE folder in the source tree is watched file by file; one made
# during the build (inside the build tree) must have its producer in DEPENDS.
#
# fc.bin is made once per build tree, from the FileCopy tool of this build.
# Its MD5 digest becomes the installer's s_ValidFCDigest (the digest file
# ZV_FC_DIGEST_FILE of the installer's build), and the SHA-256 digest of the
# tool inside it, the program that an all-users installation runs as root,
# becomes s_ValidFCToolSHA256 (the file ZV_FC_TOOL_SHA256_FILE). Every bundle
# of the build ships that one fc.bin beside an installer of that library, so
# the digests compiled in always match the tool shipped. fc.bin is packed again only when FileCopy's
# bytes (or zpack) change, so an unchanged tool keeps an unchanged fc.bin.

# Script mode: the build steps below run this file with -P.
if(CMAKE_SCRIPT_MODE_FILE)
  if(ZV_STEP STREQUAL "digest")
    # Writes the ALGORITHM (MD5 or SHA256) digest of INPUT to OUTPUT as
    # "<hex>  <name>" (md5sum's and sha256sum's form), touching OUTPUT only
    # when the digest changed.
    file(${ALGORITHM} "${INPUT}" digest)
    get_filename_component(name "${INPUT}" NAME)
    set(text "${digest}  ${name}\n")
    set(old "")
    if(EXISTS "${OUTPUT}")
      file(READ "${OUTPUT}" old)
    endif()
    if(NOT old STREQUAL text)
      file(WRITE "${OUTPUT}" "${text}")
    endif()
  else()
    message(FATAL_ERROR "ZvInstallerBundle: unknown step '${ZV_STEP}'")
  endif()
  return()
endif()

set(ZV_INSTALLER_BUNDLE_SCRIPT ${CMAKE_CURRENT_LIST_FILE})

# zv_installer_fc_bin(): makes ${PROJECT_BINARY_DIR}/fc.bin from FileCopy,
# writes its digest to ZV_FC_DIGEST_FILE and orders the installer's digest
# header after it (target zv_fc_bin). Called by zv_add_installer_bundle; does
# its work once per build tree.
function(zv_installer_fc_bin)
  if(TARGET zv_fc_bin)
    return()
  endif()
  if(NOT TARGET zv_installer_digest OR NOT ZV_FC_DIGEST_FILE OR NOT ZV_FC_TOOL_SHA256_FILE)
    message(FATAL_ERROR "ZvInstallerBundle needs the installer (src/installer) in the build")
  endif()
  set(stage ${PROJECT_BINARY_DIR}/fc-stage)
  set(fc_bin ${PROJECT_BINARY_DIR}/fc.bin)
  # The tool is shipped without its debugging information. Its packed copy
  # changes only when its bytes do, so that an unchanged tool gives the same
  # fc.bin (the archive keeps the file's dates).
  set(strip_step "")
  set(tool $<TARGET_FILE:FileCopy>)
  if(CMAKE_STRIP)
    set(strip_step COMMAND ${CMAKE_STRIP} -o ${stage}/FileCopy.stripped $<TARGET_FILE:FileCopy>)
    set(tool ${stage}/FileCopy.stripped)
  endif()
  add_custom_command(
    OUTPUT ${stage}/FileCopy
    COMMAND ${CMAKE_COMMAND} -E make_directory ${stage}
    ${strip_step}
    COMMAND ${CMAKE_COMMAND} -E copy_if_different ${tool} ${stage}/FileCopy
    DEPENDS FileCopy
    COMMENT "Staging FileCopy for fc.bin"
    VERBATIM)
  add_custom_command(
    OUTPUT ${fc_bin}
    COMMAND ${CMAKE_COMMAND} -E rm -f ${fc_bin}
    COMMAND $<TARGET_FILE:zpack> create ${fc_bin} ${stage}/FileCopy
    DEPENDS ${stage}/FileCopy zpack
    COMMENT "Packing FileCopy into fc.bin"
    VERBATIM)
  add_custom_command(
    OUTPUT ${ZV_FC_DIGEST_FILE}
    COMMAND ${CMAKE_COMMAND} -DZV_STEP=digest -DALGORITHM=MD5 -DINPUT=${fc_bin}
            -DOUTPUT=${ZV_FC_DIGEST_FILE} -P ${ZV_INSTALLER_BUNDLE_SCRIPT}
    DEPENDS ${fc_bin} ${ZV_INSTALLER_BUNDLE_SCRIPT}
    COMMENT "MD5 of fc.bin"
    VERBATIM)
  # The bytes packed are the bytes unpacked: the staged tool's digest is the
  # digest of the FileCopy that root runs.
  add_custom_command(
    OUTPUT ${ZV_FC_TOOL_SHA256_FILE}
    COMMAND ${CMAKE_COMMAND} -DZV_STEP=digest -DALGORITHM=SHA256 -DINPUT=${stage}/FileCopy
            -DOUTPUT=${ZV_FC_TOOL_SHA256_FILE} -P ${ZV_INSTALLER_BUNDLE_SCRIPT}
    DEPENDS ${stage}/FileCopy ${ZV_INSTALLER_BUNDLE_SCRIPT}
    COMMENT "SHA-256 of the FileCopy in fc.bin"
    VERBATIM)
  add_custom_target(zv_fc_bin ALL DEPENDS ${fc_bin} ${ZV_FC_DIGEST_FILE} ${ZV_FC_TOOL_SHA256_FILE})
  set_target_properties(zv_fc_bin PROPERTIES ZV_FC_BIN ${fc_bin})
  # The installer's digest header is made from the digest file.
  add_dependencies(zv_installer_digest zv_fc_bin)
endfunction()

# Strips program into output (the bundle's installer carries no debugging
# information whatever the build type).
function(_zv_stripped output program)
  if(CMAKE_STRIP)
    set(step COMMAND ${CMAKE_STRIP} -o ${output} ${program})
  else()
    set(step COMMAND ${CMAKE_COMMAND} -E copy ${program} ${output})
  endif()
  get_filename_component(folder ${output} DIRECTORY)
  add_custom_command(OUTPUT ${output}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${folder}
    ${step}
    DEPENDS ${program}
    COMMENT "Stripping ${output}"
    VERBATIM)
endfunction()

# The build-tree flavour: the parts zorvane-bundle takes from this build
# (the stripped installer, fc.bin, the installer's resources and tables).
function(_zv_build_kit_args out_var installer_program)
  zv_installer_fc_bin()
  get_target_property(fc_bin zv_fc_bin ZV_FC_BIN)
  get_target_property(resources_dir installer ZV_RESOURCES_DIR)
  # The kit's string tables: the folder of the installer's own .ts files.
  get_target_property(table_sources installer ZV_TRANSLATION_SOURCES)
  list(GET table_sources 0 first_table)
  cmake_path(GET first_table PARENT_PATH strings_dir)
  set(${out_var} --kit-installer ${installer_program} --kit-fc-bin ${fc_bin}
                 --kit-resources ${resources_dir} --kit-strings ${strings_dir}
                 --kit-stub $<TARGET_FILE:zorvane-run-stub> PARENT_SCOPE)
endfunction()

# zv_add_installer_bundle(<target> ...): see the top of this file. It runs
# zorvane-bundle, so a bundle made here and one made on the command line are
# made the same way.
function(zv_add_installer_bundle target)
  cmake_parse_arguments(B "SINGLE_FILE"
                        "OUTPUT_DIR;MODULE;BACKGROUND;LICENSE;README;UI;CURSOR;BANNER;ALL_USERS_LIBRARY"
                        "LICENSE_TRANSLATIONS;README_TRANSLATIONS;TRANSLATIONS;STRINGS;REQUIRES;RESOURCES;DEPENDS" ${ARGN})
  foreach(required OUTPUT_DIR MODULE BACKGROUND)
    if(NOT B_${required})
      message(FATAL_ERROR "zv_add_installer_bundle(${target}): ${required} is required")
    endif()
  endforeach()
  if(B_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "zv_add_installer_bundle(${target}): unknown arguments ${B_UNPARSED_ARGUMENTS}")
  endif()
  cmake_path(ABSOLUTE_PATH B_OUTPUT_DIR BASE_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR} NORMALIZE)
  cmake_path(IS_PREFIX CMAKE_BINARY_DIR "${B_OUTPUT_DIR}" NORMALIZE inside)
  # The bundle's executable and Resources are deleted and made again on every
  # change, so the bundle must be a folder of its own in the build tree.
  if(NOT inside OR B_OUTPUT_DIR STREQUAL CMAKE_BINARY_DIR)
    message(FATAL_ERROR "zv_add_installer_bundle(${target}): OUTPUT_DIR must be a folder "
                        "inside the build tree, not ${B_OUTPUT_DIR}")
  endif()
  foreach(input MODULE BACKGROUND LICENSE README UI CURSOR BANNER)
    if(B_${input})
      cmake_path(ABSOLUTE_PATH B_${input} BASE_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR} NORMALIZE)
    endif()
  endforeach()
  set(work ${CMAKE_CURRENT_BINARY_DIR}/${target}.work)
  set(args --module ${B_MODULE} --background ${B_BACKGROUND})

  # A module folder outside the build tree is watched file by file.
  cmake_path(IS_PREFIX CMAKE_BINARY_DIR "${B_MODULE}" NORMALIZE module_generated)
  if(NOT module_generated)
    if(NOT IS_DIRECTORY ${B_MODULE})
      message(FATAL_ERROR "zv_add_installer_bundle(${target}): ${B_MODULE} is not a folder")
    endif()
    file(GLOB_RECURSE module_files CONFIGURE_DEPENDS LIST_DIRECTORIES false ${B_MODULE}/*)
  else()
    set(module_files "")
  endif()
  set(inputs ${B_BACKGROUND} ${module_files})

  foreach(pair LICENSE --license README --readme UI --ui CURSOR --cursor BANNER --banner)
    if(NOT DEFINED option_name)
      set(option_name ${pair})
      continue()
    endif()
    if(B_${option_name})
      list(APPEND args ${pair} ${B_${option_name}})
      list(APPEND inputs ${B_${option_name}})
    endif()
    unset(option_name)
  endforeach()
  foreach(kind LICENSE README)
    string(TOLOWER ${kind} option)
    foreach(item IN LISTS B_${kind}_TRANSLATIONS)
      string(REGEX MATCH "^([^=/]+)=(.+)$" matched "${item}")
      if(NOT matched)
        message(FATAL_ERROR "zv_add_installer_bundle(${target}): ${kind}_TRANSLATIONS take "
                            "<language>=<rtf>, not '${item}'")
      endif()
      set(file ${CMAKE_MATCH_2})
      cmake_path(ABSOLUTE_PATH file BASE_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR} NORMALIZE)
      list(APPEND args --${option} "${CMAKE_MATCH_1}=${file}")
      list(APPEND inputs ${file})
    endforeach()
  endforeach()
  foreach(file IN LISTS B_TRANSLATIONS)
    cmake_path(ABSOLUTE_PATH file BASE_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR} NORMALIZE)
    list(APPEND args --table ${file})
    list(APPEND inputs ${file})
  endforeach()
  # STRINGS are named Localizable_<language>.ts.
  foreach(file IN LISTS B_STRINGS)
    cmake_path(ABSOLUTE_PATH file BASE_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR} NORMALIZE)
    get_filename_component(base ${file} NAME_WE)
    if(NOT file MATCHES "\\.ts$" OR NOT base MATCHES "^Localizable_(.+)$")
      message(FATAL_ERROR "zv_add_installer_bundle(${target}): STRINGS are named "
                          "Localizable_<language>.ts, not ${file}")
    endif()
    list(APPEND args --strings "${CMAKE_MATCH_1}=${file}")
    list(APPEND inputs ${file})
  endforeach()
  # Checked here too, so that a mistake shows when the product is configured.
  foreach(item IN LISTS B_REQUIRES)
    if(item MATCHES "[\n\r]" OR item STREQUAL "" OR item MATCHES "^#"
       OR NOT (item MATCHES "^[^/]+$" OR item MATCHES "^/" OR item MATCHES "^{local-data}/"))
      message(FATAL_ERROR "zv_add_installer_bundle(${target}): REQUIRES takes program names, "
                          "absolute paths or {local-data}/<path>, not '${item}'")
    endif()
    list(APPEND args --requires ${item})
  endforeach()
  foreach(file IN LISTS B_RESOURCES)
    cmake_path(ABSOLUTE_PATH file BASE_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR} NORMALIZE)
    list(APPEND args --resource ${file})
    list(APPEND inputs ${file})
  endforeach()
  if(B_SINGLE_FILE)
    list(APPEND args --single-file)
  endif()

  if(ZORVANE_BUNDLE_EXECUTABLE)
    # The installed kit: its installer has the all-users folder compiled in.
    if(B_ALL_USERS_LIBRARY)
      message(FATAL_ERROR "zv_add_installer_bundle(${target}): ALL_USERS_LIBRARY needs an "
                          "installer built for it, which only a build of Zorvane makes")
    endif()
    set(tool ${ZORVANE_BUNDLE_EXECUTABLE})
    list(APPEND inputs ${ZORVANE_BUNDLE_EXECUTABLE})
  else()
    # This build: its own zorvane-bundle and parts; with ALL_USERS_LIBRARY an
    # installer executable of the bundle's own.
    set(installer_target installer)
    if(B_ALL_USERS_LIBRARY)
      set(installer_target ${target}_installer)
      zv_installer_library_header(${work}/generated/installer/MyAllUsersLibrary.h
                                  "${B_ALL_USERS_LIBRARY}")
      get_target_property(installer_sources installer SOURCES)
      get_target_property(installer_source_dir installer SOURCE_DIR)
      list(TRANSFORM installer_sources PREPEND ${installer_source_dir}/)
      add_executable(${installer_target} ${installer_sources})
      target_compile_definitions(${installer_target} PRIVATE ZV_BUNDLE_ALL_USERS_LIBRARY)
      target_include_directories(${installer_target} BEFORE PRIVATE ${work}/generated)
      target_link_libraries(${installer_target} PRIVATE zv_installer)
      set_target_properties(${installer_target} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${work}/bin
                                                           OUTPUT_NAME installer)
    endif()
    _zv_stripped(${work}/stripped/installer $<TARGET_FILE:${installer_target}>)
    _zv_build_kit_args(kit_args ${work}/stripped/installer)
    list(APPEND args ${kit_args})
    set(tool $<TARGET_FILE:zorvane-bundle>)
    get_target_property(fc_bin zv_fc_bin ZV_FC_BIN)
    list(APPEND inputs ${work}/stripped/installer ${fc_bin} zorvane-bundle zorvane-run-stub
         zv_installer_resources)
  endif()

  set(stamp ${work}/assembled.stamp)
  add_custom_command(
    OUTPUT ${stamp}
    COMMAND ${tool} ${args} -o ${B_OUTPUT_DIR}
    # Ninja makes an output's folder itself, Make does not.
    COMMAND ${CMAKE_COMMAND} -E make_directory ${work}
    COMMAND ${CMAKE_COMMAND} -E touch ${stamp}
    DEPENDS ${inputs} ${B_DEPENDS}
    COMMENT "Making the installer bundle ${B_OUTPUT_DIR}"
    VERBATIM)
  add_custom_target(${target} ALL DEPENDS ${stamp})
  set_target_properties(${target} PROPERTIES ZV_BUNDLE_DIR ${B_OUTPUT_DIR})
endfunction()
