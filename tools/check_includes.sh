#!/usr/bin/env bash
# The portable core must not reach for an operating system or GUI header:
# only src/platform/<os> and src/frontends/<toolkit> may.
set -u
root=${1:-.}
hits=$(grep -rnE '#\s*include\s*[<"](windows\.h|winbase\.h|shlobj\.h|commctrl\.h|unistd\.h|dirent\.h|fcntl\.h|pwd\.h|signal\.h|sys/[^>"]*|FL/[^>"]*)[>"]' \
  "$root/src" --include='*.h' --include='*.cpp' | grep -vE "^$root/src/(platform|frontends)/")
if [ -n "$hits" ]; then
  echo "operating-system or GUI headers outside src/platform and src/frontends:"
  echo "$hits"
  exit 1
fi
# Nothing the program does may go through a shell.
shell=$(grep -rnE '\b(system|popen|_popen|ShellExecute)[A-Za-z]*\s*\(' "$root/src" --include='*.cpp' --include='*.h' |
  grep -vE 'ShellExecuteA\(nullptr, "open"')
if [ -n "$shell" ]; then
  echo "a shell or command interpreter is called:"
  echo "$shell"
  exit 1
fi
echo "include fence holds; no shell is called"
