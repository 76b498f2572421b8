# The game runs a test script and prints the lines the script's checks expect.
#   -D EXE=<kvgame> -D CONTENT=<content folder> -D DATA=<test data> -D WORK=<scratch>
#   -D SCRIPT=<script in DATA> -D SETTINGS=<settings files in DATA, |-separated, may be empty>
#   -D LINES=<expected lines, |-separated>
string(REPLACE "|" ";" SETTINGS "${SETTINGS}")
string(REPLACE "|" ";" LINES "${LINES}")
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK}/runtime ${WORK}/data/kvgame ${WORK}/game/xml)
set(ENV{XDG_RUNTIME_DIR} ${WORK}/runtime)
set(ENV{XDG_DATA_HOME} ${WORK}/data)
set(ENV{CI} 1)

get_filename_component(name ${EXE} NAME)
file(COPY ${EXE} DESTINATION ${WORK})
file(COPY ${CONTENT}/game/xml/application.xml DESTINATION ${WORK}/game/xml)
foreach(settings ${SETTINGS})
  file(COPY ${DATA}/${settings} DESTINATION ${WORK}/game/xml)
endforeach()
file(COPY ${DATA}/${SCRIPT} DESTINATION ${WORK})
execute_process(COMMAND ${WORK}/${name} ${SCRIPT} WORKING_DIRECTORY ${WORK} INPUT_FILE /dev/null
  OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE status TIMEOUT 120)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "the game ended with ${status}\n${out}\n${err}")
endif()
string(REPLACE "\r" "\n" out "${out}")
foreach(line ${LINES})
  if(NOT out MATCHES "\n${line}\n")
    message(FATAL_ERROR "missing \"${line}\":\n${out}")
  endif()
endforeach()
