# Installs the build into a scratch prefix and checks the Linux desktop
# integration: the program, its menu entry and its icon at every size.
#   cmake -DBUILD_DIR=... -DPREFIX=... -P check_install.cmake
include(${CMAKE_CURRENT_LIST_DIR}/../support/install_checks.cmake)
kelvaro_install_into_prefix()
kelvaro_expect_installed(
  bin/Kelvaro
  share/applications/kelvaro.desktop
  share/icons/hicolor/16x16/apps/kelvaro.png
  share/icons/hicolor/32x32/apps/kelvaro.png
  share/icons/hicolor/48x48/apps/kelvaro.png
  share/icons/hicolor/256x256/apps/kelvaro.png
  share/icons/hicolor/scalable/apps/kelvaro.svg)

# The entry starts the installed program by name and names the installed icon.
kelvaro_expect_desktop_lines(kelvaro.desktop "[Desktop Entry]" "Type=Application" "Name=Kelvaro" "Exec=Kelvaro"
                             "Icon=kelvaro")
file(REMOVE_RECURSE ${PREFIX})
