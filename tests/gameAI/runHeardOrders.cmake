# The game on the lake map with both sides of the command system: a move
# order, then an attack on a neutral rock whose denial is heard in what the
# mixer wrote.
set(SETTINGS orders/ai_manager.xml)
set(SCRIPT heardOrders.cs)
set(XML_FILES ${CMDSYS})
set(FILES ${SOUND})
set(TEXTURES ${RUN}/textures/sand.png ${RUN}/textures/grass.png)
set(WAVE ON)
include(${CMAKE_CURRENT_LIST_DIR}/lakeGame.cmake)
foreach(line "H: connect \\[\\]" "H: driver 1" "H: ghosts 2 1" "H: Ann walks" "H: Bob walks"
    "H: answer 2 1 Ann move Bob move" "H: vocal DenyVocal playing 1" "H: answer 3 0 Ann move Bob move")
  if(NOT out MATCHES "\n${line}\n")
    message(FATAL_ERROR "missing \"${line}\":\n${out}")
  endif()
endforeach()
string(REGEX MATCHALL "H: vocal" vocals "${out}")
list(LENGTH vocals count)
if(NOT count EQUAL 1)
  message(FATAL_ERROR "${count} vocals played:\n${out}")
endif()
# The loudest sample of the mixer's output: the 440 Hz tone at half scale.
execute_process(COMMAND python3 ${CMAKE_CURRENT_LIST_DIR}/wavPeak.py ${WORK}/mixer.wav
  OUTPUT_VARIABLE peak OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE status)
if(NOT status EQUAL 0 OR peak LESS 0.1)
  message(FATAL_ERROR "the denial was not heard (peak ${peak}, status ${status}):\n${out}")
endif()
