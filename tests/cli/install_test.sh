#!/usr/bin/env bash
# install.sh in homes whose paths hold a blank, a %, quotes, a backslash: the
# menu entry and the watch service it writes are valid for their readers and
# name the installed programs; uninstall.sh takes everything out again. Also
# that install.sh, the read-me and the manual give the same advice on the
# watch service.
set -u
CLI=${1:?path to tunecairn-cli}
SRC=$(cd "$(dirname "$0")/../.." && pwd)
T=$(mktemp -d /tmp/tunecairn-install-test.XXXXXX)
trap 'rm -rf "$T"' EXIT
. "$SRC/tests/support/check.sh"

# The unpacked release as install.sh expects it; the window is a stand-in
# that writes down the path it was started by.
P="$T/unpacked"
mkdir -p "$P/bin" "$P/share/applications" "$P/share/metainfo" "$P/share/systemd/user" \
  "$P/share/man/man1" "$P/share/icons"
cp "$CLI" "$P/bin/tunecairn-cli"
printf '#!/bin/sh\nprintf "%%s" "$0" > "$TUNECAIRN_RAN"\n' > "$P/bin/tunecairn"
chmod +x "$P/bin/tunecairn"
L="$SRC/packaging/linux"
cp "$L/tunecairn.desktop" "$P/share/applications/"
cp "$L/io.github.tunecairn.tunecairn.metainfo.xml" "$P/share/metainfo/"
cp "$L/tunecairn-watch.service" "$P/share/systemd/user/"
for page in tunecairn tunecairn-cli; do gzip -9 -n -c "$L/man/$page.1.in" > "$P/share/man/man1/$page.1.gz"; done
cp -r "$L/icons/hicolor" "$P/share/icons/"
cp "$L/install.sh" "$L/uninstall.sh" "$L/README.txt" "$SRC/LICENSE" "$P/"
# No service manager of the user running the test is asked anything.
mkdir -p "$T/tools"
printf '#!/bin/sh\nexit 1\n' > "$T/tools/systemctl"
chmod +x "$T/tools/systemctl"
mkdir -m 700 "$T/runtime"

