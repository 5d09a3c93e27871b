# Run by ctest: one test entry for each property each reader script names. A script that cannot name them (a
# reader missing) is one entry that runs it whole, and fails saying what is missing.
foreach(script IN LISTS interop_scripts)
  set(path ${interop_folder}/${script}.py)
  execute_process(COMMAND ${interop_python} ${path} --list RESULT_VARIABLE listed OUTPUT_VARIABLE names
                  ERROR_QUIET)
  string(REGEX REPLACE "\n$" "" names "${names}")
  string(REPLACE "\n" ";" names "${names}")
  if(listed EQUAL 0 AND NOT names STREQUAL "")
    foreach(name IN LISTS names)
      add_test(interop.${script}.${name} "${interop_python}" "${path}" "${interop_converter}" "${name}")
    endforeach()
  else()
    add_test(interop.${script} "${interop_python}" "${path}" "${interop_converter}")
  endif()
endforeach()
