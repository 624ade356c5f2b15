# Included by the install script. CMake writes build/install_manifest.txt
# at the end of each install, from the files that install put in place.
# Here it is kept as the list of everything that every install from this
# build put in place, whatever the prefix: the files first, then the
# folders the installs made, the deepest first; so that installing twice,
# or into a second prefix, loses nothing of the first. An install under
# DESTDIR stages files for a package (cpack's among them): it is not the
# user's, and leaves the manifest as it was.
#
# The manifest is read and written as a CMake list: a prefix whose paths
# a list cannot hold, one with a ';', a newline or a bracket, is refused
# before anything is put in place.

# Before anything is put in place: refuses such a prefix, and notes which
# of the folders that the install puts files in (given relative to the
# prefix), and of their parents, do not exist yet.
function(hexsuf_install_begin)
  # A relative --prefix is taken from the folder the install runs in.
  get_filename_component(prefix "${CMAKE_INSTALL_PREFIX}" ABSOLUTE)
  if(NOT "$ENV{DESTDIR}" STREQUAL "")
    return()
  endif()
  if(prefix MATCHES "[][;\n]")
    message(FATAL_ERROR "hexsuf: not installed into \"${prefix}\": the install manifest, from which "
                        "hexsuf is uninstalled, cannot hold a path with a ';', a newline or a bracket")
  endif()
  set(new "")
  foreach(dir IN LISTS ARGN)
    set(path "${prefix}/${dir}")
    while(NOT IS_DIRECTORY "${path}")
      list(APPEND new "${path}")
      get_filename_component(path "${path}" DIRECTORY)
    endwhile()
  endforeach()
  set_property(GLOBAL PROPERTY hexsuf_new_dirs "${new}")
endfunction()

# After the install, before CMake writes the manifest from
# CMAKE_INSTALL_MANIFEST_FILES: adds to that what the manifest of the
# earlier installs holds and the folders this one made.
function(hexsuf_install_end manifest)
  set(files "")
  set(dirs "")
  if(EXISTS "${manifest}")
    file(STRINGS "${manifest}" earlier)
    foreach(path IN LISTS earlier)
      if(IS_DIRECTORY "${path}")
        list(APPEND dirs "${path}")
      elseif(NOT path STREQUAL "")
        list(APPEND files "${path}")
      endif()
    endforeach()
  endif()
  if("$ENV{DESTDIR}" STREQUAL "")
    list(APPEND files ${CMAKE_INSTALL_MANIFEST_FILES})
    get_property(new GLOBAL PROPERTY hexsuf_new_dirs)
    list(APPEND dirs ${new})
  endif()
  list(REMOVE_DUPLICATES files)
  list(REMOVE_DUPLICATES dirs)
  list(SORT files)
  list(SORT dirs ORDER DESCENDING)
  # The last "" ends the last line.
  set(CMAKE_INSTALL_MANIFEST_FILES ${files} ${dirs} "" PARENT_SCOPE)
endfunction()
