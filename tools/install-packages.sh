# install_packages PKG...: installs the Debian packages that are missing,
# with sudo when not root. Sourced by ./run, ./test and the stage scripts.
install_packages() {
  local missing=()
  for p in "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  local sudo=""
  [ "$(id -u)" -ne 0 ] && sudo="sudo"
  echo "Installing: ${missing[*]}"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
}

# FFmpeg's libraries for video import (src/import is built when they are found),
# and CLI11 for kelvaro-cli import's options.
FFMPEG_DEV_PACKAGES="pkg-config libavformat-dev libavcodec-dev libswscale-dev libswresample-dev libavfilter-dev libavutil-dev libcli11-dev"
