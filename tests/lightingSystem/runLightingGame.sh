#!/usr/bin/env bash
# The game's lights in the demo mission, in a window (run under withXvfb.sh):
#   runLightingGame.sh <kvgame> <scratch folder> <stored images folder>
# Over the hamlet: a lamp (fxLight) that flickers by its keys, a spot light
# object and a volume light's shaft; the sun flare in the sky. Two shots at
# known key times of the lamp (dark, then bright) differ around the lamp and
# agree elsewhere; the bright one matches the stored image. The lens flare
# shows in the sky and fades out behind the hills.
set -euo pipefail
exe=$1; work=$2; images=$3
rm -rf "$work"; mkdir -p "$work/runtime" "$work/data/$(basename "$exe")"
export XDG_RUNTIME_DIR=$work/runtime XDG_DATA_HOME=$work/data CI=1 SDL_VIDEODRIVER=x11
printf '[general]\ndrivers = wave\nchannels = mono\nfrequency = 11025\n[wave]\nfile = %s\n' "$work/mixer.wav" >"$work/alsoft.conf"
export ALSOFT_CONF=$work/alsoft.conf ALSOFT_DRIVERS=wave
if [ -n "${ASAN_OPTIONS:-}" ]; then export ASAN_OPTIONS="$ASAN_OPTIONS:detect_leaks=0"; fi
prefs=$work/data/$(basename "$exe")/prefs.cs
shots=$work/data/$(basename "$exe")
cd "$(dirname "$exe")"
out=$work/stdout.txt
. "$(dirname "$0")/../support/gameSession.sh"
has_line() { lines | grep -e "$1" >/dev/null; }

mkfifo "$work/input"
LD_PRELOAD="libGL.so.1${LD_PRELOAD:+ $LD_PRELOAD}" timeout 300 "$exe" -prefs "$prefs" <"$work/input" >"$out" 2>&1 &
pid=$!
exec 3>"$work/input"
trap 'kill "$pid" 2>/dev/null || true' EXIT
wait_line '^Demo: main menu$'
window=$(xdotool search --sync --onlyvisible --name '^kvgame demo$' | head -1)
xdotool windowactivate --sync "$window" 2>/dev/null || xdotool windowfocus --sync "$window"
type_line 'echo("T: start button " @ isObject(MainMenuStart));'
wait_line '^T: start button [01]$'
if has_line '^T: start button 1$'; then
  xdotool mousemove --window "$window" 400 260 click 1
else
  xdotool key --window "$window" Return
fi
wait_line '^Demo: mission loaded$'

# The lights, on the server: the lamp's brightness keys "AAZZ" over 12 s
# without interpolation hold dark for the first 8 s (keys 0 and 1) and
# bright from then to 12 s (key 2); the spot and the shaft stand still.
type_line 'datablock fxLightData(T_Flicker) { Colour = "1 0.8 0.5 1"; Radius = 14; AnimBrightness = true; BrightnessKeys = "AAZZ"; BrightnessTime = 12; LerpBrightness = false; MinBrightness = 0; MaxBrightness = 1; };'
type_line 'datablock lkLightObjectData(T_Spot) { Colour = "0.3 0.5 1 1"; Radius = 25; SpotLight = true; SpotAngle = 50; LightingModelName = "LK - Near Linear (Vovedero Doro)"; };'
type_line '$T::z = getTerrainHeight("170 80");'
type_line 'new fxLight(T_Lamp) { dataBlock = T_Flicker; position = "170 80 " @ ($T::z + 3); }; MissionGroup.add(T_Lamp);'
type_line 'new lkLightObject(T_SpotLight) { dataBlock = T_Spot; position = "140 95 " @ ($T::z + 12); }; MissionGroup.add(T_SpotLight);'
type_line 'new volumeLight(T_Shaft) { dataBlock = T_Spot; position = "155 60 " @ ($T::z + 10); Texture = "common/lighting/corona"; Xextent = 6; Yextent = 6; ShootDistance = 12; }; MissionGroup.add(T_Shaft);'
type_line 'new fxSunLight(T_SunFlare) { LockToRealSun = true; }; MissionGroup.add(T_SunFlare);'
type_line 'function T_onClient(%obj) { %i = ClientGroup.getObject(0).getGhostID(%obj); return %i >= 0 && ServerConnection.resolveGhostID(%i) != 0; }'
type_line 'function T_arrived() { return T_onClient(T_Lamp) && T_onClient(T_SpotLight) && T_onClient(T_Shaft) && T_onClient(T_SunFlare) && T_onClient(Walker); }'
# A shot of a frame drawn after the call (a slow machine draws few frames a
# game second, and a shot reads the last one shown).
type_line 'function T_shot(%file, %say, %from) { if (%from $= "") %from = $KVControl::worldFrames; if ($KVControl::worldFrames > %from + 1) { screenShot(%file, "PNG"); if (%say !$= "") echo(%say); } else schedule(20, 0, T_shot, %file, %say, %from); }'
# Both shots after a restart of the lamp's keys: 3 s in (dark) and 9.5 s
# in (bright), each at least 1.5 s from a key change.
type_line 'function T_shots() { T_Lamp.reset(); schedule(3000, 0, T_shot, "'"$shots"'/dark.png"); schedule(9500, 0, T_shot, "'"$shots"'/bright.png", "T: shots"); }'
type_line 'function T_whenArrived(%n) { if (!T_arrived()) %n = 0; if (%n > 20) T_shots(); else schedule(50, 0, T_whenArrived, %n + 1); }'
type_line 'T_whenArrived(0);'
wait_line '^T: shots$'
[ -f "$shots/dark.png" ] && [ -f "$shots/bright.png" ] || fail "no shots"

