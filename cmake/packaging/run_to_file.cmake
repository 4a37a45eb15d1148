# Runs PROGRAM with ARGUMENTS (words separated by '|') and writes what it
# prints to OUTPUT; fails when it fails. For build steps whose output is a
# file: the completion scripts, the gzipped changelogs.
#   cmake -DPROGRAM=... -DARGUMENTS=a|b -DOUTPUT=... -P run_to_file.cmake
cmake_minimum_required(VERSION 3.20)
# Leak checks belong to the tests: in a sanitizer build the programs run
# here to print their help or scripts without them.
set(ENV{ASAN_OPTIONS} "$ENV{ASAN_OPTIONS}:detect_leaks=0")
string(REPLACE "|" ";" arguments "${ARGUMENTS}")
execute_process(COMMAND ${PROGRAM} ${arguments} OUTPUT_FILE ${OUTPUT}.part RESULT_VARIABLE status
                ERROR_VARIABLE errors)
if(NOT status EQUAL 0)
  file(REMOVE ${OUTPUT}.part)
  message(FATAL_ERROR "${PROGRAM} ${ARGUMENTS}: ${errors}")
endif()
file(RENAME ${OUTPUT}.part ${OUTPUT})
