# The game, server and client, on the lake map: a settler's day through the
# node functions and the built-in nodes.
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
file(COPY ${CONTENT}/game/xml/application.xml ${DATA}/nodes/ai_manager.xml DESTINATION ${WORK}/game/xml)
file(COPY ${DATA}/settlerNodes.cs DESTINATION ${WORK})
run(${WORK}/${name} settlerNodes.cs)
string(REPLACE "\r" "\n" out "${run_out}")
foreach(line "T: connect \\[\\]" "T: character 1" "T: attached 1"
    "T: alive 1 sees work 1 hungry 0 threat 0 attacked 0" "T: homeless 1 planned 1" "T: at work 1" "T: idled 1"
    "T: goes home planned 1" "T: home 1" "T: hungry 1 jobless 1")
  if(NOT out MATCHES "\n${line}\n")
    message(FATAL_ERROR "missing \"${line}\":\n${out}")
  endif()
endforeach()
