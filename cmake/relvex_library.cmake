# SPDX-License-Identifier: MIT
# The include folders that make the layering hold in the build: a library's
# sources and whoever links it reach its public headers, its own sources alone
# reach its private ones, and no library reaches a header of one it does not
# link (no library puts src/ on anyone's include path).

# relvex_library_headers(<target> [PRIVATE_HEADERS <header>...])
#
# Called from src/<folder>/CMakeLists.txt. Every header of the folder is
# reached as "<folder>/<header>.h" through one of two folders of links in the
# build tree, include/<folder>/public (PUBLIC) and include/<folder>/private
# (PRIVATE). A header is public unless named: a branch adding one builds at
# once, and the headers only the folder's own sources include are named here.
function(relvex_library_headers target)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "" "PRIVATE_HEADERS")
  if(arg_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "relvex_library_headers(${target}): unknown arguments ${arg_UNPARSED_ARGUMENTS}")
  endif()
  get_filename_component(folder ${CMAKE_CURRENT_SOURCE_DIR} NAME)
  # CONFIGURE_DEPENDS: a header added or removed re-runs the configuration,
  # which lays the links out again.
  file(GLOB headers CONFIGURE_DEPENDS RELATIVE ${CMAKE_CURRENT_SOURCE_DIR}
       ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
  foreach(header IN LISTS arg_PRIVATE_HEADERS)
    if(NOT header IN_LIST headers)
      message(FATAL_ERROR "relvex_library_headers(${target}): src/${folder} has no header ${header}")
    endif()
  endforeach()

  set(root ${PROJECT_BINARY_DIR}/include/${folder})
  # Laid out afresh each time, so that a header removed or made private
  # leaves no link behind.
  file(REMOVE_RECURSE ${root})
  file(MAKE_DIRECTORY ${root}/public/${folder} ${root}/private/${folder})
  foreach(header IN LISTS headers)
    if(header IN_LIST arg_PRIVATE_HEADERS)
      set(side private)
    else()
      set(side public)
    endif()
    set(source ${CMAKE_CURRENT_SOURCE_DIR}/${header})
    set(link ${root}/${side}/${folder}/${header})
    file(CREATE_LINK ${source} ${link} RESULT failed SYMBOLIC)
    if(failed)
      # No symbolic links on this file system: a copy, which configure_file
      # refreshes whenever the header changes.
      configure_file(${source} ${link} COPYONLY)
    endif()
  endforeach()

  target_include_directories(${target}
    PUBLIC ${root}/public
    PRIVATE ${root}/private)
endfunction()

# relvex_folder_target(<target>): another target of the same folder (a
# program's main.cpp beside its library) reaches the folder's private
# headers as the library's own sources do.
function(relvex_folder_target target)
  get_filename_component(folder ${CMAKE_CURRENT_SOURCE_DIR} NAME)
  target_include_directories(${target}
    PRIVATE ${PROJECT_BINARY_DIR}/include/${folder}/private)
endfunction()
