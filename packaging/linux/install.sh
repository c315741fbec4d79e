#!/bin/sh
# Installs Tunecairn for the current user under ~/.local: no root, nothing to
# compile. Run it from the unpacked release folder. ./uninstall.sh takes it
# all out again.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
: "${HOME:?HOME is not set}"
# The menu and the service manager read the programs' paths later, from
# elsewhere: the home as an absolute path without "." or "//" in it.
home=$(cd "$HOME" && pwd) || { echo "install.sh: cannot open the home folder $HOME" >&2; exit 1; }
[ "$home" = / ] && home=
nl='
'
case "$home" in
  *"$nl"* | *"	"*)
    echo "install.sh: the home folder's path holds a line break or a tab, which the menu entry and the service cannot name" >&2
    exit 1 ;;
esac
prefix="$home/.local"
record="$prefix/share/tunecairn/installed-files"

if [ ! -x "$here/bin/tunecairn-cli" ]; then
  echo "install.sh: run it from the unpacked Tunecairn folder" >&2
  exit 1
fi

mkdir -p "$prefix/share/tunecairn"
upgrade=0
[ -f "$record" ] && upgrade=1
cache="$prefix/share/icons/hicolor/icon-theme.cache"
# An icon cache an earlier install made stays ours.
cache_ours=0
[ -f "$record" ] && grep -qxF "$cache" "$record" && cache_ours=1
: > "$record.new"
put() {  # put SOURCE TARGET MODE
  mkdir -p "$(dirname "$2")"
  cp "$1" "$2.tmp$$"
  chmod "$3" "$2.tmp$$"
  mv -f "$2.tmp$$" "$2"
  echo "$2" >> "$record.new"
}

put "$here/bin/tunecairn-cli" "$prefix/bin/tunecairn-cli" 755
[ -x "$here/bin/tunecairn" ] && put "$here/bin/tunecairn" "$prefix/bin/tunecairn" 755
for icon in "$here"/share/icons/hicolor/*/apps/*; do
  put "$icon" "$prefix/share/icons/hicolor/${icon#"$here/share/icons/hicolor/"}" 644
done
# Menu entries and the service name the programs by their full paths: ~/.local/bin is
# not on every desktop's PATH. A home with a blank, "%" or a quote in its path
# needs each file's own quoting.

# The program of a menu entry's Exec= line (the Desktop Entry rules): in
# double quotes when it holds a reserved character, with \ " ` $ escaped
# there, and % doubled; then every backslash doubled, as in any string value.
# GLib's menus look for the program before they undo "%%": a path with a %
# is started through env.
desktop_exec() {
  case "$1" in *%*) printf 'env ' ;; esac
  case "$1" in
    *[!A-Za-z0-9_./+@:,-]*) printf '"%s"' "$(printf '%s' "$1" | sed 's/[\\"`$]/\\&/g')" ;;
    *) printf '%s' "$1" ;;
  esac | sed -e 's/%/%%/g' -e 's/\\/\\\\/g'
}
# The program of the service's ExecStart= line (systemd's rules): in double
# quotes when it holds a blank or more, with \ and " escaped there, and %
# doubled (specifiers). systemd starts no program whose path holds a quote or
# a backslash: env starts it then, the path its argument ($ doubled there).
service_exec() {
  q=$(printf '%s' "$1" | sed -e 's/[\\"]/\\&/g' -e 's/%/%%/g')
  case "$1" in
    *\\* | *\"* | *\'*) printf '/usr/bin/env "%s"' "$(printf '%s' "$q" | sed 's/\$/$$/g')" ;;
    *[!A-Za-z0-9_./+@:,-]*) printf '"%s"' "$q" ;;
    *) printf '%s' "$q" ;;
  esac
}
# awk takes the new line from the environment, where nothing is unescaped.
TC_LINE="Exec=$(desktop_exec "$prefix/bin/tunecairn")" awk \
  '/^Exec=/ { print ENVIRON["TC_LINE"]; next } { print }' \
  "$here/share/applications/tunecairn.desktop" > "$here/.desktop.tmp"
put "$here/.desktop.tmp" "$prefix/share/applications/tunecairn.desktop" 644
rm -f "$here/.desktop.tmp"
put "$here/share/metainfo/io.github.tunecairn.tunecairn.metainfo.xml" \
  "$prefix/share/metainfo/io.github.tunecairn.tunecairn.metainfo.xml" 644
for page in "$here"/share/man/man1/*; do
  put "$page" "$prefix/share/man/man1/${page##*/}" 644
