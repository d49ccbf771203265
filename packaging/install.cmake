# ---- installing: make install, make uninstall, make package -----------------------
# Two layouts under the prefix (PREFIX, default /usr/local; DESTDIR honoured):
#
#                  the system's own (prefix /usr,    any other prefix (make install
#                  the packages, LAYOUT=games)       from source, LAYOUT=plain)
#   launcher tov   games/tov                         bin/tov
#   programs       games/tov-level, ...              bin/tov-level, ...
#   the game       lib/games/tov/tov                 lib/tov/tov
#   shared data    share/games/tov/{data,etc}        share/tov/{data,etc}
#   service        /lib/systemd/system/tov-master.{service,socket}   lib/systemd/system/...
#   its options    /etc/default/tov-master           etc/default/tov-master
# and in both share/applications/tov.desktop, share/metainfo/ID.metainfo.xml,
# share/icons/hicolor/NxN/apps/tov.png, share/man/man6/PROGRAM.6.gz and
# share/doc/PACKAGE/{copyright,changelog.gz}.
# The layout is chosen when installing (the environment variable TOV_LAYOUT,
# games or plain, overrides the choice by prefix; `make install LAYOUT=...`).
# The launcher finds the game and the data relative to its own folder, so an
# installed tree may be moved as a whole.
#
# Everything belongs to one of two packages (CMake install components):
#   game    the package tov: the game and its tools
#   master  the package tov-master: the master server alone, nothing graphical
set(TOV_ICON_SIZES 48 64 128 256)
set(DIST_DIR ${CMAKE_BINARY_DIR}/dist)
set(TOV_COMPONENTS game master)
set(TOV_PACKAGE_game tov)
set(TOV_PACKAGE_master tov-master)

# TOV_VERSION: packaging/version.cmake

# Who answers for the packages: a placeholder that whoever builds packages for
# others replaces (make package MAINTAINER="Name <address>").
set(TOV_MAINTAINER "TOV packager <packager@example.invalid>" CACHE STRING
    "the packages' maintainer, \"Name <address>\"")
# Where the project lives on the web (the software centres' link and screenshot).
set(TOV_HOMEPAGE "https://tov.example.org" CACHE STRING "the project's web site")
set(TOV_APPSTREAM_ID "org.example.tov" CACHE STRING "the game's AppStream id (the web site's name reversed)")

# The layout chosen when installing; every component's install script starts with it.
set(TOV_LAYOUT_CODE [[
  if("$ENV{TOV_LAYOUT}" STREQUAL "games" OR "$ENV{TOV_LAYOUT}" STREQUAL "plain")
    set(TOV_LAYOUT "$ENV{TOV_LAYOUT}")
  elseif(CMAKE_INSTALL_PREFIX STREQUAL "/usr")
    set(TOV_LAYOUT games)
  else()
    set(TOV_LAYOUT plain)
  endif()
  if(TOV_LAYOUT STREQUAL "games")
    set(TOV_BIN_DIR games)
    set(TOV_PROGRAM_DIR lib/games/tov)
    set(TOV_SHARE_DIR share/games/tov)
  else()
    set(TOV_BIN_DIR bin)
    set(TOV_PROGRAM_DIR lib/tov)
    set(TOV_SHARE_DIR share/tov)
  endif()
  if(CMAKE_INSTALL_PREFIX STREQUAL "/usr")
    set(TOV_UNIT_DIR /lib/systemd/system)
    set(TOV_DEFAULT_DIR /etc/default)
  else()
    set(TOV_UNIT_DIR "${CMAKE_INSTALL_PREFIX}/lib/systemd/system")
    set(TOV_DEFAULT_DIR "${CMAKE_INSTALL_PREFIX}/etc/default")
  endif()
  set(TOV_BIN "${CMAKE_INSTALL_PREFIX}/${TOV_BIN_DIR}")
  file(RELATIVE_PATH TOV_BIN_TO_PROGRAM "${TOV_BIN}" "${CMAKE_INSTALL_PREFIX}/${TOV_PROGRAM_DIR}/tov")
  file(RELATIVE_PATH TOV_BIN_TO_SHARED "${TOV_BIN}" "${CMAKE_INSTALL_PREFIX}/${TOV_SHARE_DIR}")
]])
foreach(component ${TOV_COMPONENTS})
  install(CODE "${TOV_LAYOUT_CODE}" COMPONENT ${component})
endforeach()
# install(CODE) of a block naming the source folder @SRC@ and dist folder @DIST@.
function(tov_install_code component code)
  string(REPLACE "@SRC@" "${CMAKE_SOURCE_DIR}" code "${code}")
  string(REPLACE "@DIST@" "${DIST_DIR}" code "${code}")
  install(CODE "${code}" COMPONENT ${component})
endfunction()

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

