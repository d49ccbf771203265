# make uninstall: removes every file the last install from this build folder
# put down (the list CMake keeps in install_manifest.txt, below DESTDIR when
# that is set, as it was for the install), then the game's own folders
# (.../share/tov/..., .../lib/tov/...) left empty.
#   [DESTDIR=...] cmake -DMANIFEST=build/install_manifest.txt -P packaging/uninstall.cmake
if(NOT MANIFEST OR NOT EXISTS "${MANIFEST}")
  message(FATAL_ERROR "Nothing to uninstall: no install list ${MANIFEST} (make install writes it).")
endif()
file(STRINGS "${MANIFEST}" installed)
set(removed 0)
foreach(path ${installed})
  set(path "$ENV{DESTDIR}${path}")
  if(EXISTS "${path}" OR IS_SYMLINK "${path}")
    file(REMOVE "${path}")
    math(EXPR removed "${removed} + 1")
  endif()
  get_filename_component(dir "${path}" DIRECTORY)
  while(dir MATCHES "/(share|lib)/tov(/.*)?$" AND IS_DIRECTORY "${dir}")
    file(GLOB left LIST_DIRECTORIES true "${dir}/*" "${dir}/.*")
    if(left)
      break()
    endif()
    file(REMOVE_RECURSE "${dir}")
    get_filename_component(dir "${dir}" DIRECTORY)
  endwhile()
endforeach()
message(STATUS "Removed ${removed} installed files.")
