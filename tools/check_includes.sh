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
# Layers include only what lies below them: front ends -> ui -> setup -> run |
# gamefolders -> database -> catalogue -> records -> platform; common uses
# none of them. Every layer has a rank of its own but the two that sit side
# by side, and no layer may include one of its own rank: neither of those
# two uses the other, and a loop between two layers cannot hide.
layer_rank() {
  case $1 in
    common) echo 0 ;; platform) echo 1 ;; records) echo 2 ;; catalogue) echo 3 ;;
    database) echo 4 ;; run | gamefolders) echo 5 ;; setup) echo 6 ;; ui) echo 7 ;;
    frontends) echo 8 ;; *) echo 9 ;;
  esac
}
bad=""
while IFS=: read -r file _ line; do
  from=${file#"$root/src/"}
  from=${from%%/*}
  to=$(sed -nE 's/.*#\s*include\s*"([a-z]+)\/.*/\1/p' <<<"$line")
  [ -z "$to" ] || [ "$to" = "$from" ] && continue
  rf=$(layer_rank "$from")
  rt=$(layer_rank "$to")
  if [ "$from" = common ] || [ "$rt" -ge "$rf" ]; then
    bad+="$file: $line"$'\n'
  fi
done < <(grep -rnE '#\s*include\s*"[a-z]+/' "$root/src" --include='*.h' --include='*.cpp')
if [ -n "$bad" ]; then
  echo "includes that point up or sideways through the layers:"
  printf '%s' "$bad"
  exit 1
fi
# Platform-internal headers stay inside platform/.
internal=$(grep -rnE '#\s*include\s*"platform/(win32|posix)/|platform/raw_files\.h|platform/watch_common\.h' "$root/src" \
  --include='*.h' --include='*.cpp' | grep -vE "^$root/src/platform/")
if [ -n "$internal" ]; then
  echo "platform-internal headers used outside src/platform:"
  echo "$internal"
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
echo "include fence and layer order hold; no shell is called"
