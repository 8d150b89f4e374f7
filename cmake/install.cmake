# What `cmake --install` and the packages carry.
include(GNUInstallDirs)

set(talvorin_docs
  docs/building.md
  docs/development.md
  docs/fleet.md
  docs/launcher.md
  docs/methodology.md
  docs/run-cost.md
)

if(WIN32)
  # A Windows user unpacks the .zip and finds the programs beside the
  # documentation, as text files that any editor opens. The texts are made
  # when installing, so that only packaging needs a manual-page renderer.
  install(TARGETS talvorin talvorin-launch RUNTIME DESTINATION .)
  find_program(TALVORIN_MANDOC mandoc)
  set(plain_text_dir ${CMAKE_CURRENT_BINARY_DIR}/plain-text)
  set(plain_text_script ${CMAKE_CURRENT_SOURCE_DIR}/cmake/plain_text.cmake)
  foreach(source IN ITEMS README.md ${talvorin_docs})
    get_filename_component(name ${source} NAME_WE)
    get_filename_component(directory ${source} DIRECTORY)
    install(CODE "execute_process(COMMAND \"${CMAKE_COMMAND}\"
      -DINPUT=${CMAKE_CURRENT_SOURCE_DIR}/${source} -DOUTPUT=${plain_text_dir}/${directory}/${name}.txt
      -P ${plain_text_script} COMMAND_ERROR_IS_FATAL ANY)")
  endforeach()
  if(TALVORIN_MANDOC)
    install(CODE "execute_process(COMMAND \"${CMAKE_COMMAND}\"
      -DINPUT=${CMAKE_CURRENT_SOURCE_DIR}/docs/talvorin.1 -DOUTPUT=${plain_text_dir}/talvorin.txt
      -DMANDOC=${TALVORIN_MANDOC} -P ${plain_text_script} COMMAND_ERROR_IS_FATAL ANY)")
  else()
    install(CODE "message(FATAL_ERROR \"mandoc is needed to render the manual page as text (Debian: mandoc)\")")
  endif()
  install(FILES ${plain_text_dir}/README.txt ${plain_text_dir}/talvorin.txt DESTINATION .)
  install(DIRECTORY ${plain_text_dir}/docs/ DESTINATION docs)
else()
  install(TARGETS talvorin talvorin-launch RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  install(FILES docs/talvorin.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  # The page describes both programs; `man talvorin-launch` opens it too.
  install(CODE "file(CREATE_LINK talvorin.1
    \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_MANDIR}/man1/talvorin-launch.1\" SYMBOLIC)")
  install(FILES README.md ${talvorin_docs} DESTINATION ${CMAKE_INSTALL_DOCDIR})
  install(PROGRAMS ${CMAKE_CURRENT_BINARY_DIR}/src/report_tool/talvorin-report
          DESTINATION ${CMAKE_INSTALL_BINDIR})
  install(DIRECTORY src/report_tool/talvorin_report DESTINATION ${CMAKE_INSTALL_DATADIR}/talvorin
          FILES_MATCHING PATTERN "*.py" PATTERN __pycache__ EXCLUDE)
  install(FILES docs/talvorin-report.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endif()

# Packages: a .deb and a .tar.gz for Linux, a .zip for Windows, each named with
# the project's version and the target's architecture.
if(TALVORIN_X86_64)
  set(package_architecture x86_64)
elseif(CMAKE_SYSTEM_PROCESSOR MATCHES "^(aarch64|ARM64|arm64)$")
  set(package_architecture arm64)
else()
  string(TOLOWER "${CMAKE_SYSTEM_PROCESSOR}" package_architecture)
endif()
string(TOLOWER "${CMAKE_SYSTEM_NAME}" package_system)

set(CPACK_PACKAGE_NAME talvorin)
set(CPACK_PACKAGE_VENDOR "The talvorin developers")
set(CPACK_PACKAGE_CONTACT "The talvorin developers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "rates how well a machine suits linear-programming solver work")
set(CPACK_PACKAGE_DESCRIPTION "talvorin measures memory latency, memory bandwidth and a \
simplex-style kernel, turns them into three sub-scores, a composite score and a letter tier, \
and prints a console report or one JSON line for scripts.")
set(CPACK_PACKAGE_FILE_NAME talvorin-${PROJECT_VERSION}-${package_system}-${package_architecture})
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# talvorin-report; dpkg-shlibdeps adds the libraries of the other two.
set(CPACK_DEBIAN_PACKAGE_DEPENDS python3)
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS python3-matplotlib)
if(WIN32)
  set(CPACK_GENERATOR ZIP)
else()
  set(CPACK_GENERATOR DEB TGZ)
endif()
include(CPack)
