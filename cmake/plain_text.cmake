# cmake -DINPUT=... -DOUTPUT=... [-DMANDOC=...] -P plain_text.cmake
# Writes INPUT as plain text with CR LF line ends, for the Windows package. With
# MANDOC, INPUT is a manual page and is rendered first, without the overstrikes
# that terminals show as bold and underline.
if(MANDOC)
  execute_process(COMMAND ${MANDOC} -T ascii ${INPUT} OUTPUT_VARIABLE text RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "${MANDOC} could not render ${INPUT}")
  endif()
  string(ASCII 8 backspace)
  string(REGEX REPLACE "[^\n]${backspace}" "" text "${text}")
else()
  file(READ ${INPUT} text)
endif()
string(REPLACE "\r\n" "\n" text "${text}")
string(REPLACE "\n" "\r\n" text "${text}")
file(WRITE ${OUTPUT} "${text}")
