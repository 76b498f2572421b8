# Runs the game executable for one CTest case.
#   -D EXE=<kvgame> -D CASE=<case> -D DATA=<test data> -D WORK=<scratch folder>
# Every run must end by itself, with exit status 0 unless STATUS says other.

function(run_game out)
  cmake_parse_arguments(R "" "EXE;INPUT;STATUS;DIR" "LAUNCHER;ARGS" ${ARGN})
  if(NOT DEFINED R_STATUS)
    set(R_STATUS 0)
  endif()
  if(NOT R_DIR)
    set(R_DIR ${WORK})
  endif()
  if(NOT R_EXE)
    set(R_EXE ${EXE})
  endif()
  if(NOT R_INPUT)
    set(R_INPUT ${WORK}/empty-input)
    file(WRITE ${R_INPUT} "")
  endif()
  execute_process(COMMAND ${R_LAUNCHER} ${R_EXE} ${R_ARGS}
    INPUT_FILE ${R_INPUT} WORKING_DIRECTORY ${R_DIR}
    OUTPUT_VARIABLE stdout ERROR_VARIABLE stderr RESULT_VARIABLE status
    TIMEOUT 120)
  if(NOT status EQUAL R_STATUS)
    message(FATAL_ERROR "kvgame ${R_ARGS} ended with ${status}\nstdout:\n${stdout}\nstderr:\n${stderr}")
  endif()
  set(${out}_stdout "${stdout}" PARENT_SCOPE)
  set(${out}_stderr "${stderr}" PARENT_SCOPE)
endfunction()

function(expect text pattern)
  if(NOT text MATCHES "${pattern}")
    message(FATAL_ERROR "expected /${pattern}/ in:\n${text}")
  endif()
endfunction()

include(${CMAKE_CURRENT_LIST_DIR}/../support/runPair.cmake)

file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK}/runtime)
# A lock folder of its own, so that runs in parallel do not meet.
set(ENV{XDG_RUNTIME_DIR} ${WORK}/runtime)
# The user data folder, where scripts may write beside the game folder.
set(ENV{XDG_DATA_HOME} ${WORK}/data)
file(MAKE_DIRECTORY ${WORK}/data/kvgame)
set(ENV{CI} 1)

if(CASE STREQUAL "bundled")
  # -quit: the demo ends once its menu is up.
  run_game(run ARGS -quit -prefs ${WORK}/prefs.cs)
  expect("${run_stdout}" "kvgame demo content")
  expect("${run_stdout}" "Build KV-TOWN-SCRIPTS-00001")
  # The shutdown calls the script's onExit.
  expect("${run_stdout}" "kvgame demo content: goodbye")

elseif(CASE STREQUAL "missing-argument")
  # A first word that names no file fails the run with its name.
  run_game(run ARGS no-such-entry.cs -quit STATUS 1)
  expect("${run_stderr}" "Error: Failed to open \"no-such-entry.cs\"\\.\n")
  if(run_stdout MATCHES "kvgame demo content")
    message(FATAL_ERROR "the bundled main.cs ran in place of the named script:\n${run_stdout}")
  endif()
  # A relative name is found in the folder the game was started in.
  run_game(rel ARGS entry.cs one two DIR ${DATA})
  expect("${rel_stdout}" "E: argc 4 script [^\n]*entry.cs first one second two\n")

elseif(CASE STREQUAL "no-entry-script")
  # The executable alone, in a folder without any main.cs.
  file(MAKE_DIRECTORY ${WORK}/alone)
  file(COPY ${EXE} DESTINATION ${WORK}/alone)
  get_filename_component(name ${EXE} NAME)
  run_game(run EXE ${WORK}/alone/${name})
  expect("${run_stderr}" "Error: Failed to open \"main.cs\"\\.\nError: Failed to initialize game, shutting down\\.")

elseif(CASE STREQUAL "entry-word")
  # Run under the word as given: "./" takes its folder, "~/" its mod folder.
  run_game(run ARGS t/main.cs DIR ${DATA})
  expect("${run_stdout}" "F: file t/main.cs dot t/x.cs mod t/y.cs\n")

