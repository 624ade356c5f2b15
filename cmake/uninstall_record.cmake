# Included by the install script: keeps build/uninstall.txt, the list of
# everything that the installs from this build put in place, one absolute
# path a line, files first, then folders, the deepest first. Each install
# adds to it, so that installing twice, or into a second prefix, loses
# nothing of the first. Installs under DESTDIR, which stage files for a
# package (cpack's among them), are not the user's and are not recorded.
#
# A path is recorded exactly as it is, spaces, quotes and ';' included.
# CMake's own install manifest cannot hold a ';' (it is a CMake list), so
# the paths are made here from the prefix and what the install puts where;
# while they are in a list, a byte that no path holds stands for each ';'.
# A prefix with a newline cannot be a line of the record: it is not
# recorded, and the install says so.

string(ASCII 31 hexsuf_semicolon)

# The absolute prefix: a relative --prefix is taken from the folder the
# install runs in, as CMake takes it for the files.
function(hexsuf_prefix var)
  get_filename_component(prefix "${CMAKE_INSTALL_PREFIX}" ABSOLUTE)
  set(${var} "${prefix}" PARENT_SCOPE)
endfunction()

# path, with the stand-in for each ';', for a list.
function(hexsuf_listed var path)
  string(REPLACE ";" "${hexsuf_semicolon}" path "${path}")
  set(${var} "${path}" PARENT_SCOPE)
endfunction()

# Before anything is put in place: the folders, of those the install puts
# files in (relative to the prefix) and their parents up to the prefix,
# that do not exist yet and so will be made.
function(hexsuf_note_new_dirs)
  hexsuf_prefix(prefix)
  set(new "")
  foreach(dir IN LISTS ARGN)
    while(NOT dir STREQUAL "")
      if(NOT IS_DIRECTORY "${prefix}/${dir}")
        hexsuf_listed(path "${prefix}/${dir}")
        list(APPEND new "${path}")
      endif()
      get_filename_component(dir "${dir}" DIRECTORY)
    endwhile()
  endforeach()
  if(NOT IS_DIRECTORY "${prefix}")
    hexsuf_listed(path "${prefix}")
    list(APPEND new "${path}")
  endif()
  set_property(GLOBAL PROPERTY hexsuf_new_dirs "${new}")
endfunction()

# After the install: the files it put in place, given relative to the
# prefix, added to the list in `record` with the folders it made.
function(hexsuf_record_install record)
  if(NOT "$ENV{DESTDIR}" STREQUAL "")
    return()
  endif()
  hexsuf_prefix(prefix)
  if(prefix MATCHES "\n")
    message(WARNING "not recorded in ${record}: the prefix holds a newline")
    return()
  endif()
  get_property(dirs GLOBAL PROPERTY hexsuf_new_dirs)
  set(files "")
  foreach(file IN LISTS ARGN)
    if(NOT IS_ABSOLUTE "${file}")
      set(file "${prefix}/${file}")
    endif()
    hexsuf_listed(path "${file}")
    list(APPEND files "${path}")
  endforeach()
  if(EXISTS "${record}")
    file(READ "${record}" earlier)
    string(REPLACE ";" "${hexsuf_semicolon}" earlier "${earlier}")
    string(REPLACE "\n" ";" earlier "${earlier}")
    foreach(path IN LISTS earlier)
      if(path STREQUAL "")
        continue()
      endif()
      string(REPLACE "${hexsuf_semicolon}" ";" real "${path}")
      if(IS_DIRECTORY "${real}")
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
  string(REPLACE "${hexsuf_semicolon}" ";" text "${text}")
  file(WRITE "${record}" "${text}\n")
endfunction()
