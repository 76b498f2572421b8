# The game with both sides of the command system: orders travel over the
# local connection and their answers come back.
#   -D EXE=<kvgame> -D DATA=<test data> -D CONTENT=<content folder> -D WORK=<scratch>
set(SCRIPT orders.cs)
set(SETTINGS cmdsys.xml)
set(LINES "O: connect \\[\\]|O: move to 10.000000 20.000000 0.000000 for 0 over 1|O: answer 1 1 in state 1|O: answer 2 0 in state 1|O: answer 3 0 in state 1|O: move to 10.000000 20.000000 0.000000 for 0 over 1|O: answer 4 1 in state 1|O: still connected 11")
include(${CMAKE_CURRENT_LIST_DIR}/../support/runGameScript.cmake)
if(out MATCHES "not found")
  message(FATAL_ERROR "settings missing:\n${out}")
endif()
