#!/bin/sh
# Takes out what install.sh put under ~/.local, and nothing else: your tunes,
# the game's files and Tunecairn's remembered game folder stay.
set -eu
: "${HOME:?HOME is not set}"
# The home as install.sh wrote it in its record: absolute, without "." or "//".
home=$(cd "$HOME" && pwd) || { echo "uninstall.sh: cannot open the home folder $HOME" >&2; exit 1; }
[ "$home" = / ] && home=
prefix="$home/.local"
record="$prefix/share/tunecairn/installed-files"
quiet=0
[ "${1:-}" = "--quiet" ] && quiet=1
if [ ! -f "$record" ]; then
  [ $quiet = 1 ] || echo "uninstall.sh: Tunecairn is not installed in $prefix" >&2
  exit 0
fi
if command -v systemctl >/dev/null 2>&1; then
  systemctl --user disable --now tunecairn-watch 2>/dev/null || true
fi
while IFS= read -r f; do
  case "$f" in "$prefix"/*) rm -f "$f" ;; esac
done < "$record"
rm -f "$record"
# The folders the files were in, when nothing else is left in them.
for d in share/tunecairn share/systemd/user share/systemd share/metainfo share/applications \
         share/icons/hicolor/scalable/apps share/icons/hicolor/scalable \
         share/icons/hicolor/16x16/apps share/icons/hicolor/16x16 share/icons/hicolor/24x24/apps \
         share/icons/hicolor/24x24 share/icons/hicolor/32x32/apps share/icons/hicolor/32x32 \
         share/icons/hicolor/48x48/apps share/icons/hicolor/48x48 share/icons/hicolor/64x64/apps \
         share/icons/hicolor/64x64 share/icons/hicolor/128x128/apps share/icons/hicolor/128x128 \
         share/icons/hicolor/256x256/apps share/icons/hicolor/256x256 share/icons/hicolor \
         share/icons share/man/man1 share/man share bin; do
  [ -d "$prefix/$d" ] && rmdir "$prefix/$d" 2>/dev/null || true
done
rmdir "$prefix" 2>/dev/null || true
# A cache that was there before stays, refreshed without our icons.
if command -v gtk-update-icon-cache >/dev/null 2>&1 && [ -f "$prefix/share/icons/hicolor/icon-theme.cache" ]; then
  gtk-update-icon-cache -q -t -f "$prefix/share/icons/hicolor" 2>/dev/null || true
fi
command -v systemctl >/dev/null 2>&1 && systemctl --user daemon-reload 2>/dev/null || true
[ $quiet = 1 ] || echo "Tunecairn is taken out of $prefix."
