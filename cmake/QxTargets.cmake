# qx_folder_files(OUT PATTERN...): the files of the library in the current
#   folder that match the patterns (*.cpp): those of the folder and of its
#   sub-folders without a CMakeLists.txt of their own, which group a family of
#   the library's files (engine/graphics/text). A sub-folder with its own
#   CMakeLists.txt is a library of its own.
function(qx_folder_files out)
  set(folders ${CMAKE_CURRENT_SOURCE_DIR})
  file(GLOB children LIST_DIRECTORIES true CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*)
  list(SORT children)
  foreach(child IN LISTS children)
    if(IS_DIRECTORY ${child} AND NOT EXISTS ${child}/CMakeLists.txt)
      list(APPEND folders ${child})
    endif()
  endforeach()
  set(files)
  foreach(folder IN LISTS folders)
    foreach(pattern IN LISTS ARGN)
      file(GLOB found CONFIGURE_DEPENDS ${folder}/${pattern})
      list(APPEND files ${found})
    endforeach()
  endforeach()
  set(${out} ${files} PARENT_SCOPE)
endfunction()

# qx_library(NAME [DEPS lib...])
#   One static library from the *.cpp files of the current folder (and its
#   family sub-folders, see qx_folder_files), and, when it has *_test.cpp
#   files, one GoogleTest binary NAME_tests that links it.
#   Tests are registered one by one so that ctest runs them in parallel.
function(qx_library name)
  cmake_parse_arguments(ARG "" "" "DEPS;TEST_DEPS" ${ARGN})
  qx_folder_files(sources *.cpp *.c)
  list(FILTER sources EXCLUDE REGEX "_test\\.cpp$")
  add_library(${name} STATIC ${sources})
  target_link_libraries(${name} PUBLIC ${ARG_DEPS})
  qx_tests(${name} DEPS ${name} ${ARG_TEST_DEPS})
endfunction()

# qx_tests(NAME [DEPS lib...] [COST N]): the GoogleTest binary NAME_tests from this folder's *_test.cpp.
#   Its tests carry the label "threads" when QX_THREAD_TESTS lists the binary, else NAME.
#   COST marks long tests (the whole game run as a process): ctest starts them
#   first, so that a fresh build's run does not end on one of them alone.
function(qx_tests name)
  cmake_parse_arguments(ARG "" "COST" "DEPS" ${ARGN})
  qx_folder_files(tests *_test.cpp)
  if(NOT tests)
    return()
  endif()
  add_executable(${name}_tests ${tests})
  target_link_libraries(${name}_tests PRIVATE ${ARG_DEPS} GTest::gmock GTest::gtest_main Threads::Threads)
  qx_batch_compile(${name}_tests)
  # Test code is built to be stepped through whatever the build type: a
  # failing case is debugged there, and at -Og it compiles in less than half
  # the time of -O2. Under the sanitizers -O0 is a fifth faster again and
  # checks the same. The engine under test keeps its own optimisation.
  if(SANITIZE OR TSAN)
    target_compile_options(${name}_tests PRIVATE -O0)
  elseif(NOT CMAKE_BUILD_TYPE STREQUAL "Debug")
    target_compile_options(${name}_tests PRIVATE -Og)
  endif()
  set(label ${name})
  set(cost)
  if(ARG_COST)
    set(cost COST ${ARG_COST})
  endif()
  if(${name}_tests IN_LIST QX_THREAD_TESTS)
    set(label threads)
  endif()
  gtest_discover_tests(${name}_tests
    DISCOVERY_MODE PRE_TEST
    WORKING_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}
    PROPERTIES ENVIRONMENT "QX_SOURCE_DIR=${PROJECT_SOURCE_DIR}" LABELS ${label} ${cost})
endfunction()

# qx_batch_compile(TARGET): with QX_UNITY_BUILD, TARGET's files are compiled
#   QX_UNITY_BATCH to a unit, so that GoogleTest and the engine headers are
#   parsed, and their templates compiled, once a batch rather than once a file.
function(qx_batch_compile target)
  if(QX_UNITY_BUILD)
    set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${QX_UNITY_BATCH})
    # A fixture in a file's anonymous namespace is no longer in the "main
    # file" once a batch includes that file; GCC then warns about the tests
    # derived from it, which is harmless here.
    target_compile_options(${target} PRIVATE $<$<CXX_COMPILER_ID:GNU>:-Wno-subobject-linkage>)
  endif()
endfunction()

# qx_unity_exclude(FILE...): files of the current folder that are compiled on
#   their own, outside any batch: they define file-local helpers, types or
#   constants under the same names as files beside them, which would clash
#   (or, worse, overload each other) in one unit.
function(qx_unity_exclude)
  set_source_files_properties(${ARGN} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
endfunction()

# qx_tool(NAME SOURCES... [DEPS lib...]): a host program in build/bin, with
# the tools' shared command line (tools/common); its name is listed in the
# global property QX_TOOLS for the tests every tool must pass.
function(qx_tool name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE tools_common ${ARG_DEPS})
  set_property(GLOBAL APPEND PROPERTY QX_TOOLS ${name})
endfunction()

# qx_add_subfolders(): adds every subfolder of the current folder that has a
# CMakeLists.txt, in sorted order (tools, benchmarks and test groups).
function(qx_add_subfolders)
  file(GLOB children LIST_DIRECTORIES true CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*)
  list(SORT children)
  foreach(child IN LISTS children)
    if(IS_DIRECTORY ${child} AND EXISTS ${child}/CMakeLists.txt)
      add_subdirectory(${child})
    endif()
  endforeach()
endfunction()
