#!/usr/bin/env bash
# The town through the mission lighting pass, without a display:
#   runLightingTown.sh <kvgame> <scratch folder>
# The first start lights the town (the loading screen's lighting line) and
# saves its cache in "lighting" under the user data folder; the second start
# loads that file and touches it; a damaged file is refused with a line and
# the town lit afresh; a pass started while one runs stops the first (one
# pass ends); a mission named "../../x.mis" writes its cache only inside the
# cache folder; a building moved by the world editor relights its shadow.
set -euo pipefail
exe=$1; work=$2
rm -rf "$work"; mkdir -p "$work/runtime" "$work/data/$(basename "$exe")"
export XDG_RUNTIME_DIR=$work/runtime XDG_DATA_HOME=$work/data CI=1 SDL_VIDEODRIVER=offscreen
printf '[general]\ndrivers = wave\nchannels = mono\nfrequency = 11025\n[wave]\nfile = %s\n' "$work/mixer.wav" >"$work/alsoft.conf"
export ALSOFT_CONF=$work/alsoft.conf ALSOFT_DRIVERS=wave
if [ -n "${ASAN_OPTIONS:-}" ]; then export ASAN_OPTIONS="$ASAN_OPTIONS:detect_leaks=0"; fi
prefs=$work/data/$(basename "$exe")/prefs.cs
cd "$(dirname "$exe")"
out=$work/stdout.txt
pid=""
. "$(dirname "$0")/../support/gameSession.sh"
count() { lines | grep -c -E -e "$1" || true; }
start_game() {
  rm -f "$work/input"; mkfifo "$work/input"
  LD_PRELOAD="libEGL.so.1${LD_PRELOAD:+ $LD_PRELOAD}" timeout 600 "$exe" -prefs "$prefs" <"$work/input" >"$out" 2>&1 &
  pid=$!
  exec 3>"$work/input"
  wait_line '^Demo: main menu$'
  type_line 'MainMenuGui::onNewTown();'
  wait_line '^Town: ready$'
}
stop_game() {
  type_line 'quit();'
  local status=0; wait "$pid" || status=$?
  pid=""
  exec 3>&-
  [ "$status" = 0 ] || fail "kvgame ended with $status"
  cp "$out" "$work/stdout.$1.txt"
}
trap '[ -n "$pid" ] && kill "$pid" 2>/dev/null || true' EXIT
saved_file() { lines | sed -n "s/^Successfully saved mission lighting file: '\(.*\)'$/\1/p" | tail -1; }
folder=$work/data/$(basename "$exe")/lighting

# First start: lit and saved in the cache folder, the loading screen said so.
start_game
wait_line '^Successfully saved mission lighting file: '
lines | grep '^Demo: loading 90% Lighting the mission$' >/dev/null || fail "the loading screen showed no lighting step"
lines | grep '^  Starting DOZ based scene lighting\.\.\.$' >/dev/null || fail "no vector-light sub-pass"
file=$(saved_file)
case $file in "$folder"/town_*.ml) ;; *) fail "cache file $file is not in $folder" ;; esac
[ -s "$file" ] || fail "no cache file $file"
stop_game first

# Second start: loaded from the cache, not lit, and the file's time is now.
touch -d '2020-01-01' "$file"
start_game
wait_line "^ Successfully loaded mission lighting file: '$file'$"
[ "$(count '^Starting scene lighting')" = 0 ] || fail "the town was lit again though its cache was valid"
[ "$(stat -c %Y "$file")" -gt "$(date -d '2021-01-01' +%s)" ] || fail "the cache file was not touched"
stop_game second

# A damaged cache: refused with a line, lit afresh and saved whole again.
size=$(stat -c %s "$file")
head -c $((size / 2)) "$file" >"$work/half" && cat "$work/half" >"$file"
start_game
wait_line "^Mission lighting file '$file' is out of date or damaged; lighting the scene\.$"
wait_line "^Successfully saved mission lighting file: '$file'$"
[ "$(stat -c %s "$file")" = "$size" ] || fail "the relit cache has $(stat -c %s "$file") bytes, not $size"

# A pass started while another runs stops the first: one pass ends.
before=$(count '^Scene lighting complete')
type_line 'function T_lit() { echo("T: lit " @ $SceneLighting::lightingProgress); }'
type_line 'lightScene("", "forceAlways"); echo("T: running " @ lightScene("T_lit", "forceAlways"));'
wait_line '^SceneLighting:: forcing restart of lighting!$'
wait_line '^T: running 1$'
wait_line '^T: lit '
[ "$(count '^Scene lighting complete')" = $((before + 1)) ] || fail "both passes ran to their end"

# A crafted mission name: the cache goes into the cache folder alone.
type_line '$Client::MissionFile = "../../x.mis"; lightScene("T_lit", "forceAlways");'
wait_line '^T: lit ' 2
crafted=$(saved_file)
case $crafted in "$folder"/x_*.ml) ;; *) fail "the crafted name wrote $crafted" ;; esac
stray=$(find "$work" -name 'x_*.ml' -not -path "$folder/*")
[ -z "$stray" ] || fail "cache files outside the folder: $stray"

# A building the world editor moves (the editor moves its ghost at once)
# relights the terrain light map where its shadow was and where it falls now.
type_line 'toggleWorldEditor(1);'
wait_line '^World editor: open$'
type_line 'initContainerRadiusSearch("0 0 0", 100000, $TypeMasks::ShadowCasterObjectType); $T::b = containerSearchNext(); echo("T: moving " @ $T::b.getClassName());'
wait_line '^T: moving '
relit=$(count '^Terrain light map relit over')
type_line 'EWorldEditor.clearSelection(); EWorldEditor.selectObject($T::b); %t = $T::b.getTransform(); $T::b.setTransform(VectorAdd(getWords(%t, 0, 2), "24 0 0") SPC getWords(%t, 3, 6)); EWorldEditor.rotateSelectedRight(); echo("T: moved");'
wait_line '^T: moved$'
wait_line '^Terrain light map relit over [1-9][0-9]* squares for 2 changed shadow casters' $((relit + 1))
stop_game third
echo "PASS"
