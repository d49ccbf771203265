#!/bin/sh
# The game's own --help text alone, for help2man: runs the game program
# ($TOV_GAME) with --help in a scratch run folder holding the default settings
# ($TOV_ETC) and keeps the lines from "[options]" up to the game's stop banner.
set -u
case ${1:-} in
    --help) ;;
    *) echo "usage: game-help.sh --help" >&2; exit 2 ;;
esac
dir=$(mktemp -d "${TMPDIR:-/tmp}/tov-help.XXXXXX") || exit 1
trap 'rm -rf "$dir"' EXIT
mkdir "$dir/etc" && cp "$TOV_ETC"/*.conf "$dir/etc/" || exit 1
(cd "$dir" && "$TOV_GAME" --help </dev/null 2>/dev/null) >"$dir/out"
status=$?
[ "$status" -eq 0 ] || { echo "game-help.sh: the game ended with status $status" >&2; exit 1; }
sed -n '/^\[options\]$/,/ stopping\.\.\.\.$/p' "$dir/out" | sed '$d' >"$dir/help"
[ -s "$dir/help" ] || { echo "game-help.sh: no option list in the game's --help" >&2; exit 1; }
# One paragraph per line in the manual page: a blank line after each.
sed 's/$/\n/' "$dir/help"
