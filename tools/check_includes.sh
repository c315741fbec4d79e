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
echo "include fence holds"
