# Helpers for the install checks of tests/app and tests/preview (cmake -P
# scripts): install the build into a scratch prefix, then check what it holds.

# Installs BUILD_DIR into PREFIX, emptied first.
function(kelvaro_install_into_prefix)
  file(REMOVE_RECURSE ${PREFIX})
  execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${PREFIX}
                  RESULT_VARIABLE status OUTPUT_QUIET ERROR_VARIABLE errors)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "cmake --install failed: ${errors}")
  endif()
endfunction()

# Every path given (relative to PREFIX) was installed.
function(kelvaro_expect_installed)
  foreach(path IN LISTS ARGN)
    if(NOT EXISTS ${PREFIX}/${path})
      message(FATAL_ERROR "not installed: ${path}")
    endif()
  endforeach()
endfunction()

# The installed desktop entry share/applications/NAME holds every line given.
# The lines are taken one argument each (ARGVn), since a desktop entry's list
# values end in ';', which ARGN would split.
function(kelvaro_expect_desktop_lines name)
  file(STRINGS ${PREFIX}/share/applications/${name} entry)
  math(EXPR last "${ARGC} - 1")
  foreach(i RANGE 1 ${last})
    set(line "${ARGV${i}}")
    list(FIND entry "${line}" found)
    if(found EQUAL -1)
      message(FATAL_ERROR "${name} lacks the line ${line}")
    endif()
  endforeach()
endfunction()
