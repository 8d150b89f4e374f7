# Platform files are named <seam>_<platform>.cpp. For each seam named after
# OS, the target gets the file of the most specific platform that has one:
#   Windows: windows, then none
#   Linux:   linux, then posix, then none
#   macOS:   macos, then posix, then none
#   others:  posix, then none
# and for each seam named after ARCH, <seam>_x86.cpp on x86-64, otherwise
# <seam>_none.cpp. A seam without any fitting file is a configure error.
function(talvorin_platform_sources target)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "" "OS;ARCH")
  if(CMAKE_SYSTEM_NAME STREQUAL "Windows")
    set(os_order windows none)
  elseif(CMAKE_SYSTEM_NAME STREQUAL "Linux")
    set(os_order linux posix none)
  elseif(CMAKE_SYSTEM_NAME STREQUAL "Darwin")
    set(os_order macos posix none)
  else()
    set(os_order posix none)
  endif()
  if(TALVORIN_X86_64)
    set(arch_order x86 none)
  else()
    set(arch_order none)
  endif()
  foreach(kind OS ARCH)
    string(TOLOWER ${kind} order_name)
    foreach(seam IN LISTS arg_${kind})
      set(chosen "")
      foreach(platform IN LISTS ${order_name}_order)
        if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${seam}_${platform}.cpp)
          set(chosen ${seam}_${platform}.cpp)
          break()
        endif()
      endforeach()
      if(NOT chosen)
        message(FATAL_ERROR "no ${seam}_<platform>.cpp in ${CMAKE_CURRENT_SOURCE_DIR} for this system")
      endif()
      target_sources(${target} PRIVATE ${chosen})
    endforeach()
  endforeach()
endfunction()
