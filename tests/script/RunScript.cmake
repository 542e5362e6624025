# Runs one corpus script (cmake -P). MODE: source, chunk (compile with scriptc
# first), gc (collector stress) or fail (expects status 1 and compares stderr).
# The script runs in DIR under its bare NAME, so that positions in messages
# read the same in every mode.
set(flags)
if(MATH)
  list(APPEND flags --math)
endif()
set(target ${NAME})
if(MODE STREQUAL "chunk")
  file(MAKE_DIRECTORY ${WORK})
  set(target ${WORK}/${NAME}c)
  execute_process(COMMAND ${SCRIPTC} -o ${target} ${NAME}
                  WORKING_DIRECTORY ${DIR} RESULT_VARIABLE rc ERROR_VARIABLE err)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "scriptc failed on ${NAME}: ${err}")
  endif()
  # A chunk read back and written again must give the same bytes.
  execute_process(COMMAND ${SCRIPTC} -o ${target}2 ${target}
                  WORKING_DIRECTORY ${DIR} RESULT_VARIABLE rc ERROR_VARIABLE err)
  execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${target} ${target}2 RESULT_VARIABLE same)
  if(NOT rc EQUAL 0 OR NOT same EQUAL 0)
    message(FATAL_ERROR "${NAME}: the chunk does not load back to the same bytes ${err}")
  endif()
elseif(MODE STREQUAL "gc")
  list(APPEND flags --gc-stress)
endif()
execute_process(COMMAND ${SCRIPTRUN} ${flags} ${target}
                WORKING_DIRECTORY ${DIR} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
file(READ ${EXPECTED} expected)
if(MODE STREQUAL "fail")
  if(NOT rc EQUAL 1)
    message(FATAL_ERROR "${NAME}: expected exit status 1, got ${rc}")
  endif()
  set(out "${err}")
elseif(NOT rc EQUAL 0)
  message(FATAL_ERROR "${NAME} (${MODE}) failed with status ${rc}:\n${err}\n--- output so far:\n${out}")
endif()
if(NOT out STREQUAL expected)
  file(MAKE_DIRECTORY ${WORK})
  file(WRITE ${WORK}/${NAME}.${MODE}.actual "${out}")
  execute_process(COMMAND diff -u ${EXPECTED} ${WORK}/${NAME}.${MODE}.actual OUTPUT_VARIABLE diff)
  message(FATAL_ERROR "${NAME} (${MODE}): output differs from ${EXPECTED}\n${diff}")
endif()
