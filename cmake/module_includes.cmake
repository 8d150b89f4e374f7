# A module may include its own headers and those of the modules it may use:
# the ones it links, and the ones they pass on publicly, as a compiler's
# include path would follow them if each module had its own. The build fails
# on any other include of a module's header, so that the graph written in
# target_link_libraries is the graph the code follows.

# The modules `module` may include, itself among them, as talvorin_<name>
# target names.
function(talvorin_module_reach module out)
  get_target_property(direct ${module} LINK_LIBRARIES)
  set(reach ${module})
  set(queue "")
  foreach(dep IN LISTS direct)
    if(dep MATCHES "^talvorin_" AND NOT dep STREQUAL "talvorin_flags")
      list(APPEND queue ${dep})
    endif()
  endforeach()
  while(queue)
    list(POP_FRONT queue dep)
    if(dep IN_LIST reach)
      continue()
    endif()
    list(APPEND reach ${dep})
    # Private links of a static library appear as $<LINK_ONLY:...> and pass
    # on no headers.
    get_target_property(passed ${dep} INTERFACE_LINK_LIBRARIES)
    foreach(next IN LISTS passed)
      if(next MATCHES "^talvorin_" AND NOT next STREQUAL "talvorin_flags")
        list(APPEND queue ${next})
      endif()
    endforeach()
  endwhile()
  set(${out} ${reach} PARENT_SCOPE)
endfunction()

# Checks, at every build in which a module's file changed, the includes of
# src/<module> for each named module.
function(talvorin_check_module_includes)
  set(rules "")
  set(files "")
  foreach(module IN LISTS ARGN)
    talvorin_module_reach(talvorin_${module} reach)
    list(TRANSFORM reach REPLACE "^talvorin_" "")
    list(JOIN reach "," allowed)
    list(APPEND rules "${module}=${allowed}")
    file(GLOB module_files CONFIGURE_DEPENDS
         ${PROJECT_SOURCE_DIR}/src/${module}/*.cpp ${PROJECT_SOURCE_DIR}/src/${module}/*.hpp)
    list(APPEND files ${module_files})
  endforeach()
  list(JOIN rules ";" rules_text)
  set(stamp ${CMAKE_BINARY_DIR}/module_includes.stamp)
  add_custom_command(OUTPUT ${stamp}
    COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${PROJECT_SOURCE_DIR} "-DRULES=${rules_text}"
            -P ${PROJECT_SOURCE_DIR}/cmake/check_module_includes.cmake
    COMMAND ${CMAKE_COMMAND} -E touch ${stamp}
    DEPENDS ${files} ${PROJECT_SOURCE_DIR}/cmake/check_module_includes.cmake
    COMMENT "Checking that each module includes only the modules it links"
    VERBATIM)
  add_custom_target(module_includes ALL DEPENDS ${stamp})
endfunction()
