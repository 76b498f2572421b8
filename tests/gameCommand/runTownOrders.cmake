# The town over UDP on 127.0.0.1: the town's own server in one process
# (townServer.cs) and a player in another with the town's own client
# scripts (townClient.cs). The player's orders and builds go through the
# command system; the server's town handlers carry out what the player's
# team may do and refuse the rest, and each answer comes back to the
# client's scripts.
#   -D EXE=<kvgame> -D DATA=<test data> -D WORK=<scratch>
include(${CMAKE_CURRENT_LIST_DIR}/../support/runPair.cmake)
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK}/runtime ${WORK}/data/kvgame)
set(ENV{XDG_RUNTIME_DIR} ${WORK}/runtime)
set(ENV{XDG_DATA_HOME} ${WORK}/data)
set(ENV{CI} 1)
# The player's window without a display.
set(ENV{SDL_VIDEODRIVER} offscreen)
set(ENV{LD_PRELOAD} libEGL.so.1)
set(ENV{ALSOFT_DRIVERS} null)
set(server_log ${WORK}/server.log)
set(pair_timeout 360)
run_pair(${EXE} ${DATA}/townServer.cs ${EXE} ${DATA}/townClient.cs ${server_log})
file(READ ${server_log} server_stdout)
string(REPLACE "\r" "\n" client_text "${client_stdout}")
string(REPLACE "\r" "\n" server_text "${server_stdout}")
if(NOT status EQUAL 0)
  message(FATAL_ERROR "the pair ended with ${status}\nclient:\n${client_text}\nserver:\n${server_text}")
endif()
lines_of(client "${client_stdout}" "C: ")
string(REPLACE ";" "\n" client "${client}")
# The goal dialog comes at the start and again from the task button, onto
# the town hall's ghost; the storehouse's ping reaches its ghost; every
# settler throws its shadow. As team 2 the player's own settler is not
# moved nor a house built, and its dialog is refused (none comes before the
# one it asks for back in team 1). The other team's settler is not moved, nor taken along with an own one;
# the town hall is no kind the player builds; a house on the town hall's
# ground is blocked; after a house and a stonecutter the 10 wood left do
# not pay for a farm, and the build menu greys it. A house on ground the
# ring rule finds clear but on cells another footprint holds is red in the
# client's preview (its own grid, green on clear ground) and is refused by
# the server's own footprint test. Each build refusal says why, in the
# town's own words.
set(expected_client "C: town with 12 own settlers and 1 stranger
C: picked own settler 1
C: hud wood 60, Farm: 30 wood greyed 0
C: dialog goal_house: Your settlers need homes. Build a house from the build menu. on the hall 1 image portrait_house in the box 1
C: task button over the hall 1
C: dialog goal_house: Your settlers need homes. Build a house from the build menu. on the hall 1 image portrait_house in the box 1
C: ping 1 on the storehouse
C: stale ping dropped 1
C: settler shadows 13 of 13
C: zoomed out from 2 to 3
C: team 2 answer 0
C: team 2 answer 0
C: alert A House cannot be built there: only the town's own team builds.
C: dialog goal_house: Your settlers need homes. Build a house from the build menu. on the hall 1 image portrait_house in the box 1
C: met dialog goal_house dropped 1
C: answer 1 1
C: answer 2 0
C: answer 3 1
C: answer 4 0
C: alert A Town hall cannot be built there: the town does not build that.
C: answer 5 1
C: answer 6 0
C: alert A House cannot be built there: it is too near the town hall.
C: house at -226 -216
C: preview over held ground red, on clear ground green
C: answer 8 0
C: alert A House cannot be built there: part of its ground is taken, wet or too steep.
C: answer 9 1
C: answer 10 0
C: alert A Farm cannot be built there: it needs 20 more wood.
C: hud wood 10, Farm: 30 wood (needs 20 more wood) greyed 1
C: own settlers arrived, stranger stayed away")
if(NOT client STREQUAL expected_client)
  message(FATAL_ERROR "client:\n${client}\n\nclient output:\n${client_text}\nserver output:\n${server_text}")
endif()
# The joined player's minimap shows the town's icons (the light blue of the
# player's settlers and buildings, which the map's river is not).
string(REGEX MATCH "\rM: minimap ([0-9]+) ([0-9]+) ([0-9]+) ([0-9]+)" map "${client_stdout}")
if(NOT map)
  message(FATAL_ERROR "the client named no minimap:\n${client_text}")
endif()
execute_process(COMMAND convert ${WORK}/data/kvgame/joined.png
    -crop ${CMAKE_MATCH_3}x${CMAKE_MATCH_4}+${CMAKE_MATCH_1}+${CMAKE_MATCH_2} +repage
    -fx "b > 0.95 && g > 0.55 && r < 0.45 ? 1 : 0" -format "%[fx:int(w * h * mean + 0.5)]" info:
  OUTPUT_VARIABLE icon_pixels RESULT_VARIABLE convert_status)
if(NOT convert_status EQUAL 0 OR icon_pixels LESS 40)
  message(FATAL_ERROR "the joined player's minimap shows ${icon_pixels} icon pixels (convert ${convert_status})")
endif()
# Each refusal is the server's, for its reason; the pings and dialogs go to
# the joined player's own connection.
foreach(line
    "Town: ping 1 for Storehouse"
    "S: team 2"
    "S: goal met goal_house"
    "Town: goal dialog refused for connection [0-9]+"
    "CmdDispatcher: connection [0-9]+ commands none of the objects of its order; refused"
    "Town: build refused for team 2"
    "Town: move order to -240 -250 for 2"
    "CmdDispatcher: connection [0-9]+ commands none of the objects of its order; refused"
    "Town: move order to -236 -250 for 1"
    "Town: cannot build TownHallData"
    "Town: placed HouseData [0-9]+ at -226 -216"
    "Town: blocked ground for HouseData at -256"
    "S: held -?[0-9.]+ -?[0-9.]+"
    "Town: blocked footprint for HouseData at "
    "Town: placed StonecutterData [0-9]+ at -250 -310"
    "Town: not enough wood for FarmData")
  if(NOT server_text MATCHES "${line}")
    message(FATAL_ERROR "no server line /${line}/:\n${server_text}")
  endif()
endforeach()
# Neither side met a script fault.
foreach(text client_text server_text)
  if(${text} MATCHES "Unknown command|wrong number of arguments|Unable to find|is not a member")
    string(REGEX MATCH "[^\n]*(Unknown command|wrong number of arguments|Unable to find|is not a member)[^\n]*" bad "${${text}}")
    message(FATAL_ERROR "script fault in ${text}: ${bad}")
  endif()
endforeach()
