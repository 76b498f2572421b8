# The game on a map with a lake: a settler walks round it to a point across.
#   -D EXE=<kvgame> -D KVTERRAIN=<kvterrain> -D CONTENT=<content folder> -D DATA=<test data> -D WORK=<scratch>
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK}/runtime ${WORK}/data/kvgame ${WORK}/game/xml)
set(ENV{XDG_RUNTIME_DIR} ${WORK}/runtime)
set(ENV{XDG_DATA_HOME} ${WORK}/data)
set(ENV{CI} 1)

function(run)
  execute_process(COMMAND ${ARGN} WORKING_DIRECTORY ${WORK} INPUT_FILE /dev/null
    OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE status TIMEOUT 120)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${ARGN} ended with ${status}\n${out}\n${err}")
  endif()
  set(run_out "${out}" PARENT_SCOPE)
endfunction()

# 64 x 64 squares: a plateau 10 units high with a round basin (the lake bed,
# material 0) of 14 squares' radius in the middle.
run(convert -size 65x65 xc:gray\(50%\) -fill black -draw "circle 32,32 32,18" -colorspace Gray -depth 16
    -type Grayscale heights.png)
run(convert -size 65x65 xc:rgb\(1,1,1\) -fill rgb\(0,0,0\) -draw "circle 32,32 32,18" -colorspace Gray -depth 8
    -type Grayscale materials.png)
run(${KVTERRAIN} --heights heights.png --materials materials.png --scale 20 --material textures/sand
    --material textures/grass lake.ter)

# The game in a folder of its own, with its settings and the AI's.
get_filename_component(name ${EXE} NAME)
file(COPY ${EXE} DESTINATION ${WORK})
file(COPY ${CONTENT}/game/xml/application.xml ${DATA}/ai_manager.xml DESTINATION ${WORK}/game/xml)
file(COPY ${DATA}/lakeWalk.cs DESTINATION ${WORK})
run(${WORK}/${name} lakeWalk.cs)
string(REPLACE "\r" "\n" out "${run_out}")
if(NOT out MATCHES "\nL: planned 1\n")
  message(FATAL_ERROR "no path was planned:\n${out}")
endif()
# It arrives at the goal, never stepped into the lake, and went round it
# (the lake reaches 56 units to either side of the straight line).
if(NOT out MATCHES "\nL: arrived -28[34]\\.[0-9]+ -38[34]\\.[0-9]+ [0-9.]+ wet 0 off the line ([0-9]+)\n")
  message(FATAL_ERROR "the settler did not walk round the lake:\n${out}")
endif()
if(CMAKE_MATCH_1 LESS 56)
  message(FATAL_ERROR "the settler kept within ${CMAKE_MATCH_1} units of the line:\n${out}")
endif()
