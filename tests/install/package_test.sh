#!/bin/sh
# The two Debian packages as Debian's tools and a server admin see them:
# builds them (cpack, as make package does), runs lintian over both (any error
# or warning fails), checks the games layout and the launcher of the unpacked
# tov, the AppStream data and desktop entry, the master server's systemd units
# (systemd-analyze verify, and its sandbox score: OK or better), that
# tov-master needs nothing graphical, and that every program's manual page
# renders with every option of its --help in it.
#   package_test.sh BUILD_DIR SOURCE_DIR
set -u
BUILD=$(cd "$1" && pwd) SRC=$(cd "$2" && pwd)
T=$(mktemp -d /tmp/tov-package-test.XXXXXX)
FAILED=0
trap 'rm -rf "$T"' EXIT
trap 'exit 1' INT TERM

check() {  # check WHAT COMMAND...: one line per check, the test fails at the end
    what=$1
    shift
    if "$@"; then echo "ok      $what"; else echo "FAILED  $what"; FAILED=1; fi
}
has_line() { grep -qxF -- "$2" "$1"; }
has_text() { grep -qF -- "$2" "$1"; }
lacks_match() { ! grep -qiE -- "$2" "$1"; }
is_empty() { [ ! -s "$1" ]; }
# Libraries and packages of a display, drawing or sound.
GRAPHICAL='(^|[^a-z])(lib)?(gl|glu|glut|glx|glew|egl|opengl|mesa|x11|xext|xcb|wayland|sdl|openal|sndfile|asound|pulse|png|freetype|gtk|qt)[0-9a-z.-]*'

# ---- building both packages -----------------------------------------------------------
cpack --config "$BUILD/CPackConfig.cmake" -B "$T/pkg" >"$T/cpack.log" 2>&1 || cat "$T/cpack.log"
GAME=$(find "$T/pkg" -maxdepth 1 -name "tov_*.deb" | head -n 1)
MASTER=$(find "$T/pkg" -maxdepth 1 -name "tov-master_*.deb" | head -n 1)
check "package tov built" test -n "$GAME"
check "package tov-master built" test -n "$MASTER"
[ -n "$GAME" ] && [ -n "$MASTER" ] || exit 1

# ---- lintian: no error, no warning -----------------------------------------------------
lintian --tag-display-limit 0 "$GAME" "$MASTER" >"$T/lintian.log" 2>&1
grep -E '^[EW]: ' "$T/lintian.log" >"$T/lintian.bad"
check "lintian: no errors and no warnings" is_empty "$T/lintian.bad"
cat "$T/lintian.bad"

# ---- the game's package: games layout, a launcher that finds its data -------------------
dpkg-deb -c "$GAME" | awk '{ print $6 }' >"$T/game.list"
for f in ./usr/games/tov ./usr/lib/games/tov/tov ./usr/games/tov-level ./usr/games/tov-modelview \
    ./usr/games/tov-replay ./usr/games/tov-relay \
    ./usr/share/games/tov/data/levels/level0.tga ./usr/share/games/tov/data/characters/char0.lcf \
    ./usr/share/games/tov/etc/tov.conf ./usr/share/applications/tov.desktop \
    ./usr/share/icons/hicolor/256x256/apps/tov.png ./usr/share/icons/hicolor/48x48/apps/tov.png \
    ./usr/share/doc/tov/copyright ./usr/share/doc/tov/changelog.gz ./usr/share/man/man6/tov.6.gz; do
    check "tov holds $f" has_line "$T/game.list" "$f"
done
check "tov holds its AppStream data" grep -qE '^\./usr/share/metainfo/[^/]+\.metainfo\.xml$' "$T/game.list"
check "tov holds no master server" lacks_match "$T/game.list" 'tov-master'
dpkg-deb -f "$GAME" Depends >"$T/game.depends"
for d in libglut libopenal1 libsndfile1 libgl1-mesa-dri libglu1-mesa libglx0; do
    check "tov depends on $d" has_text "$T/game.depends" "$d"
done
ROOT=$T/root
dpkg-deb -x "$GAME" "$ROOT"
dpkg-deb -x "$MASTER" "$ROOT"
check "packaged desktop entry starts /usr/games/tov" has_line "$ROOT/usr/share/applications/tov.desktop" "Exec=/usr/games/tov"
check "desktop entry valid" desktop-file-validate "$ROOT/usr/share/applications/tov.desktop"
for m in "$ROOT"/usr/share/metainfo/*.metainfo.xml; do
    check "AppStream data valid: ${m##*/}" sh -c 'appstreamcli validate --no-net "$1" >/dev/null' sh "$m"
done
check "copyright file in the machine-readable format" has_line "$ROOT/usr/share/doc/tov/copyright" \
    "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/"
check "copyright file names the licence of LICENSE" grep -q "^License: Expat" "$ROOT/usr/share/doc/tov/copyright"
check "LICENSE at the top of the source" grep -q "^MIT License" "$SRC/LICENSE"
check "changelog compressed as Debian wants (gzip -9n: no name, no time)" \
    sh -c 'gzip -lv "$1" >/dev/null && [ "$(od -An -tu1 -j4 -N4 "$1" | tr -d " ")" = 0000 ] && [ "$(od -An -tx1 -j3 -N1 "$1" | tr -d " ")" = 00 ]' sh "$ROOT/usr/share/doc/tov/changelog.gz"
mkdir -p "$T/home"
(cd / && HOME=$T/home XDG_DATA_HOME= "$ROOT/usr/games/tov" --exit) >"$T/launch.log" 2>&1
check "the unpacked launcher starts the game (--exit)" has_text "$T/launch.log" "starting...."
check "the run folder links the data in /usr/share/games/tov" \
    sh -c 'case $(readlink "$1") in "$2"/*) true ;; *) false ;; esac' sh \
    "$T/home/.local/share/tov/data/graphics" "$ROOT/usr/share/games/tov/data"
