# The layers of src/, read from the include lines: a file includes headers of
# its own folder and of folders below it, never above, and names the folder
# of every header of src/ it includes ("platform/text.h").
#
#   cmake -DSOURCE_DIR=<src> -P include_layers.cmake   fails on any include that reaches up
#   cmake -DSELF_TEST=ON -P include_layers.cmake       the check run over small trees of its own
#
cmake_minimum_required(VERSION 3.20)

# The layers, lowest first; folders of one layer may include each other.
set(kelvaro_layers
  "platform"
  "analysis"
  "p2v"
  "import card import_mf"
  "commands"
  "dialog"
  "ui app win32 cli preview")

# layer_of(FOLDER OUT): the layer's number, or -1 for a folder of no layer.
function(layer_of folder out)
  set(rank 0)
  foreach(layer IN LISTS kelvaro_layers)
    string(REPLACE " " ";" members "${layer}")
    if(folder IN_LIST members)
      set(${out} ${rank} PARENT_SCOPE)
      return()
    endif()
    math(EXPR rank "${rank} + 1")
  endforeach()
  set(${out} -1 PARENT_SCOPE)
endfunction()

# check_tree(ROOT OUT): the faults of the tree below ROOT, one line each.
function(check_tree root out)
  set(faults "")
  file(GLOB_RECURSE sources RELATIVE "${root}" "${root}/*.h" "${root}/*.cpp")
  set(names "")
  foreach(source IN LISTS sources)
    get_filename_component(name "${source}" NAME)
    list(APPEND names "${name}")
  endforeach()
  foreach(source IN LISTS sources)
    string(REGEX MATCH "^[^/]+" folder "${source}")
    layer_of("${folder}" own)
    if(own EQUAL -1)
      list(APPEND faults "${source}: the folder ${folder} is in no layer (include_layers.cmake)")
      continue()
    endif()
    file(STRINGS "${root}/${source}" lines REGEX "^[ \t]*#[ \t]*include[ \t]*\"")
    foreach(line IN LISTS lines)
      string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([^\"]*)\".*" "\\1" header "${line}")
      if(NOT header MATCHES "/")
        # res/resource.h and generated headers have no folder in src/
        if(header IN_LIST names)
          list(APPEND faults "${source}: \"${header}\" names no folder")
        endif()
        continue()
      endif()
      string(REGEX MATCH "^[^/]+" reached "${header}")
      layer_of("${reached}" target)
      if(target GREATER own)
        list(APPEND faults "${source}: \"${header}\" reaches up, from ${folder} to ${reached}")
      endif()
    endforeach()
  endforeach()
  set(${out} "${faults}" PARENT_SCOPE)
endfunction()

if(SELF_TEST)
  # Each case: files (PATH=INCLUDED,... with ; between files) and the faults expected.
  set(scratch "${CMAKE_CURRENT_BINARY_DIR}/include_layers_self_test")
  set(case_names down up same_layer no_folder foreign_header unknown_folder)
  set(down_files "p2v/a.cpp=platform/text.h,p2v/a.h" "p2v/a.h=" "platform/text.h=")
  set(down_faults "")
  set(up_files "p2v/a.cpp=commands/host.h" "commands/host.h=")
  set(up_faults "p2v/a.cpp: \"commands/host.h\" reaches up, from p2v to commands")
  set(same_layer_files "ui/w.cpp=preview/p.h" "preview/p.cpp=ui/w.h" "ui/w.h=" "preview/p.h=")
  set(same_layer_faults "")
  set(no_folder_files "commands/c.cpp=host.h" "commands/host.h=")
  set(no_folder_faults "commands/c.cpp: \"host.h\" names no folder")
  set(foreign_header_files "win32/d.cpp=resource.h")
  set(foreign_header_faults "")
  set(unknown_folder_files "gadgets/g.cpp=platform/text.h" "platform/text.h=")
  set(unknown_folder_faults "gadgets/g.cpp: the folder gadgets is in no layer (include_layers.cmake)")
  set(failed 0)
  foreach(case IN LISTS case_names)
    file(REMOVE_RECURSE "${scratch}")
    foreach(entry IN LISTS ${case}_files)
      string(REGEX MATCH "^[^=]+" path "${entry}")
      string(REGEX REPLACE "^[^=]+=" "" includes "${entry}")
      set(text "// ${path}\n")
      if(NOT includes STREQUAL "")
        string(REPLACE "," ";" includes "${includes}")
        foreach(header IN LISTS includes)
          string(APPEND text "#include \"${header}\"\n")
        endforeach()
      endif()
      file(WRITE "${scratch}/${path}" "${text}#include <vector>\n")
    endforeach()
    check_tree("${scratch}" faults)
    if(NOT "${faults}" STREQUAL "${${case}_faults}")
      message(SEND_ERROR "case ${case}: got [${faults}], expected [${${case}_faults}]")
      set(failed 1)
    endif()
  endforeach()
  file(REMOVE_RECURSE "${scratch}")
  if(failed)
    message(FATAL_ERROR "the layer check is wrong")
  endif()
  message(STATUS "the layer check finds what each case holds")
  return()
endif()

if(NOT SOURCE_DIR)
  message(FATAL_ERROR "usage: cmake -DSOURCE_DIR=<src> -P include_layers.cmake")
endif()
check_tree("${SOURCE_DIR}" faults)
if(faults)
  string(REPLACE ";" "\n  " listed "${faults}")
  message(FATAL_ERROR "includes that break the layers of src/:\n  ${listed}")
endif()
message(STATUS "every include of src/ stays in its layer or reaches down")
