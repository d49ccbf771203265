#!/bin/sh
# The installed game as a player meets it: installs the build into a temporary
# DESTDIR, starts the launcher for two made-up users (HOME and XDG_DATA_HOME
# in temporary folders) under an Xvfb of its own, saves a setting from the
# menu, drops in an add-on level, plays an upgrade of the shared data, then
# uninstalls. (The Debian packages have a test of their own: package_test.sh.)
#   install_test.sh BUILD_DIR SOURCE_DIR
set -u
BUILD=$(cd "$1" && pwd) SRC=$(cd "$2" && pwd)
T=$(mktemp -d /tmp/tov-install-test.XXXXXX)
XVFB_PID='' GAME_PID='' FAILED=0

cleanup() {
    [ -n "$GAME_PID" ] && kill -9 "$GAME_PID" 2>/dev/null
    [ -n "$XVFB_PID" ] && kill "$XVFB_PID" 2>/dev/null
    rm -rf "$T"
}
trap cleanup EXIT
trap 'exit 1' INT TERM

check() {  # check WHAT COMMAND...: one line per check, the test fails at the end
    what=$1
    shift
    if "$@"; then echo "ok      $what"; else echo "FAILED  $what"; FAILED=1; fi
}
is_link_into() { [ -L "$1" ] && case $(readlink "$1") in "$2"/*) true ;; *) false ;; esac; }
is_own_file() { [ -f "$1" ] && [ ! -L "$1" ]; }
has_line() { grep -qxF -- "$2" "$1"; }
has_text() { grep -qF -- "$2" "$1"; }
wait_for_text() {  # FILE TEXT SECONDS
    i=0
    while [ "$i" -lt "$(($3 * 5))" ]; do
        grep -qF -- "$2" "$1" 2>/dev/null && return 0
        sleep 0.2
        i=$((i + 1))
    done
    return 1
}
png_size() { file -b "$1" | grep -q "^PNG image data, $2 x $2,"; }

# ---- make install into a temporary DESTDIR -----------------------------------------
ROOT=$T/root P=$T/root/usr/local
DESTDIR=$ROOT cmake --install "$BUILD" --prefix /usr/local >"$T/install.log" || { cat "$T/install.log"; exit 1; }
sed "s|^|$ROOT|" "$BUILD/install_manifest.txt" >"$T/installed_files.txt"
SHARED=$(cd "$P/share/tov" && pwd -P)
check "launcher, game and tools installed" test -x "$P/bin/tov" -a -x "$P/lib/tov/tov" -a -x "$P/bin/tov-level" -a -x "$P/bin/tov-modelview"
check "master server installed beside them" test -x "$P/bin/tov-master" -a -x "$P/bin/tov-relay" -a -x "$P/bin/tov-replay"
check "manual pages installed" test -f "$P/share/man/man6/tov.6.gz" -a -f "$P/share/man/man6/tov-master.6.gz"
check "the master server's unit starts the installed program" has_line "$P/lib/systemd/system/tov-master.service" \
    "ExecStart=/usr/local/bin/tov-master \$TOV_MASTER_OPTIONS"
check "shared data and default settings installed" test -f "$SHARED/data/levels/level0.tga" -a -f "$SHARED/etc/tov.conf" -a -f "$SHARED/etc/keys.conf"
for size in 48 64 128 256; do
    check "icon ${size}x$size" png_size "$P/share/icons/hicolor/${size}x$size/apps/tov.png" $size
done
check "desktop entry valid" desktop-file-validate "$P/share/applications/tov.desktop"
check "desktop entry starts the launcher" has_line "$P/share/applications/tov.desktop" "Exec=/usr/local/bin/tov"
(cd "$ROOT" && find . -type f -exec md5sum {} + | sort) >"$T/tree.before"

# ---- first user: the menu under Xvfb, a setting saved ------------------------------
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$T/display" 2>"$T/xvfb.log" &
XVFB_PID=$!
i=0
while [ ! -s "$T/display" ] && [ "$i" -lt 50 ]; do sleep 0.2; i=$((i + 1)); done
DISPLAY=:"$(cat "$T/display")"
export DISPLAY
export ALSOFT_DRIVERS=null
A=$T/alice RUN_A=$T/alice/xdg/tov
mkdir -p "$A/xdg"
(cd / && HOME=$A XDG_DATA_HOME=$A/xdg exec "$P/bin/tov") >"$T/a1.log" 2>&1 &
GAME_PID=$!
check "the game reaches its menu" wait_for_text "$T/a1.log" "TOV up and running." 120
check "the game's window is full screen" wait_for_text "$T/a1.log" "Setting GL window: 1024x768" 30
check "the game's window is there" sh -c 'xdotool search --name TovarokglGAME >/dev/null'
sleep 1
# A point of the menu in GUI units (x -2.75..2.75, y 2.1 at the top) on the 1024 x 768 screen.
click() {
    set -- $(awk -v gx="$1" -v gy="$2" 'BEGIN { printf "%d %d", (gx + 2.75) / 5.5 * 1024 + 0.5, (2.1 - gy) / 4.2 * 768 + 0.5 }')
    xdotool mousemove "$1" "$(($2 + 3))"
    sleep 0.3
    xdotool mousemove "$1" "$2"
    sleep 0.4
    xdotool click 1
    sleep 0.6
}
click -2.15 2.0    # "start"
click -1.85 0.2    # "options"
click 0 1.4        # "blood: on" -> off
click 0 -0.7       # "save settings"
check "settings saved from the menu" wait_for_text "$T/a1.log" "Saved settings." 10
click 0 -1.3       # "close"
click -2.15 2.0    # "start"
click -1.85 -0.7   # "exit"
i=0
while kill -0 "$GAME_PID" 2>/dev/null && [ "$i" -lt 100 ]; do sleep 0.2; i=$((i + 1)); done
check "the game ends from its menu" wait_for_text "$T/a1.log" "stopping...." 1
kill -9 "$GAME_PID" 2>/dev/null
GAME_PID=

check "run folder: settings copied in" is_own_file "$RUN_A/etc/keys.conf"
check "run folder: the saved setting is the user's" has_line "$RUN_A/etc/tov.conf" "DISPBLOOD 0"
check "run folder: the shared default is untouched" has_line "$SHARED/etc/tov.conf" "DISPBLOOD 1"
check "run folder: data/levels is the user's folder" test -d "$RUN_A/data/levels" -a ! -L "$RUN_A/data/levels"
check "run folder: data/characters is the user's folder" test -d "$RUN_A/data/characters" -a ! -L "$RUN_A/data/characters"
check "run folder: shipped levels are linked" is_link_into "$RUN_A/data/levels/level0.tga" "$SHARED/data/levels"
check "run folder: shipped characters are linked" is_link_into "$RUN_A/data/characters/char0.lcf" "$SHARED/data/characters"
check "run folder: data/models is the user's folder" test -d "$RUN_A/data/models" -a ! -L "$RUN_A/data/models"
check "run folder: shipped models are linked" is_link_into "$RUN_A/data/models/char0" "$SHARED/data/models"
check "run folder: other data folders are linked" is_link_into "$RUN_A/data/sound" "$SHARED/data"
check "run folder: screenshots and version" test -d "$RUN_A/screenshots" -a -f "$RUN_A/version"

# ---- an add-on level dropped in is installed at the next start ----------------------
cp "$SHARED/data/levels/level3.tga" "$RUN_A/data/levels/addon.tga"
cp "$SHARED/data/levels/level3.tga.bg" "$RUN_A/data/levels/addon.tga.bg"
HOME=$A XDG_DATA_HOME=$A/xdg "$P/bin/tov" --exit >"$T/a2.log" 2>&1
check "add-on level installed" has_text "$T/a2.log" "Moved addon level to data/levels/level8.tga"
check "add-on level is the user's file" is_own_file "$RUN_A/data/levels/level8.tga"
check "add-on backdrop beside it" is_own_file "$RUN_A/data/levels/level8.tga.bg"
check "a later start leaves the settings alone" has_line "$RUN_A/etc/tov.conf" "DISPBLOOD 0"

# ---- a second user starts with the defaults (XDG_DATA_HOME unset) ------------------
B=$T/bob RUN_B=$T/bob/.local/share/tov
mkdir -p "$B"
(unset XDG_DATA_HOME; HOME=$B "$P/bin/tov" --exit) >"$T/b.log" 2>&1
check "second user: default settings" cmp -s "$RUN_B/etc/tov.conf" "$SHARED/etc/tov.conf"
check "second user: no add-on of the first" test ! -e "$RUN_B/data/levels/level8.tga"
check "second user: version file in his run folder" test -f "$RUN_B/version"

(cd "$ROOT" && find . -type f -exec md5sum {} + | sort) >"$T/tree.after"
check "the installed tree is unchanged" cmp -s "$T/tree.before" "$T/tree.after"

# ---- an upgrade of the shared data: new files linked, the user's kept --------------
cp "$SHARED/data/levels/level2.tga" "$SHARED/data/levels/level8.tga"
mkdir "$SHARED/data/extra"
HOME=$A XDG_DATA_HOME=$A/xdg "$P/bin/tov" --exit >"$T/a3.log" 2>&1
check "upgrade: the newly shipped level is linked" is_link_into "$RUN_A/data/levels/level8.tga" "$SHARED/data/levels"
check "upgrade: the user's add-on moved to the next number" cmp -s "$RUN_A/data/levels/level9.tga" "$SHARED/data/levels/level3.tga"
check "upgrade: with its backdrop" is_own_file "$RUN_A/data/levels/level9.tga.bg"
check "upgrade: a new data folder is linked" is_link_into "$RUN_A/data/extra" "$SHARED/data"
check "upgrade: the settings stay the user's" has_line "$RUN_A/etc/tov.conf" "DISPBLOOD 0"
rm -f "$SHARED/data/levels/level8.tga"
rmdir "$SHARED/data/extra"
HOME=$A XDG_DATA_HOME=$A/xdg "$P/bin/tov" --exit >"$T/a4.log" 2>&1
check "upgrade: links to files no longer shipped are dropped" test ! -L "$RUN_A/data/extra" -a ! -L "$RUN_A/data/levels/level8.tga"

# ---- make uninstall leaves no file of the game ------------------------------------
cmake -DMANIFEST="$T/installed_files.txt" -P "$SRC/packaging/uninstall.cmake" >"$T/uninstall.log"
check "uninstall removes every file" test -z "$(find "$ROOT" ! -type d)"
check "uninstall removes the game's folders" test ! -e "$P/share/tov" -a ! -e "$P/lib/tov"

if [ "$FAILED" -ne 0 ]; then
    for f in "$T"/a1.log "$T"/a2.log "$T"/a3.log "$T"/b.log; do
        echo "---- $f"
        grep -v '^fps:' "$f" | tail -n 30
    done
    exit 1
fi