done
TC_LINE="ExecStart=$(service_exec "$prefix/bin/tunecairn-cli")" awk \
  '/^ExecStart=/ { sub(/^ExecStart=[^ ]*/, ""); print ENVIRON["TC_LINE"] $0; next } { print }' \
  "$here/share/systemd/user/tunecairn-watch.service" > "$here/.service.tmp"
put "$here/.service.tmp" "$prefix/share/systemd/user/tunecairn-watch.service" 644
rm -f "$here/.service.tmp"
put "$here/uninstall.sh" "$prefix/share/tunecairn/uninstall.sh" 755
put "$here/LICENSE" "$prefix/share/tunecairn/LICENSE" 644
put "$here/README.txt" "$prefix/share/tunecairn/README.txt" 644
# What an older version put here and this one does not bring any more goes.
if [ $upgrade = 1 ]; then
  while IFS= read -r f; do
    case "$f" in
      "$cache") ;;
      "$prefix"/*) grep -qxF "$f" "$record.new" || rm -f "$f" ;;
    esac
  done < "$record"
fi
mv -f "$record.new" "$record"

# Refresh the icon cache where the tool is there; a cache made here is ours
# to take out again.
if command -v gtk-update-icon-cache >/dev/null 2>&1; then
  [ -f "$cache" ] || cache_ours=1
  gtk-update-icon-cache -q -t -f "$prefix/share/icons/hicolor" 2>/dev/null || true
fi
[ $cache_ours = 1 ] && [ -f "$cache" ] && echo "$cache" >> "$record"
# A watch service that is running still runs the old program, which is gone
# now: restart it (try-restart leaves a stopped service stopped).
restarted=0
if command -v systemctl >/dev/null 2>&1; then
  systemctl --user daemon-reload 2>/dev/null || true
  if systemctl --user is-active --quiet tunecairn-watch 2>/dev/null; then
    systemctl --user try-restart tunecairn-watch 2>/dev/null && restarted=1
  fi
fi

if [ $upgrade = 1 ]; then
  echo "Tunecairn is updated in $prefix:"
else
  echo "Tunecairn is installed in $prefix:"
fi
echo "  the window:   Tunecairn in the application menu ($prefix/bin/tunecairn)"
echo "  the terminal: $prefix/bin/tunecairn-cli --help (and man tunecairn-cli)"
# The same advice as the read-me's, typed as the shell needs it while
# ~/.local/bin is not on the PATH.
cli=tunecairn-cli
case ":${PATH:-}:" in
  *":$prefix/bin:"* | *":$prefix/bin/:"*) ;;
  *) cli="$prefix/bin/tunecairn-cli"
     case "$cli" in
       *[!A-Za-z0-9_./+@:,-]*) cli="'$(printf '%s' "$cli" | sed "s/'/'\\\\''/g")'" ;;
     esac ;;
esac
echo "  keep every account's Songbook current while you play, from now and at"
echo "  every log-in (the tunecairn-watch user service, started and enabled):"
echo "    $cli --autostart on"
echo "  take it out again: $prefix/share/tunecairn/uninstall.sh"
[ $restarted = 1 ] && echo "The running watch service was restarted with the new version."
case ":${PATH:-}:" in
  *":$prefix/bin:"* | *":$prefix/bin/:"*) ;;
  *)
    echo
    echo "Note: $prefix/bin is not on your PATH, so the commands tunecairn and"
    echo "tunecairn-cli work only with their full path for now. Most systems add it"
    echo "at your next login, now that it exists. If not, add this line to ~/.bashrc"
    echo "(or ~/.profile), then open a new terminal:"
    echo "  export PATH=\"\$HOME/.local/bin:\$PATH\""
    ;;
esac
