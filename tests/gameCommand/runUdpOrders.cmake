# Orders of a client over UDP on 127.0.0.1, carried out by a server in
# another process: its own settlers move, the other team's do not, and build
# orders are placed or refused on the server, each with its answer.
#   -D EXE=<kvgame> -D DATA=<test data> -D WORK=<scratch>
include(${CMAKE_CURRENT_LIST_DIR}/../support/runPair.cmake)
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK}/runtime ${WORK}/data/kvgame)
set(ENV{XDG_RUNTIME_DIR} ${WORK}/runtime)
set(ENV{XDG_DATA_HOME} ${WORK}/data)
set(ENV{CI} 1)
set(server_log ${WORK}/server.log)
run_pair(${EXE} ${DATA}/udpServer.cs ${EXE} ${DATA}/udpClient.cs ${server_log})
file(READ ${server_log} server_stdout)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "the pair ended with ${status}\nclient:\n${client_stdout}\nserver:\n${server_stdout}")
endif()
lines_of(server "${server_stdout}" "S: ")
lines_of(client "${client_stdout}" "C: ")
string(REPLACE ";" "\n" server "${server}")
string(REPLACE ";" "\n" client "${client}")
set(expected_server "S: connect player
S: move Own1 Own2 to 20.250000 30.500000 0.000000 team 1
S: move Own1 to 70.000000 70.000000 0.000000 team 1
S: built Hut at -50.750000 12.500000 0.000000 stock 20
S: build refused: cost 500
S: build refused: blocked by Hut
S: build refused: blocked by Hut
S: team 2
S: build refused: team 2
S: drop client done")
set(expected_client "C: accepted
C: ghosts
C: answer 1 1
C: answer 2 0
C: answer 3 1
C: answer 4 1
C: answer 5 0
C: answer 6 0
C: answer 7 0
C: answer 8 0
C: answer 9 0
C: own1 at 70 70 0, other at 3 1 0")
if(NOT server STREQUAL expected_server OR NOT client STREQUAL expected_client)
  message(FATAL_ERROR "server:\n${server}\n\nclient:\n${client}\n\nclient output:\n${client_stdout}\nserver output:\n${server_stdout}")
endif()
# The orders of settlers the client may not command are refused on the
# server: the other team's settler, and team 1's once it is team 2.
set(refusal "CmdDispatcher: connection [0-9]+ commands none of the objects of its order; refused")
string(FIND "${server_stdout}" "S: team 2" at)
string(SUBSTRING "${server_stdout}" 0 ${at} before)
string(SUBSTRING "${server_stdout}" ${at} -1 after)
if(NOT before MATCHES "${refusal}" OR NOT after MATCHES "${refusal}")
  message(FATAL_ERROR "the server did not refuse each order of others' settlers:\n${server_stdout}")
endif()
