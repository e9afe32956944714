# Plays one script with hlv-script and compares the whole transcript with the
# expected one. Variables (-D):
#   HLV_SCRIPT  the hlv-script program       SCRIPT    the script
#   EXPECTED    the expected transcript      ACTUAL    where this run's transcript goes
#   ARGS        options, separated by "|"    EXIT      the expected exit status
#   STDERR      a regular expression standard error must match (optional)
#   STDOUT      a regular expression the transcript must match (optional);
#               with EXPECTED set to NONE the transcript is not compared whole
#   FORBID      a regular expression the transcript must not match (optional)
# With the environment variable HLV_UPDATE_TRANSCRIPTS set, the run's
# transcript is written over the expected file first: read it line by line
# before committing it.
string(REPLACE "|" ";" args "${ARGS}")
execute_process(
    COMMAND ${HLV_SCRIPT} ${args} ${SCRIPT}
    OUTPUT_VARIABLE out
    ERROR_VARIABLE err
    RESULT_VARIABLE rc
    TIMEOUT 240)
file(WRITE "${ACTUAL}" "${out}")
if(NOT "$ENV{HLV_UPDATE_TRANSCRIPTS}" STREQUAL "" AND NOT EXPECTED STREQUAL "NONE")
  file(WRITE "${EXPECTED}" "${out}")
endif()

set(failed FALSE)
if(NOT "${rc}" STREQUAL "${EXIT}")
  message(SEND_ERROR "hlv-script exited with ${rc}, expected ${EXIT}. Standard error:\n${err}")
  set(failed TRUE)
endif()
if(DEFINED STDERR AND NOT "${STDERR}" STREQUAL "" AND NOT "${err}" MATCHES "${STDERR}")
  message(SEND_ERROR "standard error does not match \"${STDERR}\":\n${err}")
  set(failed TRUE)
endif()
if(DEFINED STDOUT AND NOT "${STDOUT}" STREQUAL "" AND NOT "${out}" MATCHES "${STDOUT}")
  message(SEND_ERROR "the transcript does not match \"${STDOUT}\":\n${out}")
  set(failed TRUE)
endif()
if(DEFINED FORBID AND NOT "${FORBID}" STREQUAL "" AND "${out}" MATCHES "${FORBID}")
  message(SEND_ERROR "the transcript matches \"${FORBID}\", which it must not:\n${out}")
  set(failed TRUE)
endif()
if(EXPECTED STREQUAL "NONE")
  if(failed)
    message(FATAL_ERROR "transcript test failed")
  endif()
  return()
endif()
if(NOT EXISTS "${EXPECTED}")
  message(FATAL_ERROR "no expected transcript ${EXPECTED}; this run's is in ${ACTUAL}")
endif()
file(READ "${EXPECTED}" expected)
if(NOT "${out}" STREQUAL "${expected}")
  find_program(DIFF diff)
  if(DIFF)
    execute_process(COMMAND ${DIFF} -u "${EXPECTED}" "${ACTUAL}" OUTPUT_VARIABLE d)
    message("${d}")
  endif()
  message(SEND_ERROR "the transcript differs from ${EXPECTED} (this run's: ${ACTUAL})")
  set(failed TRUE)
endif()
if(failed)
  message(FATAL_ERROR "transcript test failed")
endif()
