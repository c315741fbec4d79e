#!/usr/bin/env bash
# glibc-ceiling.sh MAX PROGRAM...: fails when a program needs a glibc symbol
# version newer than MAX (such as 2.31), the oldest glibc the release is to
# start on. Prints the newest version each program needs; a fully static
# program needs none.
set -u
max=${1:?usage: glibc-ceiling.sh MAX PROGRAM...}
shift
rc=0
for p in "$@"; do
  if [ ! -f "$p" ]; then
    echo "$p: no such file" >&2
    rc=1
    continue
  fi
  if ! readelf -d "$p" 2>/dev/null | grep -q 'Shared library'; then
    echo "$p: static, needs no glibc at run time"
    continue
  fi
  # "version symbol" for every versioned glibc symbol the program takes.
  needs=$(objdump -T "$p" | sed -n 's/.*[( ]GLIBC_\([0-9][0-9.]*\)[) ].* \([^ ]*\)$/\1 \2/p' | sort -V)
  newest=$(tail -n 1 <<<"$needs" | cut -d' ' -f1)
  if [ -z "$newest" ]; then
    echo "$p: needs no versioned glibc symbol"
  elif [ "$(printf '%s\n%s\n' "$newest" "$max" | sort -V | tail -n 1)" != "$max" ]; then
    echo "$p: needs glibc $newest, newer than $max, for:" >&2
    while read -r v sym; do
      [ "$(printf '%s\n%s\n' "$v" "$max" | sort -V | tail -n 1)" = "$max" ] || echo "  $sym (GLIBC_$v)" >&2
    done <<<"$needs"
    rc=1
  else
    echo "$p: needs glibc $newest at most"
  fi
done
exit $rc
