# The script runner loads no window, sound, image or font library: their
# loading and symbol look-ups would dominate its start-up.
#   cmake -DRUNNER=kvscript -P runnerLibraries.cmake
find_program(READELF readelf REQUIRED)
execute_process(COMMAND ${READELF} -d ${RUNNER} OUTPUT_VARIABLE dynamic RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "readelf failed on ${RUNNER}")
endif()
string(REGEX MATCHALL "Shared library: \\[[^]]+\\]" needed "${dynamic}")
foreach(entry ${needed})
  if(entry MATCHES "SDL|X11|xcb|wayland|pulse|asound|GL|png|jpeg|gif|freetype|fontconfig|vorbis|ogg|theora")
    message(FATAL_ERROR "${RUNNER} needs ${entry}")
  endif()
endforeach()
if(NOT needed)
  message(FATAL_ERROR "no shared libraries listed for ${RUNNER}")
endif()
