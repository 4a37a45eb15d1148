# Installs the build into a scratch prefix and checks the Linux desktop
# integration: the program, its menu entry and its icon at every size.
#   cmake -DBUILD_DIR=... -DPREFIX=... -P check_install.cmake
file(REMOVE_RECURSE ${PREFIX})
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${PREFIX}
                RESULT_VARIABLE status OUTPUT_QUIET ERROR_VARIABLE errors)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "cmake --install failed: ${errors}")
endif()

set(expected
  bin/Kelvaro
  share/applications/kelvaro.desktop
  share/icons/hicolor/16x16/apps/kelvaro.png
  share/icons/hicolor/32x32/apps/kelvaro.png
  share/icons/hicolor/48x48/apps/kelvaro.png
  share/icons/hicolor/256x256/apps/kelvaro.png
  share/icons/hicolor/scalable/apps/kelvaro.svg)
foreach(path IN LISTS expected)
  if(NOT EXISTS ${PREFIX}/${path})
    message(FATAL_ERROR "not installed: ${path}")
  endif()
endforeach()

# The entry starts the installed program by name and names the installed icon.
file(STRINGS ${PREFIX}/share/applications/kelvaro.desktop entry)
foreach(line "[Desktop Entry]" "Type=Application" "Name=Kelvaro" "Exec=Kelvaro" "Icon=kelvaro")
  list(FIND entry "${line}" found)
  if(found EQUAL -1)
    message(FATAL_ERROR "kelvaro.desktop lacks the line ${line}")
  endif()
endforeach()
file(REMOVE_RECURSE ${PREFIX})

