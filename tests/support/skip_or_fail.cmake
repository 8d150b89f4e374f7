# Run by CTest in place of a test set that a missing tool kept from being
# configured. It fails, saying what is missing, unless the skip's name is
# among those in the environment's TALVORIN_ALLOW_SKIPS (separated by spaces,
# commas or semicolons); then it says the set was skipped, which the test's
# SKIP_REGULAR_EXPRESSION turns into CTest's "Skipped".
#   cmake -DNAME=<skip's name> -DREASON=<what is missing> -P skip_or_fail.cmake
cmake_minimum_required(VERSION 3.25)
string(REGEX REPLACE "[ ,;]+" ";" allowed "$ENV{TALVORIN_ALLOW_SKIPS}")
if(NAME IN_LIST allowed)
  message("SKIPPED ${NAME}: ${REASON} (allowed by TALVORIN_ALLOW_SKIPS)")
else()
  message(FATAL_ERROR "${NAME} cannot run: ${REASON}; TALVORIN_ALLOW_SKIPS=${NAME} would skip it")
endif()
