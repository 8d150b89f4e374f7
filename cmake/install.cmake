# What `cmake --install` and the packages carry.
include(GNUInstallDirs)

set(talvorin_programs talvorin talvorin-launch)
set(talvorin_docs
  docs/architecture.md
  docs/building.md
  docs/development.md
  docs/fleet.md
  docs/installing.md
  docs/launcher.md
  docs/methodology.md
  docs/run-cost.md
  docs/solve.md
  docs/usage.md
  docs/validation.md
)

# Every installed or rendered copy of the manual page is made from this one,
# whose footer carries the project's version.
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
  ${CMAKE_CURRENT_SOURCE_DIR}/docs/talvorin.1 ${CMAKE_CURRENT_SOURCE_DIR}/docs/talvorin-report.1
  ${CMAKE_CURRENT_SOURCE_DIR}/docs/talvorin-solve.1 ${CMAKE_CURRENT_SOURCE_DIR}/packaging/deb/changelog)
file(READ docs/talvorin.1 man_page)
string(REGEX REPLACE "^(\\.TH TALVORIN 1 [0-9-]+) talvorin " "\\1 \"talvorin ${PROJECT_VERSION}\" "
  versioned_man_page "${man_page}")
if(versioned_man_page STREQUAL man_page)
  message(FATAL_ERROR "docs/talvorin.1 must begin with: .TH TALVORIN 1 <date> talvorin ...")
endif()
set(man_page ${CMAKE_CURRENT_BINARY_DIR}/man/talvorin.1)
# Written through a scratch file so that an unchanged page keeps its time
# stamp and rebuilds nothing.
file(WRITE ${man_page}.new "${versioned_man_page}")
file(COPY_FILE ${man_page}.new ${man_page} ONLY_IF_DIFFERENT)
file(REMOVE ${man_page}.new)