# The lamp stands at the view's centre: the two shots differ there and
# agree elsewhere within 4% of the pixels (the houses it lights, the
# walking settler, the lake's waves).
total=$((800 * 600))
around=$(compare -metric AE -fuzz 6% "$shots/dark.png" "$shots/bright.png" "$work/lamp-diff.png" 2>&1 >/dev/null || true)
[[ "$around" =~ ^[0-9]+$ ]] || fail "compare: $around"
echo "pixels the lamp changes: $around"
[ "$around" -ge 2000 ] || fail "the lamp's keys change only $around pixels"
convert "$shots/dark.png" -fill black -draw "rectangle 200 150 600 500" "$work/dark-outside.png"
convert "$shots/bright.png" -fill black -draw "rectangle 200 150 600 500" "$work/bright-outside.png"
outside=$(compare -metric AE -fuzz 6% "$work/dark-outside.png" "$work/bright-outside.png" null: 2>&1 || true)
[[ "$outside" =~ ^[0-9]+$ ]] || fail "compare: $outside"
echo "pixels changed away from the lamp: $outside"
[ $((outside * 25)) -le "$total" ] || fail "$outside pixels changed away from the lamp"
# The stored image: data/lights.png, remade by
#   cp build/tests/lightingSystem/lighting-game/data/kvgame/bright.png tests/lightingSystem/data/lights.png
# Tolerance: 4% of the pixels may differ by more than 10% (llvmpipe's
# rounding, the settler somewhere else on its path, the lake's waves).
if [ -f "$images/lights.png" ]; then
  differ=$(compare -metric AE -fuzz 10% "$shots/bright.png" "$images/lights.png" "$work/stored-diff.png" 2>&1 >/dev/null || true)
  [[ "$differ" =~ ^[0-9]+$ ]] || fail "compare: $differ"
  [ $((differ * 25)) -le "$total" ] || fail "$differ of $total pixels differ from the stored image"
else
  fail "no stored image $images/lights.png"
fi
# The sun flare: the disc is seen in the first shots; from here the lens
# flare alone (no disc bitmap). Placed west in the sky (where the view
# looks) it shows over the hills; sunk below them it fades out, and the
# frame is the one without a flare.
sun_shot() { # <azimuth> <elevation> <enable> <file>
  type_line "T_SunFlare.LockToRealSun = 0; T_SunFlare.setSunAzimuth($1); T_SunFlare.setSunElevation($2); T_SunFlare.setEnable($3); schedule(900, 0, T_shot, \"$shots/$4\", \"T: $4\");"
  wait_line "^T: $4$"
}
type_line 'T_SunFlare.setFlareBitmaps("common/lighting/corona", "");'
sun_shot 270 8 1 sun.png
sun_shot 270 8 0 nosun.png
sun_shot 270 -3 1 hidden.png
convert "$shots/sun.png" -crop 800x150+0+0 +repage "$work/sun-top.png"
convert "$shots/nosun.png" -crop 800x150+0+0 +repage "$work/nosun-top.png"
convert "$shots/hidden.png" -crop 800x150+0+0 +repage "$work/hidden-top.png"
shown=$(compare -metric AE -fuzz 6% "$work/sun-top.png" "$work/nosun-top.png" null: 2>&1 || true)
hidden=$(compare -metric AE -fuzz 6% "$work/hidden-top.png" "$work/nosun-top.png" null: 2>&1 || true)
[[ "$shown" =~ ^[0-9]+$ && "$hidden" =~ ^[0-9]+$ ]] || fail "compare: $shown $hidden"
echo "sky pixels the flare changes: $shown in view, $hidden behind the hills"
[ "$shown" -ge 5000 ] || fail "the sun flare changes only $shown pixels of the sky"
[ $((hidden * 10)) -le "$shown" ] || fail "behind the hills the flare still changes $hidden pixels"
type_line 'quit();'
status=0; wait "$pid" || status=$?
[ "$status" = 0 ] || fail "kvgame ended with $status"
echo "lighting game: ok"
