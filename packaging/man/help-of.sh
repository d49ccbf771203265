#!/bin/sh
# A program's --help as help2man reads it: the program is $TOV_HELP_PROGRAM;
# its "usage:" line is given the capital help2man looks for and the further
# usage lines below it an "or:", so that they are not repeated in the description.
set -u
case ${1:-} in
    --help) ;;
    *) echo "usage: help-of.sh --help" >&2; exit 2 ;;
esac
"$TOV_HELP_PROGRAM" --help </dev/null >"${TMPDIR:-/tmp}/tov-help-of.$$" 2>&1
status=$?
trap 'rm -f "${TMPDIR:-/tmp}/tov-help-of.$$"' EXIT
[ "$status" -eq 0 ] || { echo "help-of.sh: $TOV_HELP_PROGRAM --help ended with status $status" >&2; exit 1; }
awk -v prog="${TOV_HELP_PROGRAM##*/}" '
    NR == 1 && sub(/^usage:/, "Usage:") { usage = 1; print; next }
    usage && $1 == prog { sub(/^[ \t]+/, "  or: "); print; next }
    { usage = 0; print }' "${TMPDIR:-/tmp}/tov-help-of.$$"
