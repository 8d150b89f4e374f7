# A Release or RelWithDebInfo build whose compile flags carry no optimisation
# level builds a benchmark of unoptimised code, and its figures would be
# silently wrong. CMake keeps such flags in its cache when a configure failed
# before the compiler existed (a cross compiler installed afterwards, say), so
# a later configure of the same build directory would not notice.
function(talvorin_require_optimisation)
  if(CMAKE_CONFIGURATION_TYPES)
    set(configs ${CMAKE_CONFIGURATION_TYPES})
  else()
    set(configs ${CMAKE_BUILD_TYPE})
  endif()
  foreach(config IN LISTS configs)
    string(TOUPPER "${config}" config_upper)
    if(NOT config_upper MATCHES "^(RELEASE|RELWITHDEBINFO)$")
      continue()
    endif()
    separate_arguments(flags NATIVE_COMMAND "${CMAKE_CXX_FLAGS} ${CMAKE_CXX_FLAGS_${config_upper}}")
    # The compilers use the last level given.
    set(level "")
    foreach(flag IN LISTS flags)
      if(flag MATCHES "^[-/]O(fast|[0-3sgzxd]?)$")
        set(level "${flag}")
      endif()
    endforeach()
    if(NOT level MATCHES "^[-/]O(fast|[1-3szx]?)$")
      message(FATAL_ERROR
        "The ${config} compile flags carry no optimisation level "
        "(CMAKE_CXX_FLAGS=\"${CMAKE_CXX_FLAGS}\", "
        "CMAKE_CXX_FLAGS_${config_upper}=\"${CMAKE_CXX_FLAGS_${config_upper}}\"), "
        "so the benchmark would measure unoptimised code. A configure that failed "
        "earlier, for example before the compiler was installed, leaves such flags "
        "in the cache: delete the build directory ${CMAKE_BINARY_DIR} and configure again.")
    endif()
  endforeach()
endfunction()
