# The game on a map with a lake: a settler walks round it to a point across.
set(SETTINGS ai_manager.xml)
set(SCRIPT lakeWalk.cs)
include(${CMAKE_CURRENT_LIST_DIR}/lakeGame.cmake)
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
