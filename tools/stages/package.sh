#!/usr/bin/env bash
# Stage: the Debian packages. Builds them (a build of their own, build-package,
# with the prefix /usr and Debian's build flags) into dist/, runs lintian on
# them, then installs them into a fresh Debian 12 root with apt-get, as a user
# would, and uses them there: kelvaro-cli --version, man -w, an import of a
# small clip and inspect of it, kelvaro-preview on it (offscreen), the desktop
# entries, the .p2v file type, bash completion; then purges both and checks
# that nothing of them is left.
#   tools/stages/package.sh               all of it (./test --package runs it alone)
#   tools/stages/package.sh --build-only  the packages in dist/ and lintian
# The root (debootstrap --variant=minbase, from the mirror this machine's apt
# uses) is made once and kept in $KELVARO_CACHE (default /var/cache/kelvaro,
# or ~/.cache/kelvaro when not root), with the packages apt downloaded into
# it, so a later run downloads nothing. Each run works on a copy. When the
# root cannot be made (no network, no root rights), the stage says so and
# skips that part.
set -euo pipefail
cd "$(dirname "$0")/../.."
source tools/install-packages.sh
started=$SECONDS

install_packages cmake ninja-build g++ pkg-config libcli11-dev nlohmann-json3-dev qt6-base-dev qt6-multimedia-dev
install_packages $FFMPEG_DEV_PACKAGES ffmpeg
# Packing, checking, man pages, metainfo, the root.
install_packages dpkg-dev file lintian help2man appstream desktop-file-utils debootstrap bash-completion

failures=0
checks_passed=0
check() {  # check NAME COMMAND...: one line per check, counted for the summary
  local name=$1
  shift
  if "$@"; then
    echo "package: ok   $name"
    checks_passed=$((checks_passed + 1))
  else
    echo "package: FAIL $name"
    failures=$((failures + 1))
  fi
}
summary() {
  echo "package: $checks_passed passed, $failures failed ($((SECONDS - started)) s)"
  [ "$failures" -eq 0 ]
}

echo "== packages"
# Debian's build flags (hardening: stack protector, fortify, relro, now).
export DEB_BUILD_MAINT_OPTIONS=hardening=+all
CXXFLAGS="$(dpkg-buildflags --get CPPFLAGS) $(dpkg-buildflags --get CXXFLAGS)" \
  LDFLAGS="$(dpkg-buildflags --get LDFLAGS)" \
  cmake -S . -B build-package -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr \
  -DKELVARO_BUILD_TESTS=OFF >/dev/null
cmake --build build-package -j "$(nproc)" >build-package/build.log 2>&1 || {
  grep -A 12 -m 3 "FAILED\|error" build-package/build.log
  echo "package: FAIL the package build (build-package/build.log)"
  exit 1
}
rm -f dist/kelvaro_*.deb dist/kelvaro-import_*.deb
(cd build-package && cpack -G DEB >cpack.log 2>&1) || { cat build-package/cpack.log; exit 1; }
rm -rf dist/_CPack_Packages
debs=(dist/kelvaro_*.deb dist/kelvaro-import_*.deb)
check "dist/ holds ${debs[*]}" test -f "${debs[0]}" -a -f "${debs[1]}"
field() { dpkg-deb -f "$1" "$2"; }
check "kelvaro recommends kelvaro-import" test "$(field "${debs[0]}" Recommends)" = kelvaro-import
check "the architecture is the build's ($(dpkg --print-architecture))" \
  test "$(field "${debs[0]}" Architecture)" = "$(dpkg --print-architecture)"
check "kelvaro-import depends on this kelvaro and on FFmpeg's libraries (dpkg-shlibdeps)" \
  grep -q "kelvaro (= 1.0.0.1).*libavcodec" <<<"$(field "${debs[1]}" Depends)"
check "kelvaro's dependencies come from dpkg-shlibdeps" grep -q "libqt6widgets6" <<<"$(field "${debs[0]}" Depends)"

