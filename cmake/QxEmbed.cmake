# qx_embed_script(TARGET SOURCE SYMBOL [NAME chunkname] [STRIP])
#   Compiles the script SOURCE with scriptc at build time and adds the chunk to
#   TARGET as a byte array:
#     extern const unsigned char SYMBOL[];   extern const size_t SYMBOL_size;
#   declared in the generated header "SYMBOL.h" (on TARGET's include path).
#   NAME is the chunk name stored as the source (default "@" + the file name),
#   which error messages show; STRIP leaves the debug information out.
#
# Run as a script (cmake -P) with QX_EMBED_INPUT, QX_EMBED_CPP, QX_EMBED_H and
# QX_EMBED_SYMBOL set, this file turns one chunk into those two files.

if(CMAKE_SCRIPT_MODE_FILE AND DEFINED QX_EMBED_INPUT)
  file(READ "${QX_EMBED_INPUT}" hex HEX)
  string(LENGTH "${hex}" hexLength)
  math(EXPR size "${hexLength} / 2")
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
  # Sixteen bytes a line keeps the generated file readable.
  string(REPEAT "0x[0-9a-f][0-9a-f]," 16 line)
  string(REGEX REPLACE "(${line})" "\\1\n  " bytes "${bytes}")
  file(WRITE "${QX_EMBED_H}.tmp"
    "// Generated from a script by qx_embed_script; do not edit.\n"
    "#pragma once\n#include <cstddef>\n"
    "extern const unsigned char ${QX_EMBED_SYMBOL}[];\n"
    "extern const size_t ${QX_EMBED_SYMBOL}_size;\n")
  file(WRITE "${QX_EMBED_CPP}.tmp"
    "// Generated from a script by qx_embed_script; do not edit.\n"
    "#include \"${QX_EMBED_SYMBOL}.h\"\n"
    "extern const unsigned char ${QX_EMBED_SYMBOL}[] = {\n  ${bytes}\n};\n"
    "extern const size_t ${QX_EMBED_SYMBOL}_size = ${size};\n")
  file(RENAME "${QX_EMBED_H}.tmp" "${QX_EMBED_H}")
  file(RENAME "${QX_EMBED_CPP}.tmp" "${QX_EMBED_CPP}")
  return()
endif()

set(QX_EMBED_SCRIPT_FILE ${CMAKE_CURRENT_LIST_FILE} CACHE INTERNAL "qx_embed_script helper")

function(qx_embed_script target source symbol)
  cmake_parse_arguments(ARG "STRIP" "NAME" "" ${ARGN})
  get_filename_component(sourcePath ${source} ABSOLUTE)
  get_filename_component(sourceName ${source} NAME)
  if(NOT ARG_NAME)
    set(ARG_NAME "@${sourceName}")
  endif()
  set(stripFlag)
  if(ARG_STRIP)
    set(stripFlag -s)
  endif()
  set(dir ${CMAKE_CURRENT_BINARY_DIR}/embed)
  set(chunk ${dir}/${symbol}.luac)
  add_custom_command(
    OUTPUT ${chunk}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${dir}
    COMMAND scriptc ${stripFlag} -n ${ARG_NAME} -o ${chunk} ${sourcePath}
    DEPENDS scriptc ${sourcePath}
    COMMENT "Compiling script ${sourceName}"
    VERBATIM)
  add_custom_command(
    OUTPUT ${dir}/${symbol}.cpp ${dir}/${symbol}.h
    COMMAND ${CMAKE_COMMAND} -DQX_EMBED_INPUT=${chunk} -DQX_EMBED_CPP=${dir}/${symbol}.cpp
            -DQX_EMBED_H=${dir}/${symbol}.h -DQX_EMBED_SYMBOL=${symbol} -P ${QX_EMBED_SCRIPT_FILE}
    DEPENDS ${chunk} ${QX_EMBED_SCRIPT_FILE}
    COMMENT "Embedding script chunk ${symbol}"
    VERBATIM)
  target_sources(${target} PRIVATE ${dir}/${symbol}.cpp ${dir}/${symbol}.h)
  target_include_directories(${target} PUBLIC ${dir})
endfunction()
