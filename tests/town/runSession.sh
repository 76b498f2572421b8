#!/usr/bin/env bash
# The bundled town played as a person from the main menu (run under
# withXvfb.sh; CTest town.session):
#   runSession.sh <kvgame> <scratch folder> <stored images folder>
# The first session, recorded as a journal (-jSave): New town by a click,
# the loading screen's lighting line and the pass's lines; a click selects
# a settler (its selection ring starts); a house from the build menu placed
# by clicks, and a click selects it; the fire brought forward from the script
# (townStartFire) burns the house nearest the town hall, its flames show and the settlers put it
# out; a shower (townShower) brings rain and thunder; the "i" key takes the
# camera into the meeting hall, where the outside ambience falls
# (hallAmbience.sh), and out again; F11 opens the world editor, a drag
# moves a tree, Ctrl+S saves, F11 leaves; the town saved to slot 0. The second start: New town loads the edited mission, the tree
# stands where it was put, and the town is lit afresh (the cache the first
# start saved holds the tree's shadow where it stood). The journal, played
# back without a display (playJournal.sh), saves the same game byte for byte.
# Shots: crops against stored images (at most 4% of the pixels may differ by
# more than 10% of the range, 5% in the town's crops, where settlers stroll
# on the real clock; KV_WRITE_REFERENCE=1 stores them). Sounds:
# the chop of the woodcutters' work, the fire alarm and the thunder each
# start while the mix captured by OpenAL Soft's wave back end is loud.
set -euo pipefail
exe=$1; work=$2; images=$3
rm -rf "$work"; mkdir -p "$work/runtime" "$work/data/$(basename "$exe")"
export XDG_RUNTIME_DIR=$work/runtime XDG_DATA_HOME=$work/data CI=1 SDL_VIDEODRIVER=x11
rate=11025
printf '[general]\ndrivers = wave\nchannels = mono\nfrequency = %s\nsample-type = int16\n[wave]\nfile = %s\n' "$rate" "$work/mixer.wav" \
  >"$work/alsoft.conf"
export ALSOFT_CONF=$work/alsoft.conf ALSOFT_DRIVERS=wave
prefs=$work/data/$(basename "$exe")/prefs.cs
shots=$work/data/$(basename "$exe")
out=$work/stdout.txt
here=$(cd "$(dirname "$0")" && pwd)
. "$here/../support/gameSession.sh"
. "$here/playJournal.sh"
. "$here/hallAmbience.sh"
cd "$(dirname "$exe")"