elseif(CASE STREQUAL "fault-rows")
  # A game folder of its own with a picture and a shape for the rows.
  get_filename_component(name ${EXE} NAME)
  file(MAKE_DIRECTORY ${WORK}/game/rows/rows ${WORK}/game/game/xml)
  file(COPY ${EXE} DESTINATION ${WORK}/game/rows)
  file(COPY ${DATA}/faultRows.cs DESTINATION ${WORK}/game/rows)
  file(COPY_FILE ${DATA}/show_frame_reference.png ${WORK}/game/rows/rows/picture.png)
  file(COPY_FILE ${SHAPES}/box/box.dts ${WORK}/game/rows/rows/box.dts)
  file(COPY_FILE ${SHAPES}/../terrain/demo.ter ${WORK}/game/rows/rows/ground.ter)
  # A real terrain file just outside the game folder.
  file(MAKE_DIRECTORY ${WORK}/game/outside)
  file(COPY_FILE ${SHAPES}/../terrain/demo.ter ${WORK}/game/outside/outside.ter)
  run_game(run EXE ${WORK}/game/rows/${name} ARGS faultRows.cs DIR ${WORK}/game/rows)
  foreach(row "R: export 3000" "R: showShapeLoad picture done" "R: TSStatic picture 0" "R: StaticShape picture 0"
              "R: terrain shape 0" "R: terrain outside 0" "R: deploy nan 0 deploy here 1" "R: rotate done 1"
              "R: selection 1" "R: slider 0 0 -499000 1 -498000"
              "R: border 1" "R: far elevation 1" "R: renderExt 64 32" "R: manager 1 1 0 1" "R: done")
    expect("${run_stdout}" "${row}\n")
  endforeach()
  expect("${run_stdout}" "not a file of the kind asked for")
  expect("${run_stdout}" "TerrainBlock: a border of radius 1e\\+08 [^\n]* has more than 4096 pieces")
  expect("${run_stdout}" "'\\.\\./outside/outside\\.ter' leaves the game folders")

elseif(CASE STREQUAL "task-rows")
  # A game folder whose settings hold a task list of our own.
  get_filename_component(name ${EXE} NAME)
  file(MAKE_DIRECTORY ${WORK}/game/game/xml)
  file(COPY ${EXE} ${DATA}/taskRows.cs DESTINATION ${WORK}/game)
  file(COPY ${DATA}/../../../content/game/xml/application.xml ${DATA}/tasks/tasks.xml DESTINATION ${WORK}/game/game/xml)
  run_game(run EXE ${WORK}/game/${name} ARGS taskRows.cs DIR ${WORK}/game)
  foreach(row "R: running after the broken graph 0" "R: loop running 1" "R: log own-enter enter:row_x own-update" "R: done")
    expect("${run_stdout}" "${row}\n")
  endforeach()
  expect("${run_stdout}" "TaskBuilder: task graph 1 of the task list does not build [^\n]*; the list ends there")

elseif(CASE STREQUAL "master-query")
  # A master of our own (a second process) hears the game's list request.
  run_game(run EXE python3 ARGS ${DATA}/fakeMaster.py ${EXE} ${DATA}/masterQuery.cs)
  expect("${run_stdout}" "M: type [0-9]+ game Town mission Build players 0 255\n")
  expect("${run_stdout}" "Q: status start")
  expect("${run_stdout}" "M: game ended\n")

elseif(CASE STREQUAL "entry-argument")
  run_game(run ARGS ${DATA}/entry.cs one two)
  expect("${run_stdout}" "E: argc 4 script [^\n]*/entry.cs first one second two\n")
  expect("${run_stdout}" "E: build KV-TOWN-SCRIPTS-00001")
  expect("${run_stdout}" "E: portrait 16777216 cave-in 10 building 4 timer fire 29")
  expect("${run_stdout}" "E: materials 1 timeScale 1 fov 90")

elseif(CASE STREQUAL "journal")
  set(journal ${WORK}/data/kvgame/run.journal)
  run_game(record ARGS ${DATA}/journal.cs record ${journal} INPUT ${DATA}/journalInput.txt)
  run_game(play ARGS ${DATA}/journal.cs play ${journal})
  lines_of(recorded "${record_stdout}" "T: ")
  lines_of(played "${play_stdout}" "T: ")
  list(LENGTH recorded count)
  if(count LESS 15)
    message(FATAL_ERROR "the recorded run printed too little:\n${record_stdout}")
  endif()
  if(NOT recorded STREQUAL played)
    string(REPLACE ";" "\n" recorded "${recorded}")
    string(REPLACE ";" "\n" played "${played}")
    message(FATAL_ERROR "the playback differs\nrecorded:\n${recorded}\nplayed:\n${played}")
  endif()
  expect("${played}" "T: typed first at [0-9]+ clock [0-9.]+")

