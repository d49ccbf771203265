# make uninstall: removes every file the last make install put down, then the
# game's own folders (.../share/tov/..., .../lib/tov/..., .../share/games/tov/...,
# .../lib/games/tov/..., .../share/doc/tov and .../share/doc/tov-master) left empty.
#   cmake -DMANIFEST=build/installed_files.txt -P packaging/uninstall.cmake
# make install keeps its own copy of CMake's install_manifest.txt with DESTDIR
# put in front, because every other install from the build folder (make
# package, the install test) writes install_manifest.txt anew.
if(NOT MANIFEST OR NOT EXISTS "${MANIFEST}")
  message(STATUS "Nothing to uninstall: no install list ${MANIFEST} (make install writes it).")
  return()
endif()
file(STRINGS "${MANIFEST}" installed)
set(removed 0)
foreach(path ${installed})
  if(EXISTS "${path}" OR IS_SYMLINK "${path}")
    file(REMOVE "${path}")
    math(EXPR removed "${removed} + 1")
  endif()
  get_filename_component(dir "${path}" DIRECTORY)
  while(dir MATCHES "/(share|lib)(/games)?/tov(/.*)?$|/share/doc/tov(-master)?$" AND IS_DIRECTORY "${dir}")
    file(GLOB left LIST_DIRECTORIES true "${dir}/*" "${dir}/.*")
    if(left)
      break()
    endif()
    file(REMOVE_RECURSE "${dir}")
    get_filename_component(dir "${dir}" DIRECTORY)
  endwhile()
endforeach()
message(STATUS "Removed ${removed} installed files.")
file(REMOVE "${MANIFEST}")