if(WIN32)
  # A Windows user unpacks the .zip and finds the programs beside the
  # documentation: the README and the licence as text files that any editor
  # opens, the rest as web pages. They are made when installing, so that only
  # packaging needs a manual-page renderer and Python's markdown.
  install(TARGETS ${talvorin_programs} RUNTIME DESTINATION .)
  find_program(TALVORIN_MANDOC mandoc)
  set(plain_text_dir ${CMAKE_CURRENT_BINARY_DIR}/plain-text)
  set(plain_text_script ${CMAKE_CURRENT_SOURCE_DIR}/cmake/plain_text.cmake)
  # The README of the .zip is written for Windows users; the licence is the
  # same text as everywhere.
  foreach(source_and_text IN ITEMS docs/windows-readme.txt=README.txt LICENSE=LICENSE.txt)
    string(REPLACE "=" ";" source_and_text ${source_and_text})
    list(GET source_and_text 0 source)
    list(GET source_and_text 1 text)
    install(CODE "execute_process(COMMAND \"${CMAKE_COMMAND}\"
      -DINPUT=${CMAKE_CURRENT_SOURCE_DIR}/${source} -DOUTPUT=${plain_text_dir}/${text}
      -P ${plain_text_script} COMMAND_ERROR_IS_FATAL ANY)")
  endforeach()
  # The documents and the manual page as web pages, which keep their tables,
  # code and links readable where text in 80 columns could not; the pictures
  # that fleet.md shows go beside them.
  # The system's Python first, which has Debian's python3-markdown, before
  # any other python3 on PATH (a pyenv or virtualenv one without it).
  find_program(TALVORIN_PYTHON3 python3 PATHS /usr/bin NO_DEFAULT_PATH)
  find_program(TALVORIN_PYTHON3 python3)
  set(markdown_html ${CMAKE_CURRENT_SOURCE_DIR}/cmake/markdown_html.py)
  foreach(source IN ITEMS ${talvorin_docs})
    get_filename_component(name ${source} NAME_WE)
    install(CODE "execute_process(COMMAND \"${TALVORIN_PYTHON3}\" ${markdown_html}
      ${CMAKE_CURRENT_SOURCE_DIR}/${source} ${plain_text_dir}/docs/${name}.html
      RESULT_VARIABLE result)
      if(NOT result EQUAL 0)
        message(FATAL_ERROR \"${source} could not be written as a web page: Python 3 with the \"
          \"markdown module is needed (Debian: python3-markdown)\")
      endif()")
  endforeach()
  if(TALVORIN_MANDOC)
    install(CODE "execute_process(COMMAND \"${TALVORIN_MANDOC}\" -T html ${man_page}
      OUTPUT_FILE ${plain_text_dir}/talvorin.html COMMAND_ERROR_IS_FATAL ANY)")
  else()
    install(CODE "message(FATAL_ERROR \"mandoc is needed to render the manual page (Debian: mandoc)\")")
  endif()
  install(FILES ${plain_text_dir}/README.txt ${plain_text_dir}/LICENSE.txt
    ${plain_text_dir}/talvorin.html DESTINATION .)
  install(DIRECTORY ${plain_text_dir}/docs/ DESTINATION docs)
  install(FILES docs/fleet-report-60.png docs/fleet-report-500.png docs/validate-report.png
    DESTINATION docs)
  # talvorin-report is plain Python, which a Windows user installs from
  # python.org or with winget: the script as talvorin-report.py (so that a
  # double-click and `py` know it), its package beside it.
  set(TALVORIN_REPORT_MODULES .)
  configure_file(src/report_tool/talvorin-report
    ${CMAKE_CURRENT_BINARY_DIR}/windows/talvorin-report.py @ONLY)
  install(FILES ${CMAKE_CURRENT_BINARY_DIR}/windows/talvorin-report.py DESTINATION .)
  install(DIRECTORY src/report_tool/talvorin_report DESTINATION .
          FILES_MATCHING PATTERN "*.py" PATTERN __pycache__ EXCLUDE)
else()
  install(TARGETS ${talvorin_programs} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  # Debian wants manual pages and changelogs compressed, and compressed
  # without a name or time stamp so that a rebuild gives the same bytes.
  find_program(TALVORIN_GZIP gzip REQUIRED)
  function(talvorin_gzip source output)
    execute_process(COMMAND ${TALVORIN_GZIP} -9nc ${source} OUTPUT_FILE ${output}
      COMMAND_ERROR_IS_FATAL ANY)
  endfunction()
  talvorin_gzip(${man_page} ${man_page}.gz)
  install(FILES ${man_page}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  # The page describes both programs; `man talvorin-launch` opens it too.
  install(CODE "file(CREATE_LINK talvorin.1.gz
    \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_MANDIR}/man1/talvorin-launch.1.gz\" SYMBOLIC)")
  install(FILES README.md ${talvorin_docs} DESTINATION ${CMAKE_INSTALL_DOCDIR})
  # The pictures that docs/fleet.md shows, so that its links work where it is installed.
  install(FILES docs/fleet-report-60.png docs/fleet-report-500.png docs/validate-report.png
    DESTINATION ${CMAKE_INSTALL_DOCDIR})
  install(PROGRAMS ${CMAKE_CURRENT_BINARY_DIR}/src/report_tool/install/talvorin-report
          DESTINATION ${CMAKE_INSTALL_BINDIR})
  install(DIRECTORY src/report_tool/talvorin_report DESTINATION ${CMAKE_INSTALL_DATADIR}/talvorin
          FILES_MATCHING PATTERN "*.py" PATTERN __pycache__ EXCLUDE)
  # The fleet health kit of docs/fleet.md: Slurm's measuring job and node
  # check, and the Prometheus alert rule.
  install(PROGRAMS src/report_tool/kit/talvorin-slurm-measure src/report_tool/kit/talvorin-slurm-check
          DESTINATION ${CMAKE_INSTALL_DATADIR}/talvorin/kit)
  install(FILES src/report_tool/kit/talvorin-alerts.yml DESTINATION ${CMAKE_INSTALL_DATADIR}/talvorin/kit)
  set(report_man_page ${CMAKE_CURRENT_BINARY_DIR}/man/talvorin-report.1.gz)
  talvorin_gzip(${CMAKE_CURRENT_SOURCE_DIR}/docs/talvorin-report.1 ${report_man_page})
  install(FILES ${report_man_page} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  # The licence as Debian wants it, with the release history, only in the
  # .deb; the licence as it is everywhere else (see cmake/cpack_generator.cmake).
  set(changelog ${CMAKE_CURRENT_BINARY_DIR}/deb/changelog.gz)
  file(MAKE_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}/deb)
  talvorin_gzip(${CMAKE_CURRENT_SOURCE_DIR}/packaging/deb/changelog ${changelog})
  install(FILES packaging/deb/copyright ${changelog} DESTINATION ${CMAKE_INSTALL_DOCDIR}
    COMPONENT deb EXCLUDE_FROM_ALL)
  install(FILES LICENSE DESTINATION ${CMAKE_INSTALL_DOCDIR} COMPONENT licence)
  # A statically linked .deb (the ARM64 one) says why to lintian, which
  # otherwise reports statically-linked-binary as an error.
  if(TALVORIN_STATIC AND TALVORIN_DEB_PACKAGE)
    install(FILES packaging/deb/static-lintian-overrides RENAME talvorin
      DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides COMPONENT deb EXCLUDE_FROM_ALL)
  endif()

  # talvorin-solve, where it is built, goes into a package of its own, so that
  # installing talvorin never brings in a solver library: component solve,
  # and solve-deb for its Debian copyright file and changelog.
  if(TARGET talvorin-solve)
    set(solve_doc_dir ${CMAKE_INSTALL_DATADIR}/doc/talvorin-solve)
    install(TARGETS talvorin-solve RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT solve)
    foreach(suite netlib kennington)
      install(DIRECTORY src/solve/${suite}/ DESTINATION ${CMAKE_INSTALL_DATADIR}/talvorin/${suite}
              COMPONENT solve)
    endforeach()
    # The --command wrappers for the clp command and glpsol.
    install(PROGRAMS src/solve/wrappers/clp-json src/solve/wrappers/glpsol-json
                     src/solve/wrappers/solve-time
            DESTINATION ${CMAKE_INSTALL_DATADIR}/talvorin/wrappers COMPONENT solve)
    file(READ docs/talvorin-solve.1 solve_man_page)
    string(REGEX REPLACE "^(\\.TH TALVORIN-SOLVE 1 [0-9-]+) talvorin "
      "\\1 \"talvorin ${PROJECT_VERSION}\" " solve_man_page "${solve_man_page}")
    file(WRITE ${CMAKE_CURRENT_BINARY_DIR}/man/talvorin-solve.1 "${solve_man_page}")
    talvorin_gzip(${CMAKE_CURRENT_BINARY_DIR}/man/talvorin-solve.1
                  ${CMAKE_CURRENT_BINARY_DIR}/man/talvorin-solve.1.gz)
    install(FILES ${CMAKE_CURRENT_BINARY_DIR}/man/talvorin-solve.1.gz
            DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT solve)
    install(FILES packaging/deb/talvorin-solve/copyright ${changelog} DESTINATION ${solve_doc_dir}
            COMPONENT solve-deb EXCLUDE_FROM_ALL)
  endif()
endif()

# Packages: a .deb and a .tar.gz for Linux, a .zip for Windows, each named with
# the project's version and the target's architecture.
if(TALVORIN_X86_64)
  set(package_architecture x86_64)
  set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE amd64)
elseif(CMAKE_SYSTEM_PROCESSOR MATCHES "^(aarch64|ARM64|arm64)$")
  set(package_architecture arm64)
  set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE arm64)
