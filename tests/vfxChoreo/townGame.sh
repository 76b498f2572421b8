# Sourced by the town's run scripts here: starts kvgame without a display
# (offscreen GL, sound to a wave file) with its console on a pipe, and
# gives the helpers the scripts drive it with.
#   town_game_start <kvgame> <scratch folder>: sets exe, work, out, pid
#   say <line>: one console line to the game; the game has S_frameShot (below)
#   wait_line <regex>: waits (up to 180 s) for a console line
#   lines: the console so far; fail <message>: the end of it, exit 1
#   town_game_finish: quit, kvgame must end with 0 and no error line
town_game_start() {
  exe=$1; work=$2
  rm -rf "$work"; mkdir -p "$work/runtime" "$work/data/$(basename "$exe")"
  # TOWN_GAME_X11=1 (under withXvfb.sh): a window on the X server instead.
  local video=offscreen gl=libEGL.so.1
  if [ -n "${TOWN_GAME_X11:-}" ]; then video=x11 gl=libGL.so.1; fi
  export XDG_RUNTIME_DIR=$work/runtime XDG_DATA_HOME=$work/data CI=1 SDL_VIDEODRIVER=$video
  printf '[general]\ndrivers = wave\n[wave]\nfile = %s\n' "$work/mixer.wav" >"$work/alsoft.conf"
  export ALSOFT_CONF=$work/alsoft.conf ALSOFT_DRIVERS=wave
  cd "$(dirname "$exe")"
  out=$work/stdout.txt
  rm -f "$work/input"; mkfifo "$work/input"
  LD_PRELOAD="$gl${LD_PRELOAD:+ $LD_PRELOAD}" timeout 600 "$exe" -prefs "$work/data/$(basename "$exe")/prefs.cs" <"$work/input" >"$out" 2>&1 &
  pid=$!
  exec 3>"$work/input"
  trap 'kill "$pid" 2>/dev/null || true' EXIT
  # S_frameShot(name, then): a shot of the first frame drawn after the call into
  # the prefs folder as <name>.png, then the script "then" (a slow machine
  # draws few frames a game second, and a shot reads the last one shown).
  say 'function S_frameShot(%name, %then, %from) { if (%from $= "") %from = $KVControl::worldFrames; if ($KVControl::worldFrames > %from + 1) { screenShot(filePath($Demo::prefsFile) @ "/" @ %name @ ".png", "PNG"); if (%then !$= "") eval(%then); } else schedule(20, 0, S_frameShot, %name, %then, %from); }'
}
. "$(dirname "$0")/../support/gameSession.sh"
say() { printf '%s\n' "$1" >&3; }
town_game_finish() {
  say 'quit();'
  local status=0 bad
  wait "$pid" || status=$?
  exec 3>&-
  [ "$status" = 0 ] || fail "kvgame ended with $status"
  bad=$(lines | grep -v -e '^ALSA lib' -e '^Failed to load profile bitmap ()$' |
    grep -E 'rror|Unable to|Unknown command|wrong number of arguments|[Ff]ailed|not found|is not a member|names no' || true)
  [ -z "$bad" ] || fail "error lines: $bad"
}