elseif(CASE MATCHES "^screenshot")
  set(shot ${WORK}/data/kvgame/window.png)
  if(CASE STREQUAL "screenshot")
    # SDL loads and unloads the EGL library with the window; held for the whole
    # run, the graphics stack's own blocks stay traceable for the leak checker
    # of the sanitizer build (and its suppressions).
    set(ENV{LD_PRELOAD} "libEGL.so.1 $ENV{LD_PRELOAD}")
    run_game(run ARGS ${DATA}/screenshot.cs ${shot})
  else()
    # A window on an X server of its own, on a display the server picks
    # itself. The GL library is held as the EGL one above.
    set(ENV{SDL_VIDEODRIVER} x11)
    # A system library the X11 window layer loads is unloaded before the leak
    # checker runs, and its blocks can no longer be told from ours: in the
    # sanitizer build this run is checked for errors, not leaks.
    if(DEFINED ENV{ASAN_OPTIONS})
      set(ENV{ASAN_OPTIONS} "$ENV{ASAN_OPTIONS}:detect_leaks=0")
    endif()
    run_game(run LAUNCHER ${WITH_XVFB} env "LD_PRELOAD=libGL.so.1 $ENV{LD_PRELOAD}" ARGS ${DATA}/screenshot.cs ${shot})
  endif()
  expect("${run_stdout}" "Video Init:")
  expect("${run_stdout}" "S: shot ")
  file(READ ${shot} header LIMIT 24 HEX)
  # The signature, the IHDR chunk, then 800 x 600.
  if(NOT header STREQUAL "89504e470d0a1a0a0000000d494844520000032000000258")
    message(FATAL_ERROR "not an 800 x 600 PNG: ${header}")
  endif()
  # What the window showed: the canvas's fill, not an empty buffer.
  execute_process(COMMAND convert ${shot} -format "%[pixel:p{400,300}]" info:
    OUTPUT_VARIABLE pixel RESULT_VARIABLE status)
  if(NOT status EQUAL 0 OR NOT pixel MATCHES "^srgb\\(200,40,40\\)$")
    message(FATAL_ERROR "the shot's centre is '${pixel}', not the canvas's fill srgb(200,40,40)")
  endif()

elseif(CASE STREQUAL "udp-rows")
  # A server whose ghost names a terrain file outside the client's game
  # folders; the file is there, and it is never read.
  get_filename_component(folder ${EXE} DIRECTORY)
  file(MAKE_DIRECTORY ${folder}/../outside)
  file(COPY_FILE ${folder}/terrain/demo.ter ${folder}/../outside/outside.ter)
  set(server_log ${WORK}/server.txt)
  run_pair(${EXE} ${DATA}/rowsServer.cs ${EXE} ${DATA}/rowsClient.cs ${server_log})
  file(REMOVE_RECURSE ${folder}/../outside)
  file(READ ${server_log} server_stdout)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "the pair ended with ${status}\nclient:\n${client_stdout}\nserver:\n${server_stdout}")
  endif()
  expect("${server_stdout}" "S: terrain 1 names \\.\\./outside/outside\\.ter")
  expect("${client_stdout}" "C: accepted")
  expect("${client_stdout}" "TerrainBlock: the file name '\\.\\./outside/outside\\.ter' leaves the game folders")
  expect("${client_stdout}" "C: (error|dropped) ")

elseif(CASE STREQUAL "udp-pair")
  # Two game processes over UDP on the loopback address: the server runs in
  # the background, its output into a file; the client in the foreground.
  set(server_log ${WORK}/server.txt)
  run_pair(${EXE} ${DATA}/netServer.cs ${EXE} ${DATA}/netClient.cs ${server_log})
  file(READ ${server_log} server_stdout)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "the pair ended with ${status}\nclient:\n${client_stdout}\nserver:\n${server_stdout}")
  endif()
  lines_of(server "${server_stdout}" "S: ")
  lines_of(client "${client_stdout}" "C: ")
  string(REPLACE ";" "\n" server "${server}")
  string(REPLACE ";" "\n" client "${client}")
  expect("${server}" "^S: request eve from IP:127.0.0.1\nS: request bob from IP:127.0.0.1\nS: connect bob\nS: data blocks done 5\nS: control 1\nS: drop client done$")
  expect("${client}" "^C: rejected CHR_NAME\nC: accepted\nC: control 1 data ShapeBaseData$")
