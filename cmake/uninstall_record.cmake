# Included by the install script: keeps build/uninstall.txt, the list of
# everything that the installs from this build put in place, one absolute
# path a line, files first, then folders, the deepest first. Each install
# adds to it, so that installing twice, or into a second prefix, loses
# nothing of the first. CMake's own install_manifest.txt is rewritten by
# every install, cpack's staging installs among them, which are made under
# DESTDIR and not recorded here.

# Before anything is put in place: the folders, of those the install puts
# files in (relative to the prefix) and their parents up to the prefix,
# that do not exist yet and so will be made.
function(hexsuf_note_new_dirs)
  # A relative --prefix is taken from the folder the install runs in, as
  # CMake takes it for the files.
  get_filename_component(prefix "${CMAKE_INSTALL_PREFIX}" ABSOLUTE)
  set(new "")
  foreach(dir IN LISTS ARGN)
    while(NOT dir STREQUAL "")
      if(NOT IS_DIRECTORY "${prefix}/${dir}")
        list(APPEND new "${prefix}/${dir}")
      endif()
      get_filename_component(dir "${dir}" DIRECTORY)
    endwhile()
  endforeach()
  if(NOT IS_DIRECTORY "${prefix}")
    list(APPEND new "${prefix}")
  endif()
  set_property(GLOBAL PROPERTY hexsuf_new_dirs "${new}")
endfunction()

# After the install: what it put in place, added to the list in `record`.
function(hexsuf_record_install record)
  if(NOT "$ENV{DESTDIR}" STREQUAL "")
    return()
  endif()
  get_property(dirs GLOBAL PROPERTY hexsuf_new_dirs)
  set(files ${CMAKE_INSTALL_MANIFEST_FILES})
  if(EXISTS "${record}")
    file(STRINGS "${record}" earlier)
    foreach(path IN LISTS earlier)
      if(IS_DIRECTORY "${path}")
        list(APPEND dirs "${path}")
      else()
        list(APPEND files "${path}")
      endif()
    endforeach()
  endif()
  list(REMOVE_DUPLICATES files)
  list(REMOVE_DUPLICATES dirs)
  list(SORT files)
  list(SORT dirs ORDER DESCENDING)
  set(lines ${files} ${dirs})
  list(JOIN lines "\n" text)
  file(WRITE "${record}" "${text}\n")
endfunction()
