# install_packages PKG...: installs the Debian packages that are missing
# (each name once, however often it is given): as root with apt-get, else
# through sudo. Without root and without sudo it names the missing packages
# and the command that installs them, and ends the script with status 1;
# when nothing is missing it needs neither. Sourced by ./run, ./test and
# the stage scripts.
install_packages() {
  local missing=() p
  for p in "$@"; do
    case " ${missing[*]} " in *" $p "*) continue ;; esac
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  local sudo=()
  if [ "$(id -u)" -ne 0 ]; then
    if ! command -v sudo >/dev/null 2>&1; then
      echo "These Debian packages are missing: ${missing[*]}" >&2
      echo "Install them as root (there is no sudo here), then run this again:" >&2
      echo "  apt-get install ${missing[*]}" >&2
      exit 1
    fi
    sudo=(sudo)
  fi
  echo "Installing: ${missing[*]}"
  "${sudo[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
}

# FFmpeg's libraries for video import (src/import is built when they are
# found, through pkg-config).
FFMPEG_DEV_PACKAGES="pkg-config libavformat-dev libavcodec-dev libswscale-dev libswresample-dev libavfilter-dev libavutil-dev"