# The first word of an ExecStart= line as systemd reads it: double quotes
# with C escapes inside, %% for %; env's argument also with $$ for $. Prints
# the program, a line break, and the rest of the line.
service_program() {
  local line=${1#ExecStart=} word="" c quoted=0 i=0 words=()
  while [ $i -lt ${#line} ]; do
    c=${line:i:1}
    if [ $quoted = 1 ] && [ "$c" = '\' ]; then
      i=$((i + 1)); word+=${line:i:1}
    elif [ "$c" = '"' ]; then
      quoted=$((1 - quoted))
    elif [ $quoted = 0 ] && [ "$c" = ' ' ]; then
      words+=("$word"); word=""
      [ ${#words[@]} -eq 2 ] || [ "${words[0]}" != /usr/bin/env ] && break
    else
      word+=$c
    fi
    i=$((i + 1))
  done
  [ $i -ge ${#line} ] && words+=("$word")
  local program=${words[0]}
  [ "$program" = /usr/bin/env ] && { program=${words[1]}; program=${program//\$\$/\$}; }
  printf '%s\n%s' "${program//%%/%}" "${line:i+1}"
}

homes=("plain" "with blank" "100% tunes" 'say "hi"' 'back\slash and $HOME' "it's \`here\`")
for name in "${homes[@]}"; do
  H="$T/home/$name"
  mkdir -p "$H"
  # Given with a trailing slash, as a home sometimes is.
  HOME="$H/" PATH="$T/tools:/usr/bin:/bin" sh "$P/install.sh" >"$T/out" 2>&1
  rc=$?
  check "install.sh in \"$name\": exit 0" [ $rc -eq 0 ]
  [ $rc -eq 0 ] || cat "$T/out"
  D="$H/.local/share/applications/tunecairn.desktop"
  S="$H/.local/share/systemd/user/tunecairn-watch.service"
  if command -v desktop-file-validate >/dev/null; then
    check "install.sh in \"$name\": desktop-file-validate accepts the menu entry" desktop-file-validate "$D"
  fi
  if command -v gio >/dev/null; then
    rm -f "$T/ran"
    TUNECAIRN_RAN="$T/ran" gio launch "$D" >/dev/null 2>&1
    wait_for 10 test -s "$T/ran"
    check "install.sh in \"$name\": the menu entry starts the installed window" \
      [ "$(cat "$T/ran" 2>/dev/null)" = "$H/.local/bin/tunecairn" ]
  fi
  if command -v systemd-analyze >/dev/null; then
    XDG_RUNTIME_DIR="$T/runtime" systemd-analyze verify --user "$S" >"$T/verify" 2>&1
    check "install.sh in \"$name\": systemd-analyze verify accepts the service" [ $? -eq 0 ]
  fi
  parsed=$(service_program "$(grep '^ExecStart=' "$S")")
  check "install.sh in \"$name\": the service starts the installed updater" \
    [ "$(head -n 1 <<<"$parsed")" = "$H/.local/bin/tunecairn-cli" ]
  check "install.sh in \"$name\": ... with its options" [ "$(tail -n 1 <<<"$parsed")" = "--all-accounts --watch" ]
  check "install.sh in \"$name\": advises --autostart on, by the full path while not on the PATH" \
    bash -c "grep -q -- '--autostart on\$' '$T/out' && grep -qF '.local/bin/tunecairn-cli' '$T/out' && ! grep -q 'systemctl --user enable' '$T/out'"
  HOME="$H/" PATH="$T/tools:/usr/bin:/bin" sh "$H/.local/share/tunecairn/uninstall.sh" >/dev/null 2>&1
  check "uninstall.sh in \"$name\": leaves nothing behind" [ -z "$(ls -A "$H")" ]
done

# The advice typed as install.sh shows it runs in a shell: the quoting of a
# path that needs it.
H="$T/home/it's here"; mkdir -p "$H"
HOME="$H" PATH="$T/tools:/usr/bin:/bin" sh "$P/install.sh" >"$T/out" 2>&1
advice=$(grep -- '--autostart on$' "$T/out" | sed 's/^ *//; s/ --autostart on$/ --version/')
check "install.sh: its advice runs as typed, in a home that needs quoting" \
  bash -c "eval \"\$1\" | grep -q '^tunecairn-cli '" _ "$advice"
HOME="$H" PATH="$H/.local/bin:$T/tools:/usr/bin:/bin" sh "$P/install.sh" >"$T/out" 2>&1
check "install.sh with ~/.local/bin on the PATH: advises tunecairn-cli --autostart on" \
  grep -qx '    tunecairn-cli --autostart on' "$T/out"

# The three lines of the read-me, typed in a Downloads folder of a home whose
# path holds a blank: the release unpacked there installs and runs from it.
H="$T/home/deck user"; mkdir -p "$H/Downloads"
cp -r "$P" "$H/Downloads/tunecairn 1.4"
(cd "$H/Downloads/tunecairn 1.4" && HOME="$H" PATH="$T/tools:/usr/bin:/bin" ./install.sh >"$T/out" 2>&1)
check "install.sh run from a folder in a home with a blank: exit 0" [ $? -eq 0 ]
check "... the installed updater runs" bash -c "'$H/.local/bin/tunecairn-cli' --version | grep -q '^tunecairn-cli '"
check "... the service names it" [ "$(service_program "$(grep '^ExecStart=' "$H/.local/share/systemd/user/tunecairn-watch.service")" | head -n 1)" = "$H/.local/bin/tunecairn-cli" ]
check "... the manual pages are installed" test -s "$H/.local/share/man/man1/tunecairn-cli.1.gz"
rm -rf "$H/Downloads"
HOME="$H" PATH="$T/tools:/usr/bin:/bin" sh "$H/.local/share/tunecairn/uninstall.sh" >/dev/null 2>&1
check "... and uninstall.sh takes it all out again" [ -z "$(ls -A "$H")" ]

# The read-me, the manual and install.sh give the same advice.
check "README.md: the Linux service is turned on with tunecairn-cli --autostart on" \
  bash -c "awk '/^### On Linux/ {on = 1} /^### / && !/On Linux/ {on = 0} on' '$SRC/README.md' | grep -qx 'tunecairn-cli --autostart on'"
check "README.txt: the same" grep -qx '  tunecairn-cli --autostart on' "$L/README.txt"
check "the manual: the same" grep -qF 'tunecairn\-cli \-\-autostart on' "$L/man/tunecairn-cli.1.in"

exit $fail