lintian_clean() {  # no error and no warning; overrides live in cmake/packaging
  local out
  out=$(lintian --fail-on none "${debs[@]}" 2>&1 | grep -v "^running with root privileges is not recommended")
  [ -n "$out" ] && echo "$out"
  ! grep -q "^[EW]: " <<<"$out"
}
check "lintian: no errors, no warnings" lintian_clean
metainfo=build-package/packaging/$(cmake -L -N build-package 2>/dev/null | sed -n 's/^KELVARO_APPSTREAM_ID:STRING=//p').metainfo.xml
needs_ffmpeg() {  # needs_ffmpeg DEB: a program in DEB needs one of FFmpeg's libraries
  local dir found=1 f
  dir=$(mktemp -d)
  dpkg-deb -x "$1" "$dir"
  while IFS= read -r f; do
    readelf -d "$f" 2>/dev/null | grep -q "NEEDED.*libav" && found=0
  done < <(find "$dir" -type f -perm -u+x)
  rm -rf "$dir"
  return $found
}
lacks_ffmpeg() { ! needs_ffmpeg "$1"; }
check "no program of kelvaro links FFmpeg (the package is MIT)" lacks_ffmpeg "${debs[0]}"
check "kelvaro-cli-import links FFmpeg (kelvaro-import is GPL-2+)" needs_ffmpeg "${debs[1]}"
check "appstreamcli validate $(basename "$metainfo")" appstreamcli validate --no-net "$metainfo"
echo "package: the packages took $((SECONDS - started)) s"
if [ "${1:-}" = "--build-only" ]; then
  summary
  exit
fi

echo "== a fresh Debian 12 root"
if [ "$(id -u)" -eq 0 ]; then
  cache=${KELVARO_CACHE:-/var/cache/kelvaro}
else
  cache=${KELVARO_CACHE:-$HOME/.cache/kelvaro}
fi
base=$cache/debian12-minbase
skip() {
  echo "package: SKIPPED the install in a fresh Debian 12 root: $*"
  summary
  exit
}
[ "$(id -u)" -eq 0 ] || skip "it needs root (debootstrap, chroot)"

