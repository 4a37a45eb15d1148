# Writes the man pages of Kelvaro's programs from their own --help, with
# help2man, so that they say what the programs say: kelvaro-cli.1, one
# kelvaro-cli-COMMAND.1 for each subcommand its help lists (a new one gets
# its page without an edit here), kelvaro-preview.1 and Kelvaro.1, each
# gzipped (gzip -9n) as Debian installs them. Run at build time:
#   cmake -DHELP2MAN=... -DGZIP=... -DVERSION=... -DINCLUDES=DIR -DOUT=DIR
#         -DPROGRAMS=kelvaro-cli|kelvaro-preview|Kelvaro -DPROGRAM_DIRS=... -P man_pages.cmake
# The programs are run by name from PROGRAM_DIRS (so that help texts that show
# their own path show the name), the Qt ones on the offscreen platform.
cmake_minimum_required(VERSION 3.20)
# Leak checks belong to the tests: in a sanitizer build the programs run
# here to print their help or scripts without them.
set(ENV{ASAN_OPTIONS} "$ENV{ASAN_OPTIONS}:detect_leaks=0")

string(REPLACE "|" ";" PROGRAMS "${PROGRAMS}")
set(ENV{PATH} "${PROGRAM_DIRS}:$ENV{PATH}")
set(ENV{QT_QPA_PLATFORM} offscreen)
file(REMOVE_RECURSE ${OUT})
file(MAKE_DIRECTORY ${OUT})

# help2man PROGRAM (words, run through the shell) into OUT/PAGE.1.gz, with
# the sections of the file INCLUDE and NAME for its one-line description;
# VERSION, when not empty, stands for what PROGRAM --version would print.
function(kelvaro_man_page page program include name version)
  set(roff ${OUT}/${page}.1)
  set(version_option "")
  if(version)
    set(version_option --version-string=${version})
  endif()
  execute_process(COMMAND ${HELP2MAN} --no-info --section=1 --output=${roff} --include=${include} "--name=${name}"
                          ${version_option} ${program}
                  RESULT_VARIABLE status ERROR_VARIABLE errors)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "help2man ${program}: ${errors}")
  endif()
  execute_process(COMMAND ${GZIP} -9nf ${roff} RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "gzip ${roff} failed")
  endif()
endfunction()

# kelvaro-cli: the subcommands its help lists under "Subcommands:".
if("kelvaro-cli" IN_LIST PROGRAMS)
  execute_process(COMMAND kelvaro-cli --help OUTPUT_VARIABLE help RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "kelvaro-cli --help failed")
  endif()
  string(REGEX REPLACE ".*\nSubcommands:\n" "" listed "${help}")
  string(REGEX REPLACE "\n\n.*" "" listed "${listed}")
  # One list item per line: the descriptions' own ';' are kept aside.
  string(REPLACE ";" "<semicolon>" listed "${listed}")
  string(REPLACE "\n" ";" listed "${listed}")
  set(see_also "")
  foreach(line IN LISTS listed)
    if(line MATCHES "^  ([a-z][a-z0-9-]*) +(.*)$")
      string(APPEND see_also ".BR kelvaro-cli-${CMAKE_MATCH_1} (1),\n")
    endif()
  endforeach()
  string(APPEND see_also ".BR kelvaro-preview (1),\n.BR Kelvaro (1)\n")
  file(READ ${INCLUDES}/kelvaro-cli.h2m common)
  string(REPLACE "@KELVARO_CLI_SEE_ALSO@" "${see_also}" common "${common}")
  file(WRITE ${OUT}/kelvaro-cli.h2m "${common}")

  kelvaro_man_page(kelvaro-cli kelvaro-cli ${OUT}/kelvaro-cli.h2m
                   "make .p2v videos for the Propeller II from BMP files and a WAV file, or a video" "")
  foreach(line IN LISTS listed)
    if(NOT line MATCHES "^  ([a-z][a-z0-9-]*) +(.*)$")
      continue()
    endif()
    set(command ${CMAKE_MATCH_1})
    string(REPLACE "<semicolon>" ";" description "${CMAKE_MATCH_2}")
    set(page kelvaro-cli-${command})
    kelvaro_man_page(${page} "kelvaro-cli ${command}" ${OUT}/kelvaro-cli.h2m "${description}" ${VERSION})
    # The page's title and whatis entry take the page's name
    # (kelvaro-cli-create), as help2man gives the program's alone.
    execute_process(COMMAND ${GZIP} -dc ${OUT}/${page}.1.gz OUTPUT_VARIABLE roff)
    string(TOUPPER ${page} title)
    string(REGEX REPLACE "\n\\.TH KELVARO-CLI " "\n.TH ${title} " roff "${roff}")
    string(REPLACE "\n.SH NAME\nkelvaro-cli ${command} \\-" "\n.SH NAME\n${page} \\-" roff "${roff}")
    file(WRITE ${OUT}/${page}.1 "${roff}")
    execute_process(COMMAND ${GZIP} -9nf ${OUT}/${page}.1)
  endforeach()
endif()

if("kelvaro-preview" IN_LIST PROGRAMS)
  kelvaro_man_page(kelvaro-preview kelvaro-preview ${INCLUDES}/kelvaro-preview.h2m
                   "play a .p2v video as the Propeller II board shows it" "")
endif()
if("Kelvaro" IN_LIST PROGRAMS)
  kelvaro_man_page(Kelvaro Kelvaro ${INCLUDES}/Kelvaro.h2m "the dialog that makes .p2v videos for the Propeller II" "")
endif()
file(REMOVE ${OUT}/kelvaro-cli.h2m)