else()
  string(TOLOWER "${CMAKE_SYSTEM_PROCESSOR}" package_architecture)
endif()
string(TOLOWER "${CMAKE_SYSTEM_NAME}" package_system)

if(TALVORIN_DEB_PACKAGE)
  # Without dpkg-shlibdeps CPack would build a .deb with no Depends at all.
  find_program(TALVORIN_DPKG_SHLIBDEPS dpkg-shlibdeps)
  find_program(TALVORIN_FILE file)
  if(NOT TALVORIN_STATIC AND NOT (TALVORIN_DPKG_SHLIBDEPS AND TALVORIN_FILE))
    message(FATAL_ERROR "The .deb's Depends come from dpkg-shlibdeps and file; install them with "
      "./tools/install-deps.sh package and run the workflow again")
  endif()
endif()

set(talvorin_maintainer "talvorin developers <talvorin@users.noreply.github.com>")
file(STRINGS packaging/deb/changelog changelog_top LIMIT_COUNT 1)
if(NOT changelog_top MATCHES "^talvorin \\(${PROJECT_VERSION}\\) ")
  message(FATAL_ERROR "packaging/deb/changelog has no entry for ${PROJECT_VERSION} at the top")
endif()

set(CPACK_PACKAGE_NAME talvorin)
set(CPACK_PACKAGE_VENDOR "The talvorin developers")
set(CPACK_PACKAGE_CONTACT "${talvorin_maintainer}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "rates how well a machine suits linear-programming solver work")
# Debian shows each line as it is; keep them within 80 columns.
set(CPACK_PACKAGE_DESCRIPTION "talvorin measures memory latency, memory bandwidth and a
simplex-style kernel, turns them into three sub-scores, a composite score
and a letter tier, and prints a console report or one JSON line for scripts.")
set(CPACK_PACKAGE_FILE_NAME talvorin-${PROJECT_VERSION}-${package_system}-${package_architecture})
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${talvorin_maintainer}")
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
# talvorin-report; dpkg-shlibdeps adds the libraries of the other two.
set(CPACK_DEBIAN_PACKAGE_DEPENDS python3)
# Only the fleet page's chart needs matplotlib and only the statistics SciPy;
# as a Recommends matplotlib brought a compiler and 192 packages into a
# minimal image.
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "python3-matplotlib, python3-scipy")
set(CPACK_PROJECT_CONFIG_FILE ${CMAKE_CURRENT_SOURCE_DIR}/cmake/cpack_generator.cmake)
set(CPACK_TALVORIN_BINARY_DIR ${CMAKE_CURRENT_BINARY_DIR})
# A statically linked program depends on no package.
if(NOT TALVORIN_STATIC)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
endif()
if(WIN32)
  set(CPACK_GENERATOR ZIP)
else()
  set(CPACK_GENERATOR DEB TGZ)
endif()
include(CPack)

# The second .deb, talvorin-solve, made by `cpack --config CPackSolveConfig.cmake`
# (the package-solve preset): CPack's configuration for the first, with the
# name, the description and the components changed. dpkg-shlibdeps gives it
# its Depends, CLP's library among them.
if(TARGET talvorin-solve AND NOT WIN32)
  file(READ ${CMAKE_CURRENT_BINARY_DIR}/CPackConfig.cmake solve_cpack_config)
  string(APPEND solve_cpack_config "
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME talvorin-solve)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY \"times a real LP solver beside the talvorin score\")
set(CPACK_PACKAGE_DESCRIPTION \"talvorin-solve solves netlib LP instances, larger Kennington ones, or the
user's own, with COIN-OR CLP (dual, primal or barrier, with the clp command's
settings) or GLPK on one thread, one copy or many at once, or times any solver
command, and reports the best time of each with its processor time and the
machine's facts, so that talvorin's score can be checked against real solver
work.\")
set(CPACK_DEBIAN_PACKAGE_DEPENDS \"\")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS talvorin)
set(CPACK_DEBIAN_PACKAGE_SECTION science)
set(CPACK_PROJECT_CONFIG_FILE \"\")
set(CPACK_INSTALL_CMAKE_PROJECTS
  \"${CMAKE_CURRENT_BINARY_DIR};talvorin;solve;/\"
  \"${CMAKE_CURRENT_BINARY_DIR};talvorin;solve-deb;/\")
")
  file(WRITE ${CMAKE_CURRENT_BINARY_DIR}/CPackSolveConfig.cmake "${solve_cpack_config}")
endif()
