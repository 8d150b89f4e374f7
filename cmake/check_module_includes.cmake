# cmake -DSOURCE_DIR=<repository> -DRULES=<module>=<allowed,...>;... -P check_module_includes.cmake
# Fails, naming each offending line, when a file of src/<module> includes a
# header of a module outside its allowed list.
cmake_minimum_required(VERSION 3.25)

set(failures "")
foreach(rule IN LISTS RULES)
  string(REPLACE "=" ";" parts "${rule}")
  list(GET parts 0 module)
  list(GET parts 1 allowed)
  string(REPLACE "," ";" allowed "${allowed}")
  file(GLOB files ${SOURCE_DIR}/src/${module}/*.cpp ${SOURCE_DIR}/src/${module}/*.hpp)
  foreach(file IN LISTS files)
    file(STRINGS ${file} includes REGEX "^#include \"[a-z_]+/")
    foreach(line IN LISTS includes)
      string(REGEX REPLACE "^#include \"([a-z_]+)/.*" "\\1" included "${line}")
      if(NOT included IN_LIST allowed)
        file(RELATIVE_PATH shown ${SOURCE_DIR} ${file})
        string(APPEND failures
               "\n  ${shown}: ${line}: talvorin_${module} does not link talvorin_${included}")
      endif()
    endforeach()
  endforeach()
endforeach()
if(failures)
  message(FATAL_ERROR "includes across the module graph:${failures}")
endif()
