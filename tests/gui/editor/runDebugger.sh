#!/usr/bin/env bash
# Two games, under withXvfb.sh: game A (no window) listens with its telnet
# debugger; game B, played as a person, opens the script debugger from the
# main menu's Editors list, types A's address and password, connects (A's
# loaded scripts fill the file list), picks client/editors/editors.cs (its
# breakable lines come back), clicks the gutter of the first line of
# editorLoadPath (a breakpoint), and A, calling that function, stops there:
# B's view shows the stop line, and the mouse passing over %shippedPath in
# that line shows its value from A. A click in the gutter removes the
# breakpoint, Continue lets A run on and its call returns.
#   runDebugger.sh <kvgame> <scratch folder>
set -euo pipefail
exe=$1; work=$2
rm -rf "$work"; mkdir -p "$work/runtime" "$work/runtimeA" "$work/dataA/$(basename "$exe")" "$work/data/$(basename "$exe")"
export XDG_RUNTIME_DIR=$work/runtime CI=1 ALSOFT_DRIVERS=null
out=$work/stdoutB.txt
prefs=$work/data/$(basename "$exe")/prefs.cs
. "$(dirname "$0")/../../support/gameSession.sh"
cd "$(dirname "$exe")"
file=client/editors/editors.cs
line=$(grep -n '%copy = editorUserCopy(%shippedPath);' "$file" | head -1 | cut -d: -f1)
[ -n "$line" ] || fail "no probe line in $file"
lineCount=$(wc -l <"$file")
port=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')

# ---- game A: no window, its debugger listening ----
outA=$work/stdoutA.txt
mkfifo "$work/inputA"
# Each game has a runtime folder (its instance lock) of its own.
XDG_DATA_HOME=$work/dataA XDG_RUNTIME_DIR=$work/runtimeA SDL_VIDEODRIVER=offscreen LD_PRELOAD="libEGL.so.1${LD_PRELOAD:+ $LD_PRELOAD}" \
  timeout 600 "$exe" -prefs "$work/dataA/$(basename "$exe")/prefs.cs" <"$work/inputA" >"$outA" 2>&1 &
pidA=$!
exec 4>"$work/inputA"
trap 'kill "$pidA" 2>/dev/null || true; [ -n "$pid" ] && kill "$pid" 2>/dev/null || true' EXIT
# in_a <command words...>: runs a gameSession function on game A.
in_a() { local o=$out p=$pid; out=$outA; pid=$pidA; "$@"; out=$o; pid=$p; }
type_a() { printf '%s\n' "$1" >&4; }
in_a wait_line '^Demo: main menu$'
type_a "dbgSetParameters($port, \"secret\", false); echo(\"A: listening\");"
in_a wait_line '^A: listening$'

# ---- game B: the debugger, as a person ----
export XDG_DATA_HOME=$work/data
start_game libGL.so.1
wait_line '^Demo: main menu$'
window=$(xdotool search --sync --onlyvisible --name '^kvgame demo$' | head -1)
xdotool windowactivate --sync "$window" 2>/dev/null || xdotool windowfocus --sync "$window"
type_line 'function T_at(%c) { echo("T: at " @ %c.getName() SPC %c.getGlobalCenter()); }'
# T_row(list or view, row, rows): whether the row shows in the list's
# scroll, a point left in it (x 5) and its middle's y.
type_line 'function T_row(%l, %row, %rows) { %h = getWord(%l.getExtent(), 1) / %rows; %p = %l.getGlobalPosition(); %y = mFloor(getWord(%p, 1) + %row * %h + %h / 2); %s = %l.getParent(); %t = getWord(%s.getGlobalPosition(), 1); echo("T: row " @ (%y > %t + 3 && %y < %t + getWord(%s.getExtent(), 1) - 3) SPC (getWord(%p, 0) + 5) SPC %y); }'
click_at() {
  local n
  n=$(lines | grep -c "^T: at $1 " || true)
  type_line "T_at($1);"
  wait_line "^T: at $1 " $((n + 1))
  read -r x y < <(line_value "at $1")
  xdotool mousemove --window "$window" "$x" "$y" click 1
}
# show_row <list> <row> <rows>: the wheel scrolls until the row shows; sets x y.
show_row() {
  local i visible
  for ((i = 0; i < 60; i++)); do
    local n
    n=$(lines | grep -c '^T: row ' || true)
    type_line "T_row($1, $2, $3);"
    wait_line '^T: row ' $((n + 1))
    read -r visible x y < <(line_value row)
    [ "$visible" = 1 ] && return 0
    xdotool mousemove --window "$window" $((x + 40)) 300 click 5
  done
  fail "row $2 of $1 never showed"
}
click_at MainMenuEditors
wait_line '^Editors: list$'
click_at EditorsOpendebugger
wait_line '^Editors: open debugger$'
click_at DebuggerAddress
xdotool key --window "$window" End $(printf 'BackSpace %.0s' $(seq 30))
xdotool type --window "$window" "127.0.0.1:$port"
click_at DebuggerPassword
xdotool type --window "$window" secret
click_at DebuggerConnectButton
wait_line '^Debugger: Connected\.$'
wait_line '^Debugger: [0-9]+ files$'
type_line "echo(\"T: file \" @ DebuggerFiles.findTextIndex(\"$file\") SPC DebuggerFiles.rowCount());"
wait_line '^T: file '
read -r fileRow fileRows < <(line_value file)
[ "$fileRow" -ge 0 ] || fail "A's file list has no $file"
show_row DebuggerFiles "$fileRow" "$fileRows"
xdotool mousemove --window "$window" $((x + 20)) "$y" click 1
wait_line "^Debugger: showing $file$"
wait_line "^Debugger: breakable lines of $file "
# The gutter of the probe line: a breakpoint.
show_row DbgView $((line - 1)) "$lineCount"
xdotool mousemove --window "$window" "$x" "$y" click 1
wait_line "^Debugger: breakpoint set at $line$"
rowY=$y; rowX=$x

# A calls the function and stops on the line; B shows where.
type_a 'echo("A: result " @ editorLoadPath("client/dbgProbe.cs"));'
wait_line "^Debugger: stopped at $file $line$"
type_line 'echo("T: current " @ getField(DbgView.getCurrentLine(), 0) SPC getField(DbgView.getCurrentLine(), 1));'
wait_line '^T: current '
[ "$(line_value current)" = "$file $line" ] || fail "current line [$(line_value current)]"
# The mouse passes along the line until the value of %shippedPath shows.
moves=()
for ((dx = 44; dx < 560; dx += 3)); do moves+=(mousemove --window "$window" $((rowX + dx)) "$rowY" sleep 0.03); done
xdotool "${moves[@]}"
wait_line '^Debugger: value %shippedPath = client/dbgProbe\.cs$'
# The breakpoint off, then A runs on.
xdotool mousemove --window "$window" "$rowX" "$rowY" click 1
wait_line "^Debugger: breakpoint removed at $line$"
click_at DebuggerContinue
wait_line '^Debugger: running$'
in_a wait_line '^A: result client/dbgProbe\.cs$'
type_a 'echo("A: again " @ editorLoadPath("x/y.cs"));'
in_a wait_line '^A: again x/y\.cs$'
check_errors
stop_game
type_a 'quit();'
wait "$pidA" || fail "game A ended with $?"
echo "PASS"
