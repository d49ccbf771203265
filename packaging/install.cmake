# ---- installing: make install, make uninstall, make package -----------------------
# Under the prefix (PREFIX, default /usr/local; DESTDIR honoured):
#   bin/tov                        the launcher: gives each user a run folder of his own
#   bin/tov-level, bin/...         the programs that ask to be installed (see below)
#   lib/tov/tov                    the game itself, started by the launcher only
#   share/tov/data, share/tov/etc  the shipped data and the default settings
#   share/applications/tov.desktop and share/icons/hicolor/NxN/apps/tov.png
# The paths are fixed (no distribution-specific lib folders) so that the
# launcher finds everything relative to itself, wherever the tree is put.
set(TOV_PROGRAM_DIR lib/tov)
set(TOV_SHARE_DIR share/tov)
set(TOV_ICON_SIZES 48 64 128 256)
set(DIST_DIR ${CMAKE_BINARY_DIR}/dist)

# A clean copy of the data for installing (build/game/data is played in and
# gathers add-ons), and the desktop icons cut from its title picture.
set(DIST_ICONS)
foreach(size ${TOV_ICON_SIZES})
  list(APPEND DIST_ICONS ${DIST_DIR}/icons/${size}/tov.png)
endforeach()
set(ICON_COMMANDS)
foreach(size ${TOV_ICON_SIZES})
  list(APPEND ICON_COMMANDS
    COMMAND ${CMAKE_COMMAND} -E make_directory ${DIST_DIR}/icons/${size}
    COMMAND tov-icon ${DIST_DIR}/data/menu/logo1.tga ${DIST_DIR}/icons/${size}/tov.png ${size})
endforeach()
add_custom_command(
  OUTPUT ${DIST_DIR}/data.stamp ${DIST_ICONS}
  COMMAND ${CMAKE_COMMAND} -E rm -rf ${DIST_DIR}/data
  COMMAND ${CMAKE_COMMAND} -E make_directory ${DIST_DIR}/data
  COMMAND tov-content ${DIST_DIR}/data
  ${ICON_COMMANDS}
  COMMAND ${CMAKE_COMMAND} -E touch ${DIST_DIR}/data.stamp
  DEPENDS tov-content tov-icon
  COMMENT "Generating the game's content and icons for installing")
add_custom_target(distdata ALL DEPENDS ${DIST_DIR}/data.stamp ${DIST_ICONS})

# The launcher finds the game and the shared copy relative to its own folder.
file(RELATIVE_PATH TOV_BIN_TO_PROGRAM /prefix/bin /prefix/${TOV_PROGRAM_DIR}/tov)
file(RELATIVE_PATH TOV_BIN_TO_SHARED /prefix/bin /prefix/${TOV_SHARE_DIR})
configure_file(${CMAKE_SOURCE_DIR}/packaging/tov.sh.in ${DIST_DIR}/tov @ONLY)

install(TARGETS tov RUNTIME DESTINATION ${TOV_PROGRAM_DIR})
install(PROGRAMS ${DIST_DIR}/tov DESTINATION bin)
install(DIRECTORY ${DIST_DIR}/data ${CMAKE_SOURCE_DIR}/etc DESTINATION ${TOV_SHARE_DIR})
foreach(size ${TOV_ICON_SIZES})
  install(FILES ${DIST_DIR}/icons/${size}/tov.png DESTINATION share/icons/hicolor/${size}x${size}/apps)
endforeach()
# The desktop entry names the launcher by its full path under the prefix the
# tree is installed to (known only when installing: make install PREFIX=...).
install(CODE "
  set(TOV_LAUNCHER \"\${CMAKE_INSTALL_PREFIX}/bin/tov\")
  configure_file(\"${CMAKE_SOURCE_DIR}/packaging/tov.desktop.in\" \"${DIST_DIR}/tov.desktop\" @ONLY)")
install(FILES ${DIST_DIR}/tov.desktop DESTINATION share/applications)

# Programs of their own folder (tools/*/, master/) are installed into bin/
# when their CMakeLists.txt marks them with the one line
#     set_target_properties(NAME PROPERTIES TOV_INSTALL ON)
# The marks are collected once every folder has been read.
function(tov_install_marked dir)
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  foreach(target ${targets})
    get_target_property(wanted ${target} TOV_INSTALL)
    if(wanted)
      install(TARGETS ${target} RUNTIME DESTINATION bin)
    endif()
  endforeach()
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(subdir ${subdirs})
    tov_install_marked(${subdir})
  endforeach()
endfunction()
if(CMAKE_VERSION VERSION_GREATER_EQUAL 3.19)
  cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL tov_install_marked ${CMAKE_SOURCE_DIR})
else()
  tov_install_marked(${CMAKE_SOURCE_DIR})  # only the folders read so far
endif()

# ---- the Debian package (make package: build/tov_<version>_<arch>.deb) -------------
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME tov)
# The package's version is the game's build number as the game shows it (3928: 3.928).
file(STRINGS ${CMAKE_SOURCE_DIR}/core/app.cpp TOV_BUILD_LINE REGEX "^int buildNumber = [0-9]+")
string(REGEX MATCH "[0-9]+" TOV_BUILD "${TOV_BUILD_LINE}")
if(NOT TOV_BUILD MATCHES "^[0-9]+$")
  message(WARNING "core/app.cpp does not say the game's build number: the package is version 0.000")
  set(TOV_BUILD 0)
endif()
math(EXPR TOV_BUILD_MAJOR "${TOV_BUILD} / 1000")
math(EXPR TOV_BUILD_MINOR "${TOV_BUILD} % 1000")
string(REGEX REPLACE "^([0-9])$" "00\\1" TOV_BUILD_MINOR "${TOV_BUILD_MINOR}")
string(REGEX REPLACE "^([0-9][0-9])$" "0\\1" TOV_BUILD_MINOR "${TOV_BUILD_MINOR}")
set(CPACK_PACKAGE_VERSION ${TOV_BUILD_MAJOR}.${TOV_BUILD_MINOR})
set(CPACK_PACKAGE_CONTACT "TOV developers <tov@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "two-player fighting game over ground that explosions destroy")
set(CPACK_PACKAGE_DESCRIPTION "Two fighters fly and fight over a level whose ground is destroyed pixel by
pixel by every explosion, crash and beam: at one keyboard, against the
computer or over the network. Levels and characters can be added.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION games)
# The libraries the programs link come from dpkg-shlibdeps; Mesa's drivers are
# loaded at run time and must be named.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libgl1-mesa-dri")
include(CPack)
