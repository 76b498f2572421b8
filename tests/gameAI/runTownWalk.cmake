# The game on a map with a lake: a settler goes to work round it and home again.
set(SETTINGS town/ai_manager.xml)
set(SCRIPT townWalk.cs)
include(${CMAKE_CURRENT_LIST_DIR}/lakeGame.cmake)
foreach(line "T: attached 1" "T: ai name com_settler" "T: leaves home at -484 -384 [0-9.]+ planned 1" "T: at work 1 wet 0" "T: worked 1"
    "T: goes home planned 1" "T: home 1 wet 0")
  if(NOT out MATCHES "\n${line}\n")
    message(FATAL_ERROR "missing \"${line}\":\n${out}")
  endif()
endforeach()