# The changelog and the copyright file of both packages; the changelog
# gzipped as Debian wants it (best compression, no name or time inside).
configure_file(${CMAKE_SOURCE_DIR}/packaging/debian/changelog.in ${DIST_DIR}/doc/changelog @ONLY)
add_custom_command(
  OUTPUT ${DIST_DIR}/doc/changelog.gz
  COMMAND gzip -9nkf ${DIST_DIR}/doc/changelog
  DEPENDS ${DIST_DIR}/doc/changelog
  COMMENT "Compressing the changelog")
configure_file(${CMAKE_SOURCE_DIR}/packaging/tov.metainfo.xml.in ${DIST_DIR}/${TOV_APPSTREAM_ID}.metainfo.xml @ONLY)
add_custom_target(distdata ALL DEPENDS ${DIST_DIR}/data.stamp ${DIST_ICONS} ${DIST_DIR}/doc/changelog.gz)

# ---- the package tov: the game and its tools ----------------------------------------
install(TARGETS tov RUNTIME DESTINATION "\${TOV_PROGRAM_DIR}" COMPONENT game)
# The launcher and the desktop entry name paths known only when installing.
tov_install_code(game [[
  configure_file("@SRC@/packaging/tov.sh.in" "@DIST@/launcher/tov" @ONLY)
  set(TOV_LAUNCHER "${TOV_BIN}/tov")
  configure_file("@SRC@/packaging/tov.desktop.in" "@DIST@/tov.desktop" @ONLY)
]])
install(PROGRAMS ${DIST_DIR}/launcher/tov DESTINATION "\${TOV_BIN_DIR}" COMPONENT game)
install(DIRECTORY ${DIST_DIR}/data ${CMAKE_SOURCE_DIR}/etc DESTINATION "\${TOV_SHARE_DIR}" COMPONENT game)
foreach(size ${TOV_ICON_SIZES})
  install(FILES ${DIST_DIR}/icons/${size}/tov.png DESTINATION share/icons/hicolor/${size}x${size}/apps COMPONENT game)
endforeach()
install(FILES ${DIST_DIR}/tov.desktop DESTINATION share/applications COMPONENT game)
install(FILES ${DIST_DIR}/${TOV_APPSTREAM_ID}.metainfo.xml DESTINATION share/metainfo COMPONENT game)

# ---- the package tov-master: the master server as a system service --------------------
tov_install_code(master [[
  configure_file("@SRC@/packaging/systemd/tov-master.service.in" "@DIST@/systemd/tov-master.service" @ONLY)
  file(INSTALL DESTINATION "${TOV_UNIT_DIR}" TYPE FILE FILES
       "@DIST@/systemd/tov-master.service" "@SRC@/packaging/systemd/tov-master.socket")
  # The options file is the admin's once it is there: a later install keeps it.
  if(NOT EXISTS "$ENV{DESTDIR}${TOV_DEFAULT_DIR}/tov-master")
    file(INSTALL DESTINATION "${TOV_DEFAULT_DIR}" TYPE FILE RENAME tov-master FILES "@SRC@/packaging/systemd/tov-master.default")
  endif()
]])

# Both packages carry the licence and the history.
foreach(component ${TOV_COMPONENTS})
  install(FILES ${CMAKE_SOURCE_DIR}/packaging/debian/copyright ${DIST_DIR}/doc/changelog.gz
          DESTINATION share/doc/${TOV_PACKAGE_${component}} COMPONENT ${component})
endforeach()


# ---- the programs and their manual pages ------------------------------------------------
# Programs of their own folder (tools/*/, master/) are installed beside the
# launcher when their CMakeLists.txt marks them with the one line
#     set_target_properties(NAME PROPERTIES TOV_INSTALL ON)
# (ON: into the package tov; master: into the package tov-master). Every
# installed program has a manual page in section 6, made at build time by
# help2man from the program's --help and its include file packaging/man/NAME.h2m
# (name line, description, files, examples, exit status), so the page always
# lists the options the program really has.
set(TOV_MAN_PAGES)
find_program(HELP2MAN help2man)
if(NOT HELP2MAN)
  message(WARNING "help2man is missing (tools/install-deps.sh installs it): no manual pages")
endif()
function(tov_man_page name component)  # ARGN: the command help2man runs, without --help
  if(NOT HELP2MAN)
    return()
  endif()
  set(include ${CMAKE_SOURCE_DIR}/packaging/man/${name}.h2m)
  if(NOT EXISTS ${include})
    message(WARNING "${name} is installed but has no manual page: write packaging/man/${name}.h2m")
    return()
  endif()
  set(page ${DIST_DIR}/man/${name}.6)
  add_custom_command(
    OUTPUT ${page}.gz
    COMMAND ${CMAKE_COMMAND} -E make_directory ${DIST_DIR}/man
    COMMAND ${CMAKE_COMMAND} -E env SOURCE_DATE_EPOCH=${TOV_DATE_EPOCH} ${ARGN_ENV}
            ${HELP2MAN} --no-info --section=6 --version-string=${TOV_VERSION} --include=${include}
            --output=${page} ${ARGN}
    COMMAND gzip -9nkf ${page}
    DEPENDS ${include} ${ARGN_DEPENDS}
    COMMENT "Writing the manual page of ${name}")
  install(FILES ${page}.gz DESTINATION share/man/man6 COMPONENT ${component})
  set(TOV_MAN_PAGES ${TOV_MAN_PAGES} ${page}.gz PARENT_SCOPE)
