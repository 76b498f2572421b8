#!/usr/bin/env bash
# The town's selection ring, without a display: New town from the menu, a
# settler selected (a selectron plays under its ghost: its state goes
# active and a zodiac is under it), the selection emptied (the ring's
# selectron deselects and goes), quit with 0 and no error line.
#   runTownRing.sh <kvgame> <scratch folder>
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
say 'MainMenuGui::onNewTown();'
wait_line '^Town: ready$'
say 'function R_settler() { for (%i = 0; %i < TownObjects.getCount(); %i++) { %o = TownObjects.getObject(%i); if (%o.getDataBlock().getName() $= "SettlerData") return %o; } return 0; }'
say 'function TownRingSelectron::onActivate(%this, %sel) { echo("R: ring active " @ %sel.getClassName() SPC (%sel == $Town::ring[$R::obj])); }'
say 'function TownRingSelectron::onDeactivate(%this, %sel) { echo("R: ring deactivated"); }'
say '$R::obj = R_settler(); $Town::selection = $R::obj.getId(); townSelectionChanged(); echo("R: selected " @ isObject($R::obj));'
wait_line '^R: selected 1$'
wait_line '^R: ring active vfxSelectron 1$'
say '$R::ring = $Town::ring[$R::obj]; $Town::selection = ""; townSelectionChanged();'
say 'function R_gone() { if (!isObject($R::ring)) echo("R: ring gone"); else schedule(100, 0, R_gone); }'
say 'R_gone();'
wait_line '^R: ring deactivated$'
wait_line '^R: ring gone$'
say 'quit();'
status=0; wait "$pid" || status=$?
exec 3>&-
[ "$status" = 0 ] || fail "kvgame ended with $status"
bad=$(lines | grep -v -e '^ALSA lib' -e '^Failed to load profile bitmap ()$' |
  grep -E 'rror|Unable to|Unknown command|wrong number of arguments|[Ff]ailed|not found|is not a member|names no' || true)
[ -z "$bad" ] || fail "error lines: $bad"
echo "town ring: ok"
