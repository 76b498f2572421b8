# Helpers of the cases that run two game processes over UDP.

# The console lines that begin with the prefix, in order. The console window
# draws each line after a carriage return and then redraws the prompt and
# the input being typed, which is no console line.
function(lines_of out text prefix)
  string(REGEX MATCHALL "\r${prefix}[^\r\n]*" found "${text}")
  string(REPLACE "\r" "" found "${found}")
  set(${out} "${found}" PARENT_SCOPE)
endfunction()

# A server and a client over UDP: the server takes port 0 (so that runs side
# by side never share one), its output into the log; the client starts once
# the server has named its port, and is given that port. Sets status and the
# client's output. pair_timeout: seconds for both (120 when unset).
macro(run_pair server_exe server_script client_exe client_script server_log)
  if(NOT pair_timeout)
    set(pair_timeout 120)
  endif()
  execute_process(COMMAND sh -c [[
"$0" "$1" 0 > "$4" 2>&1 &
server=$!
port=
tries=0
while [ $tries -lt 2400 ]; do
  port=$(sed -n 's/.*UDP initialized on port \([1-9][0-9]*\).*/\1/p' "$4" | head -n 1)
  [ -n "$port" ] && break
  kill -0 $server 2>/dev/null || break
  sleep 0.05
  tries=$((tries + 1))
done
if [ -z "$port" ]; then
  echo "the server named no port"
  kill $server 2>/dev/null
  wait $server
  exit 90
fi
"$2" "$3" $port
status=$?
wait $server
exit $status]] ${server_exe} ${server_script} ${client_exe} ${client_script} ${server_log}
    INPUT_FILE /dev/null OUTPUT_VARIABLE client_stdout ERROR_VARIABLE client_stderr RESULT_VARIABLE status
    TIMEOUT ${pair_timeout})
endmacro()
