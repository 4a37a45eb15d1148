# What an install carries besides the programs (Linux): the licence and the
# notice of what the programs contain, the docs, man pages made from the
# programs' own --help (help2man), kelvaro-cli's shell completion made from
# its parser, the AppStream metainfo; and the Debian packages, from CPack's
# DEB generator:
#   kelvaro         Kelvaro, kelvaro-cli, kelvaro-preview and all the rest
#                   (install component "kelvaro", every rule's default)
#   kelvaro-import  kelvaro-cli-import alone, which links FFmpeg's libraries
#                   (install component "import")
# tools/stages/package.sh configures a build with the prefix /usr and
# Debian's build flags, and runs cpack into dist/.
set(kelvaro_packaging_dir ${CMAKE_CURRENT_LIST_DIR}/packaging)
set(kelvaro_generated ${CMAKE_BINARY_DIR}/packaging)
set(KELVARO_MAINTAINER "Kelvaro developers <developers@kelvaro.invalid>" CACHE STRING
    "The packages' maintainer, name and mail address")
set(KELVARO_WEB_URL "https://kelvaro.invalid" CACHE STRING
    "The project's web address (the AppStream homepage; its docs/dialog.png is the screenshot)")
set(KELVARO_APPSTREAM_ID "org.kelvaro.Kelvaro" CACHE STRING "The AppStream component id (reverse DNS)")
set(kelvaro_docdir ${CMAKE_INSTALL_DATAROOTDIR}/doc/kelvaro)
set(kelvaro_import_docdir ${CMAKE_INSTALL_DATAROOTDIR}/doc/kelvaro-import)

# Licence, notice and the docs a user reads, in every install.
install(FILES ${PROJECT_SOURCE_DIR}/LICENSE ${PROJECT_SOURCE_DIR}/NOTICE ${PROJECT_SOURCE_DIR}/README.md
              ${PROJECT_SOURCE_DIR}/docs/p2v-format.md
        DESTINATION ${kelvaro_docdir})

# AppStream metainfo.
configure_file(${PROJECT_SOURCE_DIR}/res/kelvaro.metainfo.xml.in
               ${kelvaro_generated}/${KELVARO_APPSTREAM_ID}.metainfo.xml @ONLY)
install(FILES ${kelvaro_generated}/${KELVARO_APPSTREAM_ID}.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)

# kelvaro-cli's completion, for bash and zsh, from `kelvaro-cli --completion`.
if(TARGET kelvaro-cli AND NOT CMAKE_CROSSCOMPILING)
  set(kelvaro_completion ${kelvaro_generated}/completion)
  file(MAKE_DIRECTORY ${kelvaro_completion})
  foreach(shell bash zsh)
    if(shell STREQUAL bash)
      set(script ${kelvaro_completion}/kelvaro-cli)
    else()
      set(script ${kelvaro_completion}/_kelvaro-cli)
    endif()
    add_custom_command(OUTPUT ${script}
                       COMMAND ${CMAKE_COMMAND} -DPROGRAM=$<TARGET_FILE:kelvaro-cli> -DARGUMENTS=--completion|${shell}
                               -DOUTPUT=${script} -P ${kelvaro_packaging_dir}/run_to_file.cmake
                       DEPENDS kelvaro-cli ${kelvaro_packaging_dir}/run_to_file.cmake
                       COMMENT "kelvaro-cli's ${shell} completion" VERBATIM)
    list(APPEND kelvaro_completion_scripts ${script})
  endforeach()
  add_custom_target(kelvaro_completion ALL DEPENDS ${kelvaro_completion_scripts})
  install(FILES ${kelvaro_completion}/kelvaro-cli DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions)
  install(FILES ${kelvaro_completion}/_kelvaro-cli DESTINATION ${CMAKE_INSTALL_DATADIR}/zsh/vendor-completions)
endif()

# Man pages, from the programs' --help, when help2man is there.
find_program(KELVARO_HELP2MAN help2man)
find_program(KELVARO_GZIP gzip)
if(KELVARO_HELP2MAN AND KELVARO_GZIP AND TARGET kelvaro-cli AND NOT CMAKE_CROSSCOMPILING)
  set(kelvaro_man ${kelvaro_generated}/man)
  set(kelvaro_man_includes ${kelvaro_generated}/man-includes)
  set(KELVARO_IMPORT_HELPER_PATH ${CMAKE_INSTALL_FULL_LIBEXECDIR}/kelvaro/kelvaro-cli-import)
  set(KELVARO_CLI_SEE_ALSO "@KELVARO_CLI_SEE_ALSO@")  # filled in at build time, with the subcommands
  foreach(page kelvaro-cli kelvaro-preview Kelvaro)
    configure_file(${kelvaro_packaging_dir}/man/${page}.h2m.in ${kelvaro_man_includes}/${page}.h2m @ONLY)
    list(APPEND kelvaro_man_sources ${kelvaro_packaging_dir}/man/${page}.h2m.in)
  endforeach()
  set(kelvaro_man_programs kelvaro-cli)
  set(kelvaro_man_dirs $<TARGET_FILE_DIR:kelvaro-cli>)
  foreach(program kelvaro-preview Kelvaro)
    if(TARGET ${program})
      list(APPEND kelvaro_man_programs ${program})
      string(APPEND kelvaro_man_dirs ":$<TARGET_FILE_DIR:${program}>")
    endif()
  endforeach()
  string(REPLACE ";" "|" kelvaro_man_program_list "${kelvaro_man_programs}")
  add_custom_command(OUTPUT ${kelvaro_man}/stamp
                     COMMAND ${CMAKE_COMMAND} -DHELP2MAN=${KELVARO_HELP2MAN} -DGZIP=${KELVARO_GZIP}
                             -DVERSION=${PROJECT_VERSION} -DINCLUDES=${kelvaro_man_includes} -DOUT=${kelvaro_man}
                             "-DPROGRAMS=${kelvaro_man_program_list}" -DPROGRAM_DIRS=${kelvaro_man_dirs}
                             -P ${kelvaro_packaging_dir}/man_pages.cmake
                     COMMAND ${CMAKE_COMMAND} -E touch ${kelvaro_man}/stamp
                     DEPENDS ${kelvaro_man_programs} ${kelvaro_man_sources} ${kelvaro_packaging_dir}/man_pages.cmake
                     COMMENT "Man pages from the programs' --help" VERBATIM)
  add_custom_target(kelvaro_man_pages ALL DEPENDS ${kelvaro_man}/stamp)
  install(DIRECTORY ${kelvaro_man}/ DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 FILES_MATCHING PATTERN "*.1.gz")