elseif(CASE STREQUAL "udp-download")
  # A server and a client over UDP, each in a folder of its own (the game
  # works in its executable's folder): the client lacks the shape of the
  # server's data block and fetches it before the block loads.
  get_filename_component(run_dir ${EXE} DIRECTORY)
  get_filename_component(exe_name ${EXE} NAME)
  foreach(side server client)
    file(MAKE_DIRECTORY ${WORK}/${side}/dl)
    file(CREATE_LINK ${EXE} ${WORK}/${side}/${exe_name} COPY_ON_ERROR)
  endforeach()
  file(COPY ${run_dir}/shapes/box DESTINATION ${WORK}/server/dl)
  set(server_log ${WORK}/server.txt)
  run_pair(${WORK}/server/${exe_name} ${DATA}/downloadServer.cs ${WORK}/client/${exe_name} ${DATA}/downloadClient.cs
    ${server_log})
  file(READ ${server_log} server_stdout)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "the pair ended with ${status}\nclient:\n${client_stdout}\nserver:\n${server_stdout}")
  endif()
  lines_of(server "${server_stdout}" "S: ")
  lines_of(client "${client_stdout}" "C: ")
  string(REPLACE ";" "\n" server "${server}")
  string(REPLACE ";" "\n" client "${client}")
  expect("${server}" "^S: connect first\nS: drop [^\n]*\nS: connect second\nS: data blocks done 3\nS: drop client done$")
  expect("${client}" "^C: error ShapeBaseData: Couldn't load shape \"dl/box/box.dts\"\nC: control shape dl/box/box.dts chunks 1$")
  expect("${client_stdout}" "Saving file dl/box/box.dts\\.")
  file(SHA256 ${WORK}/server/dl/box/box.dts want)
  file(SHA256 ${WORK}/client/dl/box/box.dts got)
  if(NOT got STREQUAL want)
    message(FATAL_ERROR "the downloaded shape differs from the server's")
  endif()

elseif(CASE STREQUAL "sound-at-exit")
  # The game in a folder of its own with the sound beside it; sound goes to
  # OpenAL Soft's wave back end.
  get_filename_component(exe_name ${EXE} NAME)
  file(MAKE_DIRECTORY ${WORK}/game)
  file(CREATE_LINK ${EXE} ${WORK}/game/${exe_name} COPY_ON_ERROR)
  file(COPY ${DATA}/../../audio/data/tone440.wav DESTINATION ${WORK}/game) # the audio tests' fixture
  # The 8-bit tone marked as A-law (format tag 6), which the game does not load.
  execute_process(COMMAND python3 -c "import sys; d = bytearray(open(sys.argv[1], 'rb').read()); d[20] = 6; open(sys.argv[2], 'wb').write(d)"
      ${DATA}/../../audio/data/tone440_8bit.wav ${WORK}/game/alaw.wav COMMAND_ERROR_IS_FATAL ANY)
  file(WRITE ${WORK}/alsoft.conf "[general]\ndrivers = wave\nchannels = mono\nfrequency = 11025\n[wave]\nfile = ${WORK}/mixer.wav\n")
  set(ENV{ALSOFT_CONF} ${WORK}/alsoft.conf)
  set(ENV{ALSOFT_DRIVERS} wave)
  run_game(exit EXE ${WORK}/game/${exe_name} ARGS ${DATA}/soundAtExit.cs)
  lines_of(found "${exit_stdout}" "T: ")
  string(REPLACE ";" "\n" found "${found}")
  expect("${found}" "^T: driver 1\nT: playing 1\nT: broken 0 0$")
  if("${exit_stdout}${exit_stderr}" MATCHES "device not closed")
    message(FATAL_ERROR "the sound device was left open at exit:\n${exit_stdout}${exit_stderr}")
  endif()
elseif(CASE STREQUAL "tcp-long-line")
  # A TCP listener in the game and its own peer on a port free a moment ago.
  execute_process(COMMAND python3 -c
      "import socket; s = socket.socket(); s.bind(('127.0.0.1', 0)); print(s.getsockname()[1])"
    OUTPUT_VARIABLE port OUTPUT_STRIP_TRAILING_WHITESPACE)
  run_game(run ARGS ${DATA}/longLine.cs ${port})
  lines_of(found "${run_stdout}" "L: ")
  string(REPLACE ";" "\n" found "${found}")
  expect("${found}" "^L: line first\nL: closed after 1 lines\nL: kept open\nL: quitting$")
  string(REGEX MATCHALL "Conn: a line of more than 65536 bytes" closed "${run_stdout}")
  list(LENGTH closed count)
  if(NOT count EQUAL 1)
    message(FATAL_ERROR "the long line was reported ${count} times:\n${run_stdout}")
  endif()
  if(run_stdout MATCHES "Got bad connected receive event")
    message(FATAL_ERROR "the closed connection's records were delivered:\n${run_stdout}")
  endif()
elseif(CASE STREQUAL "view-loading")
  # The 3-D view with no connection yet draws frames and stays up.
  set(shot ${WORK}/data/kvgame/view.png)
  set(ENV{LD_PRELOAD} "libEGL.so.1 $ENV{LD_PRELOAD}")
  run_game(run ARGS ${DATA}/viewLoading.cs ${shot})
  expect("${run_stdout}" "V: GameTSCtrl")
  expect("${run_stdout}" "V: shot after")
  file(READ ${shot} header LIMIT 24 HEX)
  if(NOT header STREQUAL "89504e470d0a1a0a0000000d494844520000032000000258")
    message(FATAL_ERROR "not an 800 x 600 PNG: ${header}")
  endif()

else()
  message(FATAL_ERROR "unknown case ${CASE}")
endif()
