# Runs PROGRAM with one ARGUMENT; fails unless it ends with status 0 and
# prints whole lines on its standard output that, without the last line
# end, match the regular expression EXPECTED.
execute_process(COMMAND "${PROGRAM}" "${ARGUMENT}"
  RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE errors)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${PROGRAM} ${ARGUMENT} ended with ${status}: ${errors}")
endif()
if(NOT output MATCHES "\n$")
  message(FATAL_ERROR "${PROGRAM} ${ARGUMENT} printed '${output}', not ending with a line end")
endif()
string(REGEX REPLACE "\n$" "" output "${output}")
if(NOT output MATCHES "${EXPECTED}")
  message(FATAL_ERROR "${PROGRAM} ${ARGUMENT} printed '${output}', not matching '${EXPECTED}'")
endif()
