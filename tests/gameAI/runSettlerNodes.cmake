# The game, server and client, on the lake map: a settler's day through the
# node functions and the built-in nodes.
set(SETTINGS nodes/ai_manager.xml)
set(SCRIPT settlerNodes.cs)
include(${CMAKE_CURRENT_LIST_DIR}/lakeGame.cmake)
foreach(line "T: connect \\[\\]" "T: character 1" "T: attached 1"
    "T: alive 1 sees work 1 hungry 0 threat 0 attacked 0" "T: homeless 1 planned 1" "T: at work 1" "T: idled 1"
    "T: goes home planned 1" "T: home 1" "T: hungry 1 jobless 1")
  if(NOT out MATCHES "\n${line}\n")
    message(FATAL_ERROR "missing \"${line}\":\n${out}")
  endif()
endforeach()
