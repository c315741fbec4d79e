#!/usr/bin/env bash
# Builds the Linux release (tarball and .deb) inside a Debian 11 root, so that
# its programs need no newer glibc than 2.31 and start on every distribution
# from Ubuntu 20.04 and Debian 11 on, SteamOS included. Built this way: the
# compiler, the C++ runtime and FLTK are Debian 11's, linked in as in any
# release build.
#
#   tools/release-build.sh OUTDIR    the tarball and the .deb into OUTDIR
#
# The root is made with debootstrap once and kept outside the clone
# ($TUNECAIRN_BULLSEYE_ROOT, by default /var/cache/tunecairn-bullseye); it is
# made again only when the package list below changes. Needs root (debootstrap,
# chroot) and a Debian mirror ($TUNECAIRN_DEBIAN_MIRROR).
set -euo pipefail
out=${1:?usage: tools/release-build.sh OUTDIR}
src=$(cd "$(dirname "$0")/.." && pwd)
root=${TUNECAIRN_BULLSEYE_ROOT:-/var/cache/tunecairn-bullseye}
mirror=${TUNECAIRN_DEBIAN_MIRROR:-http://deb.debian.org/debian}
# Warnings are errors in ./test's own builds (Debian 12's GCC); Debian 11's
# GCC 10 has false alarms of its own (-Wnull-dereference) that must not stop
# a release, so here they are only shown.
werror=OFF
# What the build needs and no more. FLTK's own -dev package would pull in
# Mesa and LLVM (a third of the root) for the GL library we do not use: its
# files are unpacked by hand instead.
packages=g++,cmake,make,libx11-dev,libxext-dev,libxft-dev,libxinerama-dev,libxcursor-dev,libxfixes-dev,libxrender-dev,libfontconfig1-dev
unpacked=libfltk1.3-dev
stamp="bullseye minbase $packages +$unpacked 1"

if [ "$(id -u)" -ne 0 ]; then
  echo "release-build.sh: needs root (debootstrap and chroot); run it with sudo" >&2
  exit 1
fi
for tool in debootstrap chroot flock; do
  command -v $tool >/dev/null || { echo "release-build.sh: $tool is missing" >&2; exit 1; }
done

# A root that a killed debootstrap left half made, with /proc or /sys still
# mounted in it: unmount before removing, and never cross into a mount.
remove_root() {
  local d=$1 m
  [ -e "$d" ] || return 0
  for m in $(awk -v d="$d/" 'index($2, d) == 1 {print $2}' /proc/mounts | sort -r); do
    umount -l "$m" 2>/dev/null || true
  done
  rm -rf --one-file-system "$d"
}

mkdir -p "$(dirname "$root")"
exec 9>"$root.lock"
# One process makes the root; builds share it, each in its own folder.
flock -x 9
if [ "$(cat "$root/.tunecairn-root" 2>/dev/null)" != "$stamp" ]; then
  start=$(date +%s)
  echo "== making the Debian 11 build root in $root (once; a few minutes)"
  remove_root "$root.new"
  # dpkg need not sync every file of a root that is thrown away when broken.
  DPKG_FORCE=security-mac,downgrade,unsafe-io \
    debootstrap --variant=minbase --include="$packages" bullseye "$root.new" "$mirror" \
    > "$root.log" 2>&1 || { tail -n 20 "$root.log" >&2; echo "release-build.sh: debootstrap failed (log: $root.log)" >&2; exit 1; }
  chroot "$root.new" sh -c "cd /tmp && apt-get -q download $unpacked && dpkg-deb -x ${unpacked}_*.deb / && rm -f ${unpacked}_*.deb" \
    >> "$root.log" 2>&1 || { echo "release-build.sh: $unpacked could not be unpacked (log: $root.log)" >&2; exit 1; }
  chroot "$root.new" apt-get clean
  echo "$stamp" > "$root.new/.tunecairn-root"
  remove_root "$root"
  mv "$root.new" "$root"
  echo "== build root made in $(( $(date +%s) - start )) s"
fi
flock -s 9

work=$(mktemp -d "$root/tmp/release.XXXXXX")
trap 'rm -rf --one-file-system "$work"' EXIT
inner=${work#"$root"}
# The working tree as it is, changes not yet committed included, without
# build folders.
mkdir "$work/src"
(cd "$src" && git ls-files -z --cached --others --exclude-standard |
   while IFS= read -r -d '' f; do [ -e "$f" ] && printf '%s\0' "$f"; done |
   tar --null -T - -cf -) | tar -xf - -C "$work/src"
jobs=$(nproc 2>/dev/null || echo 2)
chroot "$root" env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root LC_ALL=C sh -c "
  set -e
  cmake -S $inner/src -B $inner/build -DCMAKE_BUILD_TYPE=Release -DTUNECAIRN_TESTS=OFF \
    -DTUNECAIRN_WERROR=$werror >/dev/null
  if ! cmake --build $inner/build -j$jobs --target package > $inner/build.log 2>&1; then
    cat $inner/build.log; exit 1
  fi
  grep -A3 'warning:' $inner/build.log || true"
mkdir -p "$out"
cp "$work"/build/*.tar.gz "$work"/build/*.deb "$out/"
