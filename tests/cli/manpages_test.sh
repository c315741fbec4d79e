#!/usr/bin/env bash
# The manual pages and --help name the same options: one missing from either
# fails. Options --help marks "(Windows)" are not the Linux manual's.
set -u
CLI=${1:?path to tunecairn-cli}
WINDOW=${2:-}
SRC=$(cd "$(dirname "$0")/../.." && pwd)
. "$SRC/tests/support/check.sh"

help_options() {  # help_options PROGRAM: the options its --help explains
  "$1" --help 2>&1 | sed -n 's/^  \(--[a-z][a-z-]*\)\( .*\)\{0,1\}$/\1\2/p' |
    grep -v '^--[a-z-]* *[A-Z|a-z ]* *(Windows)' | sed 's/[ =].*//' | sort -u
}
page_options() {  # page_options PAGE: the options its OPTIONS section explains
  awk '/^\.SH / {on = ($2 == "OPTIONS")} on && prev == ".TP" {print} {prev = $0}' "$1" |
    sed -n 's/^\.B[IR]\{0,1\} \(\\-\\-[a-z\\-]*\).*/\1/p' | sed 's/\\-/-/g' | sort -u
}
compare() {  # compare NAME PROGRAM PAGE
  local from_help from_page
  from_help=$(help_options "$2")
  from_page=$(page_options "$3")
  check "$1: --help explains options" [ -n "$from_help" ]
  for o in $from_help; do
    check "$1: $o of --help is in the manual page" grep -qx -- "$o" <<<"$from_page"
  done
  for o in $from_page; do
    check "$1: $o of the manual page is in --help" grep -qx -- "$o" <<<"$from_help"
  done
}

compare tunecairn-cli "$CLI" "$SRC/packaging/linux/man/tunecairn-cli.1.in"
if [ -n "$WINDOW" ]; then
  compare tunecairn "$WINDOW" "$SRC/packaging/linux/man/tunecairn.1.in"
fi
exit $fail
