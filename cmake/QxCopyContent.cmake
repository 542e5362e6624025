# cmake -DFROM=content -DTO=bin/assets -P QxCopyContent.cmake: copies every
# file below FROM (except its CMakeLists.txt) to the same place below TO.
file(GLOB_RECURSE files RELATIVE ${FROM} ${FROM}/*)
foreach(file IN LISTS files)
  if(NOT file STREQUAL "CMakeLists.txt")
    get_filename_component(folder ${TO}/${file} DIRECTORY)
    file(MAKE_DIRECTORY ${folder})
    file(COPY_FILE ${FROM}/${file} ${TO}/${file} ONLY_IF_DIFFERENT)
  endif()
endforeach()
