# Fails when one of LIBRARIES (a ;-list, read with NM) exports a name of the
# test support (hlv_net_testing, hlv_hostlib_testing): those are linked into
# the tests and benchmarks only, never shipped in a platform library.
set(forbidden "hlv::(TFakeAnswer|TFakeCall|FakeAppServer|ScriptedHostServices)")
foreach(library IN LISTS LIBRARIES)
  execute_process(COMMAND ${NM} -D --defined-only --demangle --format=just-symbols ${library}
                  OUTPUT_VARIABLE out RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "${NM} failed on ${library}")
  endif()
  string(REGEX MATCHALL "[^\n]*${forbidden}[^\n]*" found "${out}")
  if(found)
    list(JOIN found "\n  " found)
    message(FATAL_ERROR "${library} exports test support:\n  ${found}")
  endif()
endforeach()
list(LENGTH LIBRARIES n)
message(STATUS "none of the ${n} libraries exports test support")
