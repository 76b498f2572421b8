#!/usr/bin/env bash
# The town's shadows, without a display: New town from the menu; every
# settler and building starts one shadow selectron (style 1) under its
# ghost, later sweeps start no second one, a settler deleted on the server
# ends its shadow; quit with 0 and no error line.
#   runTownShadows.sh <kvgame> <scratch folder>
set -euo pipefail
exe=$1; work=$2
rm -rf "$work"; mkdir -p "$work/runtime" "$work/data/$(basename "$exe")"
export XDG_RUNTIME_DIR=$work/runtime XDG_DATA_HOME=$work/data CI=1 SDL_VIDEODRIVER=offscreen
printf '[general]\ndrivers = wave\n[wave]\nfile = %s\n' "$work/mixer.wav" >"$work/alsoft.conf"
export ALSOFT_CONF=$work/alsoft.conf ALSOFT_DRIVERS=wave
cd "$(dirname "$exe")"
out=$work/stdout.txt
fail() { echo "FAIL: $*"; tr '\r' '\n' <"$out" | grep -v '^% *$' | tail -60; exit 1; }
lines() { tr '\r' '\n' <"$out"; }
wait_line() {
  local i
  for ((i = 0; i < 1800; i++)); do
    lines | grep -E -e "$1" >/dev/null && return 0
    kill -0 "$pid" 2>/dev/null || { lines | grep -E -e "$1" >/dev/null && return 0; fail "kvgame ended before /$1/"; }
    sleep 0.1
  done
  fail "no console line /$1/ within 180 s"
}
rm -f "$work/input"; mkfifo "$work/input"
LD_PRELOAD="libEGL.so.1${LD_PRELOAD:+ $LD_PRELOAD}" timeout 600 "$exe" -prefs "$work/data/$(basename "$exe")/prefs.cs" <"$work/input" >"$out" 2>&1 &
pid=$!
exec 3>"$work/input"
trap 'kill "$pid" 2>/dev/null || true' EXIT
say() { printf '%s\n' "$1" >&3; }

wait_line '^Demo: main menu$'
say 'function TownShadowSelectron::onActivate(%this, %sel) { $S::on++; }'
say 'function TownShadowSelectron::onDeactivate(%this, %sel) { $S::off++; }'
say 'MainMenuGui::onNewTown();'
wait_line '^Town: ready$'
say 'function S_expected() { %n = 0; for (%i = 0; %i < TownObjects.getCount(); %i++) { %c = TownObjects.getObject(%i).getDataBlock().category; if (%c $= "settlers" || %c $= "buildings") %n++; } return %n; }'
say 'function S_settler() { for (%i = 0; %i < TownObjects.getCount(); %i++) { %o = TownObjects.getObject(%i); if (%o.getDataBlock().getName() $= "SettlerData") return %o; } return 0; }'
say 'function S_report(%tag) { echo("S: " @ %tag SPC $S::on + 0 SPC $S::off + 0 SPC S_expected()); }'
# Three sweeps' time: every settler and building has started its shadow.
say 'schedule(2000, 0, S_report, "first");'
wait_line '^S: first '
read -r _ _ on off expected < <(lines | grep -E '^S: first ' | head -1)
[ "$expected" -gt 0 ] || fail "no settlers or buildings in the town"
[ "$on" = "$expected" ] && [ "$off" = 0 ] || fail "shadows started $on, ended $off, for $expected settlers and buildings"
# More sweeps start no second shadow.
say 'schedule(1500, 0, S_report, "again");'
wait_line '^S: again '
read -r _ _ on2 off2 _ < <(lines | grep -E '^S: again ' | head -1)
[ "$on2" = "$on" ] && [ "$off2" = 0 ] || fail "later sweeps: started $on2, ended $off2"
# A settler that goes takes its shadow with it.
say '%s = S_settler(); %s.delete(); schedule(1500, 0, S_report, "gone");'
wait_line '^S: gone '
read -r _ _ on3 off3 expected3 < <(lines | grep -E '^S: gone ' | head -1)
[ "$off3" = 1 ] && [ "$expected3" = $((expected - 1)) ] && [ "$on3" = "$on" ] || fail "after a settler went: started $on3, ended $off3, objects $expected3"
say 'quit();'
status=0; wait "$pid" || status=$?
exec 3>&-
[ "$status" = 0 ] || fail "kvgame ended with $status"
bad=$(lines | grep -v -e '^ALSA lib' -e '^Failed to load profile bitmap ()$' |
  grep -E 'rror|Unable to|Unknown command|wrong number of arguments|[Ff]ailed|not found|is not a member|names no' || true)
[ -z "$bad" ] || fail "error lines: $bad"
echo "town shadows: $on shadows: ok"
