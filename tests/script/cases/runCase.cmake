# Runs one transcript case: cmake -DKVSCRIPT=... -DCASES=... -DNAME=... -DWORK=... -P runCase.cmake
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
file(COPY ${CASES}/ DESTINATION ${WORK}/cases PATTERN "*.out" EXCLUDE PATTERN "CMakeLists.txt" EXCLUDE
     PATTERN "runCase.cmake" EXCLUDE)
execute_process(COMMAND ${KVSCRIPT} cases/${NAME}.cs
  WORKING_DIRECTORY ${WORK}
  OUTPUT_VARIABLE output
  ERROR_VARIABLE errors
  RESULT_VARIABLE status)
file(READ ${CASES}/${NAME}.out expected)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "kvscript exited with ${status}\n${errors}\n--- output ---\n${output}")
endif()
if(NOT output STREQUAL expected)
  file(WRITE ${WORK}/actual.out "${output}")
  execute_process(COMMAND diff -u ${CASES}/${NAME}.out ${WORK}/actual.out OUTPUT_VARIABLE difference)
  message(FATAL_ERROR "transcript differs from ${NAME}.out:\n${difference}")
endif()
file(REMOVE_RECURSE ${WORK})
