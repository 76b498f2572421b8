# Runs one file-writing case in a scratch copy of its folder:
#   cmake -DRUNNER=kvscript -DCASES=dir -DNAME=x -DWORK=scratch -P runFileCase.cmake
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
file(COPY ${CASES}/ DESTINATION ${WORK}/fileCases PATTERN "*.out" EXCLUDE PATTERN "CMakeLists.txt" EXCLUDE
     PATTERN "*.cmake" EXCLUDE)
execute_process(COMMAND ${RUNNER} fileCases/${NAME}.cs
  WORKING_DIRECTORY ${WORK}
  OUTPUT_VARIABLE out
  ERROR_VARIABLE err
  RESULT_VARIABLE rc)
set(actual "${out}[exit ${rc}]\n")
file(READ ${CASES}/${NAME}.out expected)
if(NOT actual STREQUAL expected)
  message("---- expected (${CASES}/${NAME}.out)\n${expected}---- actual\n${actual}---- stderr\n${err}")
  message(FATAL_ERROR "transcript of ${NAME}.cs differs")
endif()
file(REMOVE_RECURSE ${WORK})