endfunction()
# The pages carry the date of the newest changelog entry (reproducible builds).
file(STRINGS ${CMAKE_SOURCE_DIR}/packaging/debian/changelog.in TOV_CHANGELOG_DATES REGEX "^ -- ")
list(GET TOV_CHANGELOG_DATES 0 TOV_LAST_DATE)
string(REGEX REPLACE "^ -- .*  " "" TOV_LAST_DATE "${TOV_LAST_DATE}")
execute_process(COMMAND date -d "${TOV_LAST_DATE}" +%s OUTPUT_VARIABLE TOV_DATE_EPOCH OUTPUT_STRIP_TRAILING_WHITESPACE)

# The launcher's page: the game's own --help, run in a scratch folder.
set(ARGN_ENV TOV_GAME=$<TARGET_FILE:tov> TOV_ETC=${CMAKE_SOURCE_DIR}/etc)
set(ARGN_DEPENDS tov ${CMAKE_SOURCE_DIR}/packaging/man/game-help.sh)
tov_man_page(tov game ${CMAKE_SOURCE_DIR}/packaging/man/game-help.sh)

function(tov_install_marked dir)
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  foreach(target ${targets})
    get_target_property(wanted ${target} TOV_INSTALL)
    if(wanted)
      set(component game)
      if(wanted STREQUAL "master")
        set(component master)
      endif()
      install(TARGETS ${target} RUNTIME DESTINATION "\${TOV_BIN_DIR}" COMPONENT ${component})
      set(ARGN_ENV TOV_HELP_PROGRAM=$<TARGET_FILE:${target}>)
      set(ARGN_DEPENDS ${target} ${CMAKE_SOURCE_DIR}/packaging/man/help-of.sh)
      tov_man_page(${target} ${component} ${CMAKE_SOURCE_DIR}/packaging/man/help-of.sh)
    endif()
  endforeach()
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(subdir ${subdirs})
    tov_install_marked(${subdir})
  endforeach()
  set(TOV_MAN_PAGES ${TOV_MAN_PAGES} PARENT_SCOPE)
endfunction()
function(tov_install_programs)
  tov_install_marked(${CMAKE_SOURCE_DIR})
  add_custom_target(manpages ALL DEPENDS ${TOV_MAN_PAGES})
endfunction()
if(CMAKE_VERSION VERSION_GREATER_EQUAL 3.19)
  cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL tov_install_programs)
else()
  tov_install_programs()  # only the folders read so far
endif()

# ---- the Debian packages (make package: build/tov_<version>_<arch>.deb and
# build/tov-master_<version>_<arch>.deb) ---------------------------------------------------
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME tov)
set(CPACK_PACKAGE_VERSION ${TOV_VERSION})
set(CPACK_PACKAGE_CONTACT "${TOV_MAINTAINER}")
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL ${TOV_COMPONENTS})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
# The install scripts see the real prefix /usr (and DESTDIR), so that they
# choose the games layout and put the unit and its options under / .
set(CPACK_SET_DESTDIR ON)
set(CPACK_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SOURCE tov)
set(CPACK_DEBIAN_PACKAGE_SECTION games)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The libraries the programs link come from dpkg-shlibdeps.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)

set(CPACK_DEBIAN_GAME_PACKAGE_NAME tov)
set(CPACK_COMPONENT_GAME_DESCRIPTION "two-player fighting game over ground that explosions destroy
Two fighters fly and fight over a level whose ground is destroyed pixel by
pixel by every explosion, crash and beam: at one keyboard, against the
computer or over the network. Levels and characters can be added.")
# Mesa's drivers are loaded at run time and must be named.
set(CPACK_DEBIAN_GAME_PACKAGE_DEPENDS "libgl1-mesa-dri")
set(CPACK_DEBIAN_GAME_PACKAGE_SUGGESTS "tov-master")

set(CPACK_DEBIAN_MASTER_PACKAGE_NAME tov-master)
set(CPACK_COMPONENT_MASTER_DESCRIPTION "master server for the TOV fighting game
Keeps the list of open network games of the TOV fighting game and carries
its chat room, for a LAN or a community on the internet. It needs no
display: a systemd service (tov-master.service, not enabled on installing)
and a socket unit run it as a dynamic unprivileged user.")
# Its options file is a conffile; removing the package stops the server (there
# is no postinst: installing starts and enables nothing).
foreach(control conffiles prerm postrm)
  configure_file(${CMAKE_SOURCE_DIR}/packaging/debian/tov-master.${control} ${DIST_DIR}/control/master/${control} COPYONLY)
  list(APPEND CPACK_DEBIAN_MASTER_PACKAGE_CONTROL_EXTRA ${DIST_DIR}/control/master/${control})
endforeach()
set(CPACK_DEBIAN_MASTER_PACKAGE_CONTROL_STRICT_PERMISSION ON)
include(CPack)
