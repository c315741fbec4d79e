#!/usr/bin/env bash
# The manual pages and --help name the same options: one missing from either
# fails. Options --help marks "(Windows)" are not the Linux manual's. Also
# that every option a page or --help names anywhere (its synopsis, its usage
# line, the commands it shows) is one --help explains, and that the options
# the program accepts are the ones --help explains.
set -u
CLI=${1:?path to tunecairn-cli}
WINDOW=${2:-}
SRC=$(cd "$(dirname "$0")/../.." && pwd)
. "$SRC/tests/support/check.sh"

explained() {  # explained PROGRAM: every option its --help explains, with its value word
  "$1" --help 2>&1 | sed -n 's/^  \(--[a-z][a-z-]*\)\( .*\)\{0,1\}$/\1\2/p'
}
help_options() {  # help_options PROGRAM: the options of its --help for Linux
  explained "$1" | grep -v '^--[a-z-]* *[A-Z|a-z ]* *(Windows)' | sed 's/[ =].*//' | sort -u
}
all_help_options() {  # all_help_options PROGRAM: those for Windows too
  explained "$1" | sed 's/[ =].*//' | sort -u
}
usage_options() {  # usage_options PROGRAM: the options its "Usage:" line names
  "$1" --help 2>&1 | grep '^Usage:' | grep -o -- '--[a-z][a-z-]*' | sort -u
}
page_options() {  # page_options PAGE: the options its OPTIONS section explains
  awk '/^\.SH / {on = ($2 == "OPTIONS")} on && prev == ".TP" {print} {prev = $0}' "$1" |
    sed -n 's/^\.B[IR]\{0,1\} \(\\-\\-[a-z\\-]*\).*/\1/p' | sed 's/\\-/-/g' | sort -u
}
synopsis_options() {  # synopsis_options PAGE: the options its SYNOPSIS names
  awk '/^\.SH / {on = ($2 == "SYNOPSIS"); next} on' "$1" | grep -o -- '\\-\\-[a-z\\-]*[a-z]' |
    sed 's/\\-/-/g' | sort -u
}
shown_options() {  # shown_options PAGE NAME: the options of the commands NAME the page shows
  local name=${2//-/\\\\-}
  grep -E "^(\.B[IR]? )?$name( |\$)" "$1" | grep -o -- '\\-\\-[a-z\\-]*[a-z]' | sed 's/\\-/-/g' |
    sort -u
}
in_list() { grep -qx -- "$1" <<<"$2"; }
compare() {  # compare NAME PROGRAM PAGE
  local from_help from_page o
  from_help=$(help_options "$2")
  from_page=$(page_options "$3")
  check "$1: --help explains options" [ -n "$from_help" ]
  check "$1: the manual page explains options" [ -n "$from_page" ]
  for o in $from_help; do
    check "$1: $o of --help is in the manual page" in_list "$o" "$from_page"
  done
  for o in $from_page; do
    check "$1: $o of the manual page is in --help" in_list "$o" "$from_help"
  done
  for o in $(synopsis_options "$3") $(shown_options "$3" "$1"); do
    check "$1: $o in the manual page's synopsis or commands is explained there" in_list "$o" "$from_page"
  done
  for o in $(usage_options "$2"); do
    check "$1: $o of the usage line is explained by --help" in_list "$o" "$(all_help_options "$2")"
  done
}
# accepted NAME PROGRAM SOURCE: the options the parser in SOURCE compares
# with are the ones --help explains; the terminal's, given one by one (with
# a value where they take one) before --version, are taken, not refused.
accepted() {
  local o value out parsed
  parsed=$(grep -o 'a == "--[a-z-]*"' "$3" | grep -o -- '--[a-z-]*' | sort -u)
  check "$1: its parser's options are found" [ -n "$parsed" ]
  for o in $parsed; do
    check "$1: $o it takes is explained by --help" in_list "$o" "$(all_help_options "$2")"
  done
  for o in $(all_help_options "$2"); do
    check "$1: $o of --help is one its parser takes" in_list "$o" "$parsed"
  done
  [ "$1" = tunecairn-cli ] || return 0
  while read -r o value _; do
    case "$value" in [A-Z]*) value=x ;; on\|off*) value=on ;; *) value= ;; esac
    [ "$o" = --help ] && continue
    out=$("$2" "$o" ${value:+"$value"} --version 2>&1 </dev/null)
    check "$1: $o${value:+ $value} is taken" grep -qx "$1 [0-9.]*" <<<"$out"
  done < <(explained "$2")
}

compare tunecairn-cli "$CLI" "$SRC/packaging/linux/man/tunecairn-cli.1.in"
accepted tunecairn-cli "$CLI" "$SRC/src/frontends/cli/cli_main.cpp"
if [ -n "$WINDOW" ]; then
  compare tunecairn "$WINDOW" "$SRC/packaging/linux/man/tunecairn.1.in"
  accepted tunecairn "$WINDOW" "$SRC/src/ui/gui_options.cpp"
fi
exit $fail
