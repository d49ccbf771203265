#!/bin/sh
# Installs the Debian 12 packages that the build, the game and the tests need,
# when they are missing (apt-get; through sudo when not run as root).
#   compilers and build:  cmake g++ make pkg-config
#   fuzzing:              clang, libclang-rt-14-dev (libFuzzer and the sanitizers)
#   the game:             freeglut, Mesa (OpenGL, GLU, the llvmpipe driver), OpenAL Soft,
#                         libsndfile, libcurl (the updater); FreeType, a DejaVu font and libpng for the content tool
#   tests and benchmarks: GoogleTest, Google Benchmark, Xvfb, xdotool, x11-utils,
#                         ImageMagick (screen shots of the test display), python3 (the
#                         updater tests' web server)
#   signed updates:       libsodium-dev (the game checks update signatures; netplay's key
#                         exchange and datagram tags), minisign
#                         (the publisher signs patch.exe; the updater tests sign with it),
#                         openssl (the certificate of the updater tests' https server)
#   installing:           dpkg-dev and file (make package finds the library
#                         dependencies), desktop-file-utils (checks the desktop entry)
#   game pads:            libsdl2-dev (SDL2's game-controller layer)
#   packages:             help2man (the manual pages from --help), lintian, appstream
#                         (appstreamcli), systemd (systemd-analyze checks the master server's
#                         units), man-db (renders the manual pages in the package test)
set -e
PKGS="cmake g++ clang libclang-rt-14-dev pkg-config make freeglut3-dev libgl1-mesa-dev libglu1-mesa-dev \
libgl1-mesa-dri libopenal-dev libopenal1 libsndfile1-dev libcurl4-openssl-dev libfreetype-dev fonts-dejavu-core libpng-dev \
libgtest-dev libgmock-dev libbenchmark-dev xvfb xdotool x11-utils imagemagick python3 dpkg-dev file desktop-file-utils \
libsdl2-dev help2man lintian appstream systemd man-db libsodium-dev minisign openssl"
MISSING=""
for p in $PKGS; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || MISSING="$MISSING $p"
done
[ -z "$MISSING" ] && exit 0
echo "Installing:$MISSING"
SUDO=""
[ "$(id -u)" -ne 0 ] && SUDO="sudo"
$SUDO apt-get update -qq || true
DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq $MISSING
