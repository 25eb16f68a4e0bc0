# Disassembles LIBRARY with OBJDUMP and finds its x87 instructions: on x86
# every mnemonic that begins with "f" is one, bar the "fs" segment prefix.
# EXPECT is NONE or SOME.
execute_process(COMMAND ${OBJDUMP} -d --no-show-raw-insn ${LIBRARY}
                OUTPUT_VARIABLE listing ERROR_VARIABLE errors RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${OBJDUMP} failed on ${LIBRARY}: ${errors}")
endif()
string(REGEX MATCHALL ":\t(f[a-z0-9]*)[ \n][^\n]*" lines "${listing}")
list(FILTER lines EXCLUDE REGEX "^:\tfs ")
list(LENGTH lines count)
string(REGEX MATCHALL "\n[0-9a-f]+ <[^>]+>:" functions "${listing}")
list(LENGTH functions function_count)
message(STATUS "${count} x87 instructions in ${function_count} functions of ${LIBRARY}")
if(function_count EQUAL 0)
  message(FATAL_ERROR "no function found in the listing of ${LIBRARY}")
endif()
if(EXPECT STREQUAL "NONE" AND count GREATER 0)
  list(SUBLIST lines 0 10 first)
  list(JOIN first "\n" first)
  message(FATAL_ERROR "x87 instructions found, for example:\n${first}")
elseif(EXPECT STREQUAL "SOME" AND count EQUAL 0)
  message(FATAL_ERROR "no x87 instruction found: the scan does not see them")
endif()
