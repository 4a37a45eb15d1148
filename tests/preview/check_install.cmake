# Installs the build into a scratch prefix and checks the player's desktop
# integration: the program, its menu entry for .p2v files, the file type and
# the shared icon. Where update-mime-database ran, the file type is known by
# its name and its magic.
#   cmake -DBUILD_DIR=... -DPREFIX=... -P check_install.cmake
include(${CMAKE_CURRENT_LIST_DIR}/../support/install_checks.cmake)
kelvaro_install_into_prefix()
kelvaro_expect_installed(bin/kelvaro-preview share/applications/kelvaro-preview.desktop
                         share/mime/packages/kelvaro-p2v.xml share/icons/hicolor/48x48/apps/kelvaro.png
                         share/icons/hicolor/scalable/apps/kelvaro.svg)
kelvaro_expect_desktop_lines(kelvaro-preview.desktop "[Desktop Entry]" "Type=Application" "Exec=kelvaro-preview %f"
                             "Icon=kelvaro" "MimeType=application/x-p2v;")

file(READ ${PREFIX}/share/mime/packages/kelvaro-p2v.xml types)
foreach(part [[type="application/x-p2v"]] [[<glob pattern="*.p2v"/>]] [[value="P2VF"]] [[<icon name="kelvaro"/>]])
  string(FIND "${types}" "${part}" found)
  if(found EQUAL -1)
    message(FATAL_ERROR "kelvaro-p2v.xml lacks ${part}")
  endif()
endforeach()

find_program(update_mime update-mime-database)
if(update_mime)
  # The database that the install brought up to date knows the type.
  file(READ ${PREFIX}/share/mime/globs2 globs)
  string(FIND "${globs}" "application/x-p2v:*.p2v" found)
  if(found EQUAL -1)
    message(FATAL_ERROR "the MIME database has no *.p2v glob: ${globs}")
  endif()
  file(STRINGS ${PREFIX}/share/mime/magic magic)
  list(FIND magic "[50:application/x-p2v]" found)
  if(found EQUAL -1)
    message(FATAL_ERROR "the MIME database has no magic for application/x-p2v")
  endif()
  if(NOT EXISTS ${PREFIX}/share/mime/application/x-p2v.xml)
    message(FATAL_ERROR "the MIME database has no application/x-p2v entry")
  endif()
endif()
file(REMOVE_RECURSE ${PREFIX})
