# Read by CPack once for each package it makes. The .deb carries Debian's
# copyright file and changelog, every other package the LICENSE file.
if(CPACK_GENERATOR STREQUAL "DEB")
  set(talvorin_licence_component deb)
else()
  set(talvorin_licence_component licence)
endif()
set(CPACK_INSTALL_CMAKE_PROJECTS
  "${CPACK_TALVORIN_BINARY_DIR};talvorin;Unspecified;/"
  "${CPACK_TALVORIN_BINARY_DIR};talvorin;${talvorin_licence_component};/")
