# The game runs a train between two stations.
#   -D EXE=<kvgame> -D CONTENT=<content folder> -D DATA=<test data> -D WORK=<scratch>
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK}/runtime ${WORK}/data/kvgame ${WORK}/game/xml)
set(ENV{XDG_RUNTIME_DIR} ${WORK}/runtime)
set(ENV{XDG_DATA_HOME} ${WORK}/data)
set(ENV{CI} 1)

get_filename_component(name ${EXE} NAME)
file(COPY ${EXE} DESTINATION ${WORK})
file(COPY ${CONTENT}/game/xml/application.xml ${DATA}/trainSettings.xml DESTINATION ${WORK}/game/xml)
file(COPY ${DATA}/trainLine.cs DESTINATION ${WORK})
execute_process(COMMAND ${WORK}/${name} trainLine.cs WORKING_DIRECTORY ${WORK} INPUT_FILE /dev/null
  OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE status TIMEOUT 120)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "the game ended with ${status}\n${out}\n${err}")
endif()
string(REPLACE "\r" "\n" out "${out}")
foreach(line "T: station prop 1" "T: stops 11" "T: spawned 1" "T: halted at West" "T: halted at East"
    "T: gone 0 unloaded 16 16")
  if(NOT out MATCHES "\n${line}\n")
    message(FATAL_ERROR "missing \"${line}\":\n${out}")
  endif()
endforeach()