# The mirror this machine's apt uses for bookworm (sources.list or deb822).
mirror_of() {  # mirror_of SUITE: the first URI that serves SUITE
  local suite=$1
  {
    grep -hs "^deb " /etc/apt/sources.list /etc/apt/sources.list.d/*.list |
      awk -v s="$suite" '$0 !~ /\[/ && $3 == s {print $2; exit}'
    for f in /etc/apt/sources.list.d/*.sources; do
      [ -e "$f" ] || continue
      awk -v s="$suite" 'BEGIN{RS=""} /Types:[^\n]*deb( |$|\n)/ {
          uri=""; ok=0
          n=split($0, lines, "\n")
          for (i = 1; i <= n; i++) {
            if (lines[i] ~ /^URIs:/) { split(lines[i], u, " "); uri=u[2] }
            if (lines[i] ~ /^Suites:/) { m=split(lines[i], w, " "); for (j = 2; j <= m; j++) if (w[j] == s) ok=1 }
          }
          if (ok && uri != "") { print uri; exit }
        }' "$f"
    done
  } | head -n 1
}
mirror=$(mirror_of bookworm)
security=$(mirror_of bookworm-security)
[ -n "$mirror" ] || skip "this machine's apt sources name no mirror for bookworm"

# One run at a time on this machine uses the kept root and downloads.
mkdir -p "$cache"
exec 9>"$cache/lock"
flock 9

if [ ! -f "$base/.kelvaro-complete" ]; then
  echo "package: making the root once in $base (debootstrap --variant=minbase bookworm)"
  rm -rf "$base"
  mkdir -p "$cache"
  # The tools the checks below use, which a user's desktop has anyway.
  tools=man-db,bash-completion,desktop-file-utils,shared-mime-info,xdg-utils,libglib2.0-bin
  if ! debootstrap --variant=minbase --include="$tools" bookworm "$base" "$mirror" >"$cache/debootstrap.log" 2>&1; then
    tail -n 5 "$cache/debootstrap.log"
    rm -rf "$base"
    skip "debootstrap failed (log: $cache/debootstrap.log)"
  fi
  {
    echo "deb $mirror bookworm main"
    echo "deb $mirror bookworm-updates main"
    [ -n "$security" ] && echo "deb $security bookworm-security main"
  } >"$base/etc/apt/sources.list"
  rm -f "$base"/var/cache/apt/archives/*.deb
  touch "$base/.kelvaro-complete"
fi

# This run's root: a copy of the kept one. apt's downloads are kept apart.
work=$(mktemp -d /var/tmp/kelvaro-root.XXXXXX)
root=$work/root
mkdir -p "$cache/archives/partial"
mounts=()
cleanup() {
  local i
  for ((i = ${#mounts[@]} - 1; i >= 0; i--)); do umount "${mounts[i]}" 2>/dev/null || umount -l "${mounts[i]}" || true; done
  # Never remove through a mount that is still there (/dev, the kept downloads).
  if grep -q " $work/" /proc/mounts; then
    echo "package: $work still has mounts below it: left in place"
  else
    rm -rf "$work"
  fi
  echo "package: cleaned up ($((SECONDS - started)) s)"
}
trap cleanup EXIT
# In memory where it can be (about 1 GB while it lives): copying, unpacking
# and removing the root are then quick.
if mount -t tmpfs -o size=4g,mode=0755 kelvaro-root "$work" 2>/dev/null; then mounts+=("$work"); fi
cp -a "$base" "$root"
# A root thrown away after the run: dpkg need not sync each file it writes.
echo force-unsafe-io >"$root/etc/dpkg/dpkg.cfg.d/kelvaro-unsafe-io"
for m in proc dev; do
  if [ "$m" = proc ]; then mount -t proc proc "$root/proc"; else mount --bind /dev "$root/dev"; fi
  mounts+=("$root/$m")
done
mount --bind "$cache/archives" "$root/var/cache/apt/archives"
mounts+=("$root/var/cache/apt/archives")
in_root() { chroot "$root" /usr/bin/env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root LANG=C.UTF-8 "$@"; }
apt_in_root() { in_root env DEBIAN_FRONTEND=noninteractive apt-get -o Dpkg::Use-Pty=0 "$@"; }
echo "package: the root is ready ($((SECONDS - started)) s)"

cp "${debs[@]}" "$root/tmp/"
# The clip to import, made here by ffmpeg (the root has none).
ffmpeg -loglevel error -f lavfi -i testsrc=size=64x48:rate=10:duration=1 -f lavfi -i sine=frequency=440:duration=1 \
  -c:v libx264 -pix_fmt yuv420p -c:a aac -shortest "$root/tmp/clip.mp4"

install_in_root() {
  # In /tmp, as the README's "sudo apt install ./kelvaro_*.deb" is typed;
  # without the dependencies' recommendations, so that the packages' own
  # dependencies alone are shown to be enough (and fewer are unpacked).
  in_root /bin/sh -c 'cd /tmp && DEBIAN_FRONTEND=noninteractive apt-get -o Dpkg::Use-Pty=0 -y -qq \
    --no-install-recommends install ./kelvaro_*.deb ./kelvaro-import_*.deb' >"$work/apt.log" 2>&1
}
if ! install_in_root; then
  # The kept package lists may be out of date: read them anew, keep them.
  apt_in_root -qq update >/dev/null 2>&1 && cp -a "$root/var/lib/apt/lists/." "$base/var/lib/apt/lists/"
  install_in_root || { tail -n 20 "$work/apt.log"; }
fi
both_installed() {
  test "$(in_root dpkg-query -W -f='${Status}\n' kelvaro kelvaro-import 2>/dev/null | grep -c "install ok installed")" -eq 2
}
check "apt-get install ./kelvaro_*.deb ./kelvaro-import_*.deb in the fresh root" both_installed
echo "package: installed ($((SECONDS - started)) s)"

has() { grep -q -- "$1" <<<"$2"; }
check "kelvaro-cli --version" has "kelvaro-cli 1.0.0.1" "$(in_root kelvaro-cli --version 2>&1)"
check "man -w kelvaro-cli" has "/usr/share/man/man1/kelvaro-cli.1.gz" "$(in_root man -w kelvaro-cli 2>&1)"
check "man -w kelvaro-cli-import, kelvaro-preview and Kelvaro" \
  test "$(in_root man -w kelvaro-cli-import kelvaro-preview Kelvaro 2>/dev/null | wc -l)" -eq 3
check "kelvaro-cli import of a small lavfi clip" \
  in_root kelvaro-cli import /tmp/clip.mp4 --output /tmp/clip.p2v --size 32x24
check "kelvaro-cli inspect of it: complete" has "complete: 10 of 10 frame records" "$(in_root kelvaro-cli inspect /tmp/clip.p2v 2>&1)"
preview_runs() {  # it shows the file and keeps running until stopped
  local status=0
  in_root env QT_QPA_PLATFORM=offscreen XDG_RUNTIME_DIR=/tmp timeout 3 kelvaro-preview /tmp/clip.p2v \
    >"$work/preview.log" 2>&1 || status=$?
  [ "$status" -eq 124 ] || { cat "$work/preview.log"; return 1; }
}
check "kelvaro-preview (offscreen) plays it" preview_runs
check "desktop-file-validate on the installed entries" \
  in_root desktop-file-validate /usr/share/applications/kelvaro.desktop /usr/share/applications/kelvaro-preview.desktop
check "xdg-mime query filetype of a .p2v: application/x-p2v (the MIME database, updated by its trigger)" \
  test "$(in_root env XDG_CURRENT_DESKTOP=GNOME xdg-mime query filetype /tmp/clip.p2v 2>&1)" = application/x-p2v
check "the desktop database knows the player for .p2v (its trigger)" \
  grep -q "application/x-p2v=kelvaro-preview.desktop" "$root/usr/share/applications/mimeinfo.cache"
completes() {  # the words bash completion offers after "kelvaro-cli im<Tab>"
  in_root bash -c 'source /usr/share/bash-completion/bash_completion
    _completion_loader kelvaro-cli
    COMP_WORDS=(kelvaro-cli im); COMP_CWORD=1; COMP_LINE="kelvaro-cli im"; COMP_POINT=${#COMP_LINE}
    _kelvaro_cli kelvaro-cli im kelvaro-cli
    echo "${COMPREPLY[*]}"'
}
check "bash completion of kelvaro-cli im<Tab>: import" test "$(completes 2>&1)" = import
without_import() {  # kelvaro-cli import without kelvaro-import names the package
  apt_in_root -y -qq remove kelvaro-import >/dev/null 2>&1
  local out
  out=$(in_root kelvaro-cli import /tmp/clip.mp4 --output /tmp/again.p2v 2>&1) && return 1
  echo "$out"
  has "kelvaro-import" "$out"
}
check "kelvaro-cli import without kelvaro-import says which package to install" without_import

# Purge both: nothing of them may be left (their files, dpkg's records, the
# file type in the MIME database).
manifest=$(for deb in "${debs[@]}"; do dpkg-deb -c "$deb"; done | awk '{print substr($6, 2)}' | grep -v '/$')
apt_in_root -y -qq purge kelvaro kelvaro-import >/dev/null 2>&1 || true
leftovers() {
  local path found=0
  for path in $manifest; do
    if [ -e "$root$path" ]; then echo "left: $path"; found=1; fi
  done
  for path in "$root"/var/lib/dpkg/info/kelvaro* "$root"/usr/share/doc/kelvaro* "$root"/usr/libexec/kelvaro; do
    if [ -e "$path" ]; then echo "left: ${path#"$root"}"; found=1; fi
  done
  if [ -e "$root/usr/share/mime/application/x-p2v.xml" ]; then echo "left: the MIME type"; found=1; fi
  if in_root dpkg-query -W kelvaro kelvaro-import >/dev/null 2>&1; then echo "left: dpkg's record"; found=1; fi
  [ "$found" -eq 0 ]
}
check "apt-get purge kelvaro kelvaro-import leaves nothing of them" leftovers
summary