focus() {
  window=$(xdotool search --sync --onlyvisible --name '^kvgame demo$' | head -1)
  xdotool windowactivate --sync "$window" 2>/dev/null || xdotool windowfocus --sync "$window"
}
# A shot three frames on; crop <name> <WxH+X+Y> keeps a part of it.
define_shot() {
  type_line 'function T_shot(%from, %file, %tag) { if ($KVControl::worldFrames > %from + 2) { screenShot(filePath($Demo::prefsFile) @ "/" @ %file, "PNG"); echo("T: shot " @ %tag); } else schedule(20, 0, T_shot, %from, %file, %tag); }'
}
shot() {
  type_line "T_shot(\$KVControl::worldFrames, \"$1.png\", \"$1\");"
  wait_line "^T: shot $1\$"
}
crop() { convert "$shots/$1.png" -crop "$2" +repage "$shots/session_$1.png"; like_image "$shots/session_$1.png" "$images/session_$1.png" ${3:-}; }
# Where a point stands on the 800 x 600 play view, through the control
# camera (fov: its field of view in degrees).
define_screen_of() {
  type_line "function T_screenOf(%p, %fov) { %t = ServerConnection.getControlObject().getTransform(); %d = VectorSub(%p, getWords(%t, 0, 2)); %x = VectorDot(%d, MatrixMulVector(%t, \"1 0 0\")); %y = VectorDot(%d, MatrixMulVector(%t, \"0 1 0\")); %z = VectorDot(%d, MatrixMulVector(%t, \"0 0 1\")); %f = 400 / mTan(mDegToRad(%fov) / 2); return mFloor(400 + %f * %x / %y) SPC mFloor(300 - %f * %z / %y); }"
  type_line 'function T_mid(%o) { %b = %o.getWorldBox(); return VectorScale(VectorAdd(getWords(%b, 0, 2), getWords(%b, 3, 5)), 0.5); }'
}
# The mix between two of the wave file's bytes: its loudest sample (of
# 32768), and the median of the loudest in each tenth of a second.
peak_between() {
  python3 - "$work/mixer.wav" "$1" "$2" "$rate" <<'PY'
import struct, sys
data = open(sys.argv[1], "rb").read()
at = max(data.find(b"data") + 8, int(sys.argv[2]))
at += at & 1
body = data[at:max(at, int(sys.argv[3]))]
s = struct.unpack("<%dh" % (len(body) // 2), body[: len(body) // 2 * 2])
w = int(sys.argv[4]) // 10
peaks = sorted(max(abs(v) for v in s[i:i + w]) for i in range(0, max(len(s) - w + 1, 0), w)) or [0]
print(max(peaks), peaks[len(peaks) // 2])
PY
}
# heard <byte> <what>: the sound that started shortly before that byte of
# the wave file (its console line is read within 0.2 s) is heard: from 0.3 s
# before it to 0.5 s after it the mix peaks at a tenth of full scale and at
# twice the middle of the two seconds before (the rain's level).
heard() {
  local at=$1 bps=$((2 * rate)) before after _
  type_line "schedule(500, 0, echo, \"T: heard $2\");"
  wait_line "^T: heard $2\$"
  read -r _ before < <(peak_between $((at - 23 * bps / 10)) $((at - 3 * bps / 10)))
  read -r after _ < <(peak_between $((at - 3 * bps / 10)) $((at + bps / 2)))
  echo "$2: peak $after, the mix before it $before"
  [ "$after" -ge 3276 ] && [ "$after" -ge $((2 * before)) ] || fail "the $2 is not heard in the mix (peak $after, before it $before)"
}
# Until the last half second of the mix is quiet (a thirtieth of full scale).
wait_quiet() {
  local i size peak _
  for ((i = 0; i < 300; i++)); do
    size=$(stat -c %s "$work/mixer.wav")
    read -r peak _ < <(peak_between $((size - rate)) "$size")
    [ "$peak" -lt 1092 ] && return 0
    sleep 0.1
  done
  fail "the mix never fell quiet"
}
# sound <profile> <what>: the town plays it and it is heard.
sound() {
  wait_line "^T: sound $1 1\$"
  heard "$(stat -c %s "$work/mixer.wav")" "$2"
}

# The first session, up to its quit, recorded as a journal.
journal=$shots/town.jrn
# The ambience stays silent until the shower (its rain and thunder are
# ambience too); the hall's own lamps hold still, so that its shot matches
# a stored image.
printf '$pref::Audio::channelVolume2 = 0;\n$pref::Interior::LightUpdatePeriod = 1000000000;\n' >"$prefs"
start_game libGL.so.1 -jSave "$journal"
wait_line '^Demo: main menu$'
focus
# Every sound the town plays, by its profile's name (the weather's thunder
# through its own line).
type_line "package T_sounds { function alxPlay(%p, %a, %b, %c) { %h = Parent::alxPlay(%p, %a, %b, %c); echo(\"T: sound \" @ %p.getName() SPC (%h > 0)); return %h; } }; activatePackage(T_sounds);"
xdotool mousemove --window "$window" 400 320 click 1
wait_line '^Demo: loading 90% Lighting the mission$'
wait_line '^Successfully saved mission lighting file: '
cache=$(lines | sed -n "s/^Successfully saved mission lighting file: '\(.*\)'$/\1/p" | tail -1)
wait_line '^Town: ready$'
# The fire, the bandits and the showers come only when the test brings them.
type_line '$Town::fireTime = 1e6; $Town::banditTime = 1e6; townStopWeather();'
define_shot
define_screen_of
shot town
crop town 240x160+280+180 20

# A click on a settler selects it and starts its ring; the game's clock
# stands meanwhile, so it stays where it was seen. The settler has no
# building in front of it on the screen (a building lower on the screen
# and near it across).
type_line 'function T_clear(%s) { for (%k = 0; %k < TownObjects.getCount(); %k++) { %b = TownObjects.getObject(%k); if (%b.getDataBlock().category $= "buildings") { %t = T_screenOf(%b.getPosition(), $KVGodCamera::FOV); %dx = mAbs(getWord(%t, 0) - getWord(%s, 0)); %dy = getWord(%t, 1) - getWord(%s, 1); if (%dx < 110 && %dy > -20 && %dy < 160) return 0; } } return 1; }'
type_line '$timeScale = 0; for (%i = 0; %i < TownObjects.getCount() && $T::settler $= ""; %i++) { %o = TownObjects.getObject(%i); %s = T_screenOf(VectorAdd(%o.getPosition(), "0 0 1"), $KVGodCamera::FOV); if (%o.getDataBlock().category $= "settlers" && %o.teamNumber == 1 && getWord(%s, 0) > 100 && getWord(%s, 0) < 700 && getWord(%s, 1) > 120 && getWord(%s, 1) < 420 && T_clear(%s)) $T::settler = townName(%o) SPC %s; } echo("T: settler " @ $T::settler);'
wait_line '^T: settler '
read -r settler sx sy < <(lines | sed -n 's/^T: settler //p' | tail -1) || true
[ -n "${sy:-}" ] || fail "no settler on the screen"
xdotool mousemove --window "$window" "$sx" "$sy" sleep 0.2 click 1
wait_line '^Town: selected '
lines | grep -q "^Town: selected $settler\$" || fail "a click on $settler selected $(lines | sed -n 's/^Town: selected //p' | tail -1)"
type_line 'function T_ring() { if (getWordCount($Town::ringed) == 1 && isObject($Town::ring[getWord($Town::ringed, 0)])) echo("T: ring"); else schedule(20, 0, T_ring); }'
type_line 'T_ring();'
wait_line '^T: ring$'
type_line '$timeScale = 1;'

# A house from the build menu (its button at 442,456, 64 x 64) on clear
# ground; a settler moves in.
type_line 'echo("T: clear at " @ T_screenOf("-280 -262" SPC getTerrainHeight("-280 -262"), $KVGodCamera::FOV));'
wait_line '^T: clear at '
read -r cx cy < <(lines | sed -n 's/^T: clear at //p' | tail -1)
xdotool mousemove --window "$window" 474 488 click 1
wait_line '^Town: placing HouseData$'
xdotool mousemove --window "$window" "$cx" "$cy" sleep 0.3 click 1
wait_line '^Town: placed HouseData '
wait_line '^Town: Settler[0-9]+ lives in [0-9]+$'
# A click on the new house selects it.
house=$(lines | sed -n 's/^Town: placed HouseData \([0-9]*\) at .*$/\1/p' | tail -1)
type_line "echo(\"T: house at \" @ T_screenOf(T_mid($house), \$KVGodCamera::FOV));"
wait_line '^T: house at '
read -r hx hy < <(lines | sed -n 's/^T: house at //p' | tail -1)
xdotool mousemove --window "$window" "$hx" "$hy" sleep 0.2 click 1
wait_line "^Town: selected $house\$"
# A woodcutter by the forest: its workers' chop (the clock raised while
# they walk).
type_line 'townPlace(WoodcutterData, "-250 -310", true); $timeScale = 4;'
wait_line '^Town: Settler[0-9]+ works at [0-9]+$'
sound AudioTownChop "woodcutters' chop"
type_line '$timeScale = 1;'

# The fire, brought forward: its alarm, the flames over the house nearest
# the town hall, the settlers put it out (the clock raised while they walk).
wait_quiet
type_line 'townStartFire();'
wait_line '^Town: fire at '
sound AudioTownFire "fire alarm"
type_line 'function T_flames() { if (isObject($Town::fire) && townFxNode($Town::fire, "flame")) { $T::burnt = $Town::fire; echo("T: flames"); } else schedule(20, 0, T_flames); }'
type_line 'T_flames();'
wait_line '^T: flames$'
type_line '$timeScale = 4;'
wait_line '^Town: fires out, '
type_line '$timeScale = 1; function T_flamesOut() { if (!townFxNode($T::burnt, "flame")) echo("T: flames out"); else schedule(20, 0, T_flamesOut); } T_flamesOut();'
wait_line '^T: flames out$'

# A shower: the rain shows against the dry view, and its storm's thunder.
shot dry
type_line 'alxSetChannelVolume(2, 0.6); $TownWeather::fadeSeconds = 1; townShower(); TownStorm.strikesPerMinute = 20;'
wait_line '^Town: a shower begins$'
for ((try = 0; try < 40; try++)); do
  shot "rain$try"
  rain=$(compare -metric AE -fuzz 10% "$shots/dry.png" "$shots/rain$try.png" null: 2>&1 || true)
  [[ "$rain" =~ ^[0-9]+$ ]] && [ "$rain" -ge 500 ] && break
done
[[ "$rain" =~ ^[0-9]+$ ]] && [ "$rain" -ge 500 ] || fail "the rain changes only $rain pixels"
wait_line '^WeatherLightning: thunder [0-9.]+ s after its strike$'
heard "$(stat -c %s "$work/mixer.wav")" thunder
type_line 'townShowerEnds();'
wait_line '^Town: the shower passes$'

# Into the meeting hall by the "i" key and out again: the outside ambience
# (the effects silenced while the mix is heard, the shower's rain gone)
# falls inside by the ambient manager's scale and in the mix, and comes
# back as the camera returns to the view it had.
type_line 'function T_eye() { %c = ServerConnection.getControlObject(); return isObject(%c) ? getWords(%c.getTransform(), 0, 2) : ""; }'
wait_until dried '!isObject(TownShower) && getAmbientOutsideScale() == 1' 'T_eye()'
type_line '$T::view = T_eye(); $T::effects = alxGetChannelVolume(1); alxSetChannelVolume(1, 0);'
outside=$(listen)
xdotool key --window "$window" i
wait_line '^Town: the camera goes into the hall$'
wait_until inside 'isPointInside(T_eye())' 'T_eye()'
wait_until faded 'getAmbientOutsideScale() < 0.6' 'getAmbientOutsideScale()'
shot hall
crop hall 340x290+230+150
inside=$(listen)
xdotool key --window "$window" i
wait_line '^Town: the camera leaves the hall$'
wait_until back 'getAmbientOutsideScale() == 1 && VectorDist(T_eye(), $T::view) < 0.01' 'T_eye()'
back=$(listen)
type_line 'alxSetChannelVolume(1, $T::effects);'
echo "hall: ambience rms outside $outside, inside $inside (scale $(line_value faded)), back $back"
ambience_falls "$outside" "$inside" "$back"

# The world editor: a tree on the screen dragged 60 pixels to the right
# (the editor's view has a field of view of 90 degrees and starts below the
# 20 pixels of the menu bar), saved, left.
type_line '$timeScale = 0;'
xdotool key --window "$window" F11
wait_line '^World editor: open$'
type_line 'function T_tree() { for (%i = 0; %i < TownObjects.getCount(); %i++) { %o = TownObjects.getObject(%i); if (%o.getDataBlock().getName() !$= "PineData") continue; %s = T_screenOf(T_mid(%o), 90); %s = getWord(%s, 0) SPC getWord(%s, 1) + 10; if (getWord(%s, 0) > 80 && getWord(%s, 0) < 600 && getWord(%s, 1) > 150 && getWord(%s, 1) < 420) return %o.getId() SPC %s; } return ""; }'
type_line 'echo("T: tree " @ T_tree());'
wait_line '^T: tree '
read -r tree tx ty < <(lines | sed -n 's/^T: tree //p' | tail -1) || true
[ -n "${ty:-}" ] || fail "no tree on the screen"
xdotool mousemove --window "$window" "$tx" "$ty" sleep 0.2 click 1
type_line "echo(\"T: tree selected \" @ (EWorldEditor.getSelectedObject(0) == $tree) SPC $tree.getPosition());"
wait_line '^T: tree selected '
read -r picked ox oy _ < <(lines | sed -n 's/^T: tree selected //p' | tail -1)
[ "$picked" = 1 ] || fail "a click on the tree did not select it"
xdotool mousemove --window "$window" "$tx" "$ty" sleep 0.2 mousedown 1
for step in 10 20 30 40 50 60; do xdotool mousemove --window "$window" $((tx + step)) "$ty" sleep 0.05; done
xdotool mouseup 1
wait_line '^World editor: moved '
type_line "echo(\"T: tree moved \" @ getWords($tree.getPosition(), 0, 1));"
wait_line '^T: tree moved '
read -r mx my < <(lines | sed -n 's/^T: tree moved //p' | tail -1)
awk -v a="$ox" -v b="$oy" -v c="$mx" -v d="$my" 'BEGIN { exit !((c - a) ^ 2 + (d - b) ^ 2 > 1) }' || fail "the drag left the tree at $mx $my"
xdotool key --window "$window" ctrl+s
wait_line '^World editor: saved '
xdotool key --window "$window" F11
wait_line '^World editor: closed$'
type_line '$timeScale = 1; townSave(0);'
wait_line '^Town: saved to slot 0$'
stop_game
check_errors
recorded=$(find "$work/data" -path '*Slot 0/town.sav' | head -1)
[ -n "$recorded" ] && [ -s "$journal" ] || fail "no saved game or no journal"
cp "$out" "$work/first.txt"

# Started again: the edited town, the tree where it was put.
start_game libGL.so.1
wait_line '^Demo: main menu$'
focus
xdotool mousemove --window "$window" 400 320 click 1
wait_line '^World editor: loading the edited town '
wait_line '^Town: ready$'
# The moved tree's shadow is in the terrain's light map: the first start's
# cache no longer fits, so the town is lit again and kept under a new name.
has_cache=$(lines | grep -c "^ Successfully loaded mission lighting file: '$cache'\$" || true)
[ "$has_cache" = 0 ] || fail "the second start loaded the lighting cache $cache made before the tree moved"
[ "$(lines | grep -c '^Starting scene lighting' || true)" = 1 ] || fail "the second start did not light the edited town"
wait_line "^Successfully saved mission lighting file: "
[ "$(lines | sed -n "s/^Successfully saved mission lighting file: '\(.*\)'$/\1/p" | tail -1)" != "$cache" ] ||
  fail "the edited town's lighting was saved under the first start's name"
type_line "%n = 0; for (%i = 0; %i < TownObjects.getCount(); %i++) { %o = TownObjects.getObject(%i); if (%o.getDataBlock().getName() \$= \"PineData\" && VectorDist(getWords(%o.getPosition(), 0, 1) SPC 0, \"$mx $my 0\") < 0.01) %n++; } echo(\"T: trees there \" @ %n);"
wait_line '^T: trees there '
lines | grep -q '^T: trees there 1$' || fail "no tree at $mx $my after the restart"
# The shower that passed was the run's, not the mission's: no rain now.
type_line 'echo("T: showers " @ isObject(TownShower) + isObject(TownStorm));'
wait_line '^T: showers '
lines | grep -q '^T: showers 0$' || fail "the saved mission brought the shower back"
define_shot
shot again
crop again 240x160+280+180 20
stop_game
check_errors

# The journal played back without a display saves the same game.
play_journal "$exe" "$journal" "$recorded" "$work/play"
echo "town session: ok (rain $rain pixels, $(stat -c %s "$recorded") bytes saved, $(stat -c %s "$journal") bytes of journal)"
