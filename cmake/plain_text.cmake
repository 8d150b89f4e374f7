# cmake -DINPUT=... -DOUTPUT=... -P plain_text.cmake
# Writes INPUT as plain text with CR LF line ends, for the Windows package.
file(READ ${INPUT} text)
string(REPLACE "\r\n" "\n" text "${text}")
string(REPLACE "\n" "\r\n" text "${text}")
file(WRITE ${OUTPUT} "${text}")
