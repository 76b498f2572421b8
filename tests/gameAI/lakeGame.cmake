# The game on a map with a lake, for the scripts that include this one: makes
# the map with kvterrain, runs kvgame on SCRIPT (from DATA) with the AI's
# SETTINGS (a path below DATA) in a scratch folder, and leaves its console in
# `out`, lines ending in "\n".
# A SQUARE set by the including script becomes the script's $L::squareSize;
# XML_FILES go beside the settings, FILES beside the game, TEXTURES in its
# "textures" (a client then needs no download of them); with WAVE set the
# sound goes to OpenAL Soft's wave back end, written to ${WORK}/mixer.wav.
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
file(COPY ${CONTENT}/game/xml/application.xml ${DATA}/${SETTINGS} DESTINATION ${WORK}/game/xml)
file(COPY ${DATA}/${SCRIPT} ${FILES} DESTINATION ${WORK})
if(DEFINED TEXTURES)
  file(COPY ${TEXTURES} DESTINATION ${WORK}/textures)
endif()
if(DEFINED XML_FILES)
  file(COPY ${XML_FILES} DESTINATION ${WORK}/game/xml)
endif()
if(WAVE)
  file(WRITE ${WORK}/alsoft.conf "[general]\ndrivers = wave\nchannels = mono\nfrequency = 11025\n[wave]\nfile = ${WORK}/mixer.wav\n")
  set(ENV{ALSOFT_CONF} ${WORK}/alsoft.conf)
  set(ENV{ALSOFT_DRIVERS} wave)
endif()
if(DEFINED SQUARE)
  file(READ ${WORK}/${SCRIPT} script)
  file(WRITE ${WORK}/${SCRIPT} "$L::squareSize = ${SQUARE};\n${script}")
endif()
run(${WORK}/${name} ${SCRIPT})
string(REPLACE "\r" "\n" out "${run_out}")