else()
  message(STATUS "help2man not found: no man pages")
endif()

# ---- The Debian packages ----------------------------------------------------

file(READ ${kelvaro_packaging_dir}/copyright-common KELVARO_COPYRIGHT_COMMON)
file(READ ${kelvaro_packaging_dir}/gpl-2+ KELVARO_GPL_PARAGRAPH)

# Each package's /usr/share/doc/PACKAGE: its copyright file, in Debian's
# machine-readable form, and its changelog, gzipped. In the packages only
# (EXCLUDE_FROM_ALL: a component's own install, as CPack makes, takes them).
function(kelvaro_debian_docs package component)
  set(dir ${kelvaro_generated}/debian/${package})
  configure_file(${kelvaro_packaging_dir}/copyright-${package}.in ${dir}/copyright @ONLY)
  set(KELVARO_PACKAGE ${package})
  configure_file(${kelvaro_packaging_dir}/changelog.in ${dir}/changelog @ONLY)
  add_custom_command(OUTPUT ${dir}/changelog.gz
                     COMMAND ${CMAKE_COMMAND} -DPROGRAM=${KELVARO_GZIP} -DARGUMENTS=-9nc|${dir}/changelog
                             -DOUTPUT=${dir}/changelog.gz -P ${kelvaro_packaging_dir}/run_to_file.cmake
                     DEPENDS ${dir}/changelog VERBATIM)
  add_custom_target(kelvaro_${component}_changelog ALL DEPENDS ${dir}/changelog.gz)
  install(FILES ${dir}/copyright ${dir}/changelog.gz DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/${package}
          COMPONENT ${component} EXCLUDE_FROM_ALL)
  if(EXISTS ${kelvaro_packaging_dir}/lintian-overrides-${package})
    install(FILES ${kelvaro_packaging_dir}/lintian-overrides-${package}
            DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/lintian/overrides RENAME ${package}
            COMPONENT ${component} EXCLUDE_FROM_ALL)
  endif()
endfunction()

if(KELVARO_GZIP)
  kelvaro_debian_docs(kelvaro kelvaro)
  set(CPACK_COMPONENTS_ALL kelvaro)
  if(TARGET kelvaro-cli-import)
    kelvaro_debian_docs(kelvaro-import import)
    list(APPEND CPACK_COMPONENTS_ALL import)
  endif()
endif()

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME kelvaro)
set(CPACK_PACKAGE_VENDOR "The Kelvaro contributors")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT ${KELVARO_MAINTAINER})
set(CPACK_PACKAGE_DIRECTORY ${PROJECT_SOURCE_DIR}/dist)
set(CPACK_PACKAGING_INSTALL_PREFIX ${CMAKE_INSTALL_PREFIX})
# Installed with DESTDIR, so that the install steps for a prefix of one's own
# (the MIME and desktop databases) leave the package alone: there the
# packages' triggers (shared-mime-info's, desktop-file-utils') update them.
set(CPACK_SET_DESTDIR ON)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${KELVARO_MAINTAINER})
set(CPACK_DEBIAN_PACKAGE_SECTION video)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)

set(CPACK_DEBIAN_KELVARO_PACKAGE_NAME kelvaro)
set(CPACK_DEBIAN_KELVARO_PACKAGE_RECOMMENDS kelvaro-import)
set(CPACK_COMPONENT_KELVARO_DESCRIPTION
    "make .p2v videos for the Propeller II board
Kelvaro turns a numbered series of BMP images and one WAV sound file into a
single .p2v video file that a Propeller II board plays from an SD card,
sector by sector. It comes as a desktop dialog (Kelvaro), as a command-line
tool for scripts (kelvaro-cli), and with a player that shows a .p2v as the
board will (kelvaro-preview). Video import, from any video file FFmpeg
reads, is in the package kelvaro-import.")

set(CPACK_DEBIAN_IMPORT_PACKAGE_NAME kelvaro-import)
set(CPACK_DEBIAN_IMPORT_PACKAGE_DEPENDS "kelvaro (= ${PROJECT_VERSION})")
set(CPACK_COMPONENT_IMPORT_DESCRIPTION
    "video import for Kelvaro: any video file to a .p2v
kelvaro-cli import turns any video file that FFmpeg reads (MP4, MKV, MOV,
AVI, WebM, ...) into a .p2v video for the Propeller II board, exact to the
sample. This package holds the program that does it, kelvaro-cli-import,
which links FFmpeg's libraries and is therefore under the GPL.")

include(CPack)
