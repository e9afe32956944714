# Compares the defined dynamic symbols of MODULE (read with NM) with the
# global names of the version script MAP: the same set, no more, no fewer.
execute_process(COMMAND ${NM} -D --defined-only --format=just-symbols ${MODULE}
                OUTPUT_VARIABLE out RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "${NM} failed on ${MODULE}")
endif()
string(REGEX MATCHALL "[^\n]+" exported "${out}")
list(SORT exported)

file(READ ${MAP} map)
string(REGEX REPLACE "/\\*[^*]*\\*/" "" map "${map}")
string(REGEX MATCH "global:([^}]*)local:" section "${map}")
string(REGEX MATCHALL "[A-Za-z_][A-Za-z0-9_]*" expected "${CMAKE_MATCH_1}")
list(SORT expected)

if(NOT expected)
  message(FATAL_ERROR "no global names read from ${MAP}")
endif()
if(NOT exported STREQUAL expected)
  message(FATAL_ERROR "the module exports\n  ${exported}\nexpected\n  ${expected}")
endif()
list(LENGTH exported n)
message(STATUS "${MODULE} exports the ${n} entry points of ${MAP}")
