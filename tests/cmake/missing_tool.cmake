# Configures the project with its tests where CMake cannot find CLP (its
# pkg-config search turned off), then runs the needs_clp test that stands in
# for the solve tests: it must fail, naming the skip, and be reported as
# skipped once TALVORIN_ALLOW_SKIPS names it.
#   cmake -DSOURCE=... -DBUILD=... -DGENERATOR=... -DCOMPILER=... -DCTEST=... -P missing_tool.cmake
execute_process(
  COMMAND ${CMAKE_COMMAND} -S ${SOURCE} -B ${BUILD} -G ${GENERATOR}
          -DCMAKE_CXX_COMPILER=${COMPILER} -DCMAKE_BUILD_TYPE=RelWithDebInfo
          -DTALVORIN_BUILD_TESTS=ON -DCMAKE_DISABLE_FIND_PACKAGE_PkgConfig=ON
  RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE out)
if(NOT status EQUAL 0 OR NOT out MATCHES "talvorin-solve: not built, because CLP was not found")
  message(FATAL_ERROR "configuring without CLP did not go as expected:\n${out}")
endif()

set(ENV{TALVORIN_ALLOW_SKIPS} "")
execute_process(COMMAND ${CTEST} --test-dir ${BUILD} -R "^needs_clp$" --output-on-failure
                RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE out)
if(status EQUAL 0 OR NOT out MATCHES "TALVORIN_ALLOW_SKIPS=clp would skip it")
  message(FATAL_ERROR "needs_clp did not fail, naming its skip:\n${out}")
endif()

set(ENV{TALVORIN_ALLOW_SKIPS} "chromium,clp")
execute_process(COMMAND ${CTEST} --test-dir ${BUILD} -R "^needs_clp$"
                RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE out)
if(NOT status EQUAL 0 OR NOT out MATCHES "needs_clp[ .*]+Skipped")
  message(FATAL_ERROR "needs_clp was not skipped when allowed:\n${out}")
endif()
