# Runs one script case through kvscript and compares its console transcript,
# followed by the line "[exit N]", with the expected file.
#   cmake -DRUNNER=kvscript -DSCRIPT=cases/x.cs -DEXPECTED=cases/x.out [-DDSO_DIR=dir] -P runCase.cmake
# With -DPLAIN=1 the run keeps the plain instruction form (KV_SCRIPT_PLAIN).
# With -DSOURCE_NAME=cases/x.cs the expected transcript belongs to that script
# and SCRIPT is its twin: the name is read as SCRIPT's.
if(DSO_DIR)
  file(MAKE_DIRECTORY ${DSO_DIR})
  set(args --dso ${DSO_DIR} ${SCRIPT})
else()
  set(args ${SCRIPT})
endif()
if(PLAIN)
  set(ENV{KV_SCRIPT_PLAIN} 1)
endif()
execute_process(COMMAND ${RUNNER} ${args} OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE rc)
set(actual "${out}[exit ${rc}]\n")
file(READ ${EXPECTED} expected)
if(SOURCE_NAME)
  string(REPLACE "${SOURCE_NAME}" "${SCRIPT}" expected "${expected}")
endif()
if(NOT actual STREQUAL expected)
  message("---- expected (${EXPECTED})\n${expected}---- actual\n${actual}---- stderr\n${err}")
  message(FATAL_ERROR "transcript of ${SCRIPT} differs")
endif()
