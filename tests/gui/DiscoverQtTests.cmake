# Lists a Qt test's functions (its -functions option) and writes one ctest entry a function, PREFIX.<function>,
# each running that function alone in the environment given. Run after the test is built:
#   cmake -D EXECUTABLE=... -D PREFIX=gui.test_x -D ENVIRONMENT="A=1|B=2" -D OUTPUT=... -P DiscoverQtTests.cmake
# ENVIRONMENT holds the entries' variables, apart by '|' (a build command would split a list), also set while
# the functions are listed.
foreach(variable EXECUTABLE PREFIX OUTPUT)
  if(NOT DEFINED ${variable})
    message(FATAL_ERROR "DiscoverQtTests.cmake needs ${variable}")
  endif()
endforeach()

string(REPLACE "|" ";" ENVIRONMENT "${ENVIRONMENT}")
execute_process(COMMAND ${CMAKE_COMMAND} -E env ${ENVIRONMENT} ${EXECUTABLE} -functions
                OUTPUT_VARIABLE listed ERROR_VARIABLE complaints RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "${EXECUTABLE} -functions failed (${result}): ${complaints}")
endif()

string(REPLACE "\n" ";" lines "${listed}")
set(script "")
set(count 0)
foreach(line IN LISTS lines)
  if(line MATCHES "^([A-Za-z_][A-Za-z0-9_]*)\\(\\)$")
    set(function ${CMAKE_MATCH_1})
    set(name ${PREFIX}.${function})
    string(APPEND script "add_test([=[${name}]=] [=[${EXECUTABLE}]=] [=[${function}]=])\n")
    string(APPEND script "set_tests_properties([=[${name}]=] PROPERTIES ENVIRONMENT [=[${ENVIRONMENT}]=])\n")
    math(EXPR count "${count} + 1")
  endif()
endforeach()
if(count EQUAL 0)
  message(FATAL_ERROR "${EXECUTABLE} -functions listed no test function:\n${listed}")
endif()
file(WRITE ${OUTPUT} "${script}")
