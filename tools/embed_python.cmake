# Turns each harness .py file into a string constant of a generated header.
# Invoked as: cmake -DOUT=<header> -DSOURCES=<a.py;b.py> -P embed_python.cmake
set(_text "// Generated from src/harness/*.py by tools/embed_python.cmake. Do not edit.\n#pragma once\n\nnamespace tf::harness_sources {\n\n")
foreach(src ${SOURCES})
  get_filename_component(_name ${src} NAME_WE)
  file(READ ${src} _body)
  string(APPEND _text "inline constexpr const char k_${_name}[] = R\"tfpy(${_body})tfpy\";\n\n")
endforeach()
string(APPEND _text "}  // namespace tf::harness_sources\n")
get_filename_component(_dir ${OUT} DIRECTORY)
file(MAKE_DIRECTORY ${_dir})
file(WRITE ${OUT}.tmp "${_text}")
execute_process(COMMAND ${CMAKE_COMMAND} -E copy_if_different ${OUT}.tmp ${OUT})
file(REMOVE ${OUT}.tmp)
