# Runs one program and checks how it ends. Variables (-D):
#   COMMAND  the program and its arguments, separated by "|"
#   EXIT     the exit status it must give
#   STDERR   a regular expression its standard error must match
string(REPLACE "|" ";" command "${COMMAND}")
execute_process(COMMAND ${command} OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE rc TIMEOUT 120)
if(NOT "${rc}" STREQUAL "${EXIT}")
  message(FATAL_ERROR "exit status ${rc}, expected ${EXIT}.\nstdout:\n${out}\nstderr:\n${err}")
endif()
if(NOT "${err}" MATCHES "${STDERR}")
  message(FATAL_ERROR "standard error does not match \"${STDERR}\":\n${err}")
endif()
