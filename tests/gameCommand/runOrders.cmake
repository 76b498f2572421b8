# The game with both sides of the command system: orders travel over the
# local connection and their answers come back.
#   -D EXE=<kvgame> -D DATA=<test data> -D CONTENT=<content folder> -D WORK=<scratch>
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK}/runtime ${WORK}/data/kvgame ${WORK}/game/xml)
set(ENV{XDG_RUNTIME_DIR} ${WORK}/runtime)
set(ENV{XDG_DATA_HOME} ${WORK}/data)
set(ENV{CI} 1)
get_filename_component(name ${EXE} NAME)
file(COPY ${EXE} DESTINATION ${WORK})
file(COPY ${CONTENT}/game/xml/application.xml ${DATA}/cmdsys.xml DESTINATION ${WORK}/game/xml)
file(COPY ${DATA}/orders.cs DESTINATION ${WORK})
execute_process(COMMAND ${WORK}/${name} orders.cs WORKING_DIRECTORY ${WORK} INPUT_FILE /dev/null
  OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE status TIMEOUT 120)
string(REPLACE "\r" "\n" out "${out}")
if(NOT status EQUAL 0)
  message(FATAL_ERROR "the game ended with ${status}\n${out}\n${err}")
endif()
foreach(line "O: connect \\[\\]" "O: move to 10.000000 20.000000 0.000000 for 0 over 1"
             "O: answer 1 1 in state 1" "O: answer 2 0 in state 1")
  if(NOT out MATCHES "\n${line}\n")
    message(FATAL_ERROR "missing \"${line}\":\n${out}")
  endif()
endforeach()
if(out MATCHES "not found")
  message(FATAL_ERROR "settings missing:\n${out}")
endif()