check "the run folder has the default settings" cmp -s "$T/home/.local/share/tov/etc/tov.conf" "$ROOT/usr/share/games/tov/etc/tov.conf"

# ---- the master server's package: nothing graphical, a service that enables nothing ----
dpkg-deb -c "$MASTER" | awk '{ print $6 }' | grep -v '/$' >"$T/master.list"
printf '%s\n' ./etc/default/tov-master ./lib/systemd/system/tov-master.service \
    ./lib/systemd/system/tov-master.socket ./usr/games/tov-master \
    ./usr/share/doc/tov-master/changelog.gz ./usr/share/doc/tov-master/copyright \
    ./usr/share/man/man6/tov-master.6.gz | sort >"$T/master.expected"
sort "$T/master.list" | diff "$T/master.expected" - >"$T/master.diff"
check "tov-master holds the master server, its units, options, manual page and docs only" is_empty "$T/master.diff"
cat "$T/master.diff"
dpkg-deb -f "$MASTER" Depends >"$T/master.depends"
check "tov-master depends on no graphics or sound library ($(cat "$T/master.depends"))" lacks_match "$T/master.depends" "$GRAPHICAL"
readelf -d "$ROOT/usr/games/tov-master" | grep NEEDED >"$T/master.needed"
check "the tov-master program links no graphics or sound library" lacks_match "$T/master.needed" "$GRAPHICAL"
dpkg-deb --ctrl-tarfile "$MASTER" | tar -tf - >"$T/master.control"
check "tov-master's options file is a conffile" sh -c 'dpkg-deb --ctrl-tarfile "$1" | tar -xOf - ./conffiles | grep -qx /etc/default/tov-master' sh "$MASTER"
check "tov-master enables nothing on installing (no postinst or preinst)" lacks_match "$T/master.control" 'inst$'
dpkg-deb -e "$MASTER" "$T/master.ctrl"
check "tov-master's removal scripts enable or start nothing" sh -c '! cat "$1"/prerm "$1"/postrm | grep -v "^#" | grep -E "enable|start|unmask"' sh "$T/master.ctrl"

# The units as shipped, the program path pointed into the unpacked tree.
mkdir -p "$T/units"
sed "s|/usr/games/|$ROOT/usr/games/|" "$ROOT/lib/systemd/system/tov-master.service" >"$T/units/tov-master.service"
cp "$ROOT/lib/systemd/system/tov-master.socket" "$T/units/"
U=$ROOT/lib/systemd/system/tov-master.service
check "service reads its options from /etc/default/tov-master" has_line "$U" "EnvironmentFile=-/etc/default/tov-master"
check "service restarts on failure" has_line "$U" "Restart=on-failure"
check "service runs as a dynamic user without new privileges" sh -c 'grep -qx DynamicUser=yes "$1" && grep -qx NoNewPrivileges=yes "$1" && grep -qx ProtectSystem=strict "$1"' sh "$U"
(cd "$T/units" && systemd-analyze verify --man=no ./tov-master.service ./tov-master.socket) >"$T/verify.log" 2>&1
check "systemd-analyze verify: the service and the socket" sh -c '[ $? -eq 0 ] && [ ! -s "$1" ]' sh "$T/verify.log"
cat "$T/verify.log"
systemd-analyze security --offline=true "$T/units/tov-master.service" >"$T/security.log" 2>&1
SCORE=$(grep -o 'Overall exposure level for tov-master.service: .*' "$T/security.log")
echo "        $SCORE"
check "the service's sandbox scores OK or better" sh -c 'echo "$1" | grep -qE ": [0-9.]+ (OK|SAFE)"' sh "$SCORE"

# ---- manual pages: one per program, rendered, every --help option in it ---------------
for prog in "$ROOT"/usr/games/*; do
    name=${prog##*/}
    page=$ROOT/usr/share/man/man6/$name.6.gz
    check "$name: manual page installed" test -f "$page"
    [ -f "$page" ] || continue
    LC_ALL=C MANWIDTH=2000 man -l "$page" >"$T/$name.man" 2>"$T/$name.man.err"
    check "$name: manual page renders" sh -c '[ -s "$1" ] && [ ! -s "$2" ]' sh "$T/$name.man" "$T/$name.man.err"
    for section in NAME SYNOPSIS DESCRIPTION "EXIT STATUS" EXAMPLES; do
        check "$name: manual page has $section" has_line "$T/$name.man" "$section"
    done
    if [ "$name" = tov ]; then
        TOV_GAME=$ROOT/usr/lib/games/tov/tov TOV_ETC=$ROOT/usr/share/games/tov/etc "$SRC/packaging/man/game-help.sh" --help >"$T/$name.help"
    else
        (cd "$T" && "$prog" --help) >"$T/$name.help" 2>&1 </dev/null
    fi
    options=$(grep -oE '(^|[][ ,(])--?[a-zA-Z][a-zA-Z0-9-]*' "$T/$name.help" | sed 's/^[][ ,(]//' | sort -u)
    check "$name: --help lists options" test -n "$options"
    missing=
    for o in $options; do
        grep -qE -- "(^|[^a-zA-Z0-9-])$o([^a-zA-Z0-9-]|$)" "$T/$name.man" || missing="$missing $o"
    done
    check "$name: every option of --help is in the manual page${missing:+ (missing:$missing)}" test -z "$missing"
done
check "man finds tov-master once installed" sh -c 'MANPATH="$1" man -w tov-master >/dev/null' sh "$ROOT/usr/share/man"

exit "$FAILED"
