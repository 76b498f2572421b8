#!/usr/bin/env bash
# The town's weather and meadows as a person sees and hears them (run under
# withXvfb.sh):
#   runWeather.sh <kvgame> <scratch folder> <stored images folder>
# New town from the menu: the meadows' grass, bushes and stones in a shot
# against the stored meadows.png (the valley's middle, cropped; at most 4%
# of the pixels may differ by more than 10% of the range). A shower started
# from the script (townShower): its rain shows in the next shot (against the
# dry one) and passes. Then a storm of weather lightning 330 units from the
# camera: each strike's crack and its thunder are captured through OpenAL
# Soft's wave back end, the thunder 1 s (distance / 330) after its crack.
# Last, the shower storm's lightning, struck where the camera looks,
# flashes white in a shot (against one without it, and the stored flash.png).
set -euo pipefail
exe=$1; work=$2; images=$3
rm -rf "$work"; mkdir -p "$work/runtime"
mkdir -p "$work/data/$(basename "$exe")"
export XDG_RUNTIME_DIR=$work/runtime XDG_DATA_HOME=$work/data CI=1 SDL_VIDEODRIVER=x11
rate=11025
printf '[general]\ndrivers = wave\nchannels = mono\nfrequency = %s\nsample-type = int16\n[wave]\nfile = %s\n' "$rate" "$work/mixer.wav" \
  >"$work/alsoft.conf"
export ALSOFT_CONF=$work/alsoft.conf ALSOFT_DRIVERS=wave
prefs=$work/data/$(basename "$exe")/prefs.cs
shots=$work/data/$(basename "$exe")
cd "$(dirname "$exe")"
out=$work/stdout.txt
pid=""

. "$(dirname "$0")/../support/gameSession.sh"
trap '[ -n "$pid" ] && kill "$pid" 2>/dev/null || true' EXIT

# The effects channel (the settlers' axes and picks, the HUD's clicks) is
# silent: the captured mix holds the weather's and the valley's sounds alone.
printf '$pref::Audio::channelVolume1 = 0;\n' >"$prefs"
rm -f "$work/input"; mkfifo "$work/input"
LD_PRELOAD=libGL.so.1 timeout 600 "$exe" -prefs "$prefs" <"$work/input" >"$out" 2>&1 &
pid=$!
exec 3>"$work/input"
wait_line '^Demo: main menu$'
window=$(xdotool search --sync --onlyvisible --name '^kvgame demo$' | head -1)
xdotool windowactivate --sync "$window" 2>/dev/null || xdotool windowfocus --sync "$window"
xdotool mousemove --window "$window" 400 320 click 1
wait_line '^Town: ready$'
wait_line '^fxFoliageReplicator - Client Foliage Replication Startup is complete\.$'
wait_line '^Client Replication Startup has Happened!$'
type_line 'function T_shot(%from, %file, %tag) { if ($KVControl::worldFrames > %from + 2) { screenShot(filePath($Demo::prefsFile) @ "/" @ %file, "PNG"); echo("T: shot " @ %tag); } else schedule(20, 0, T_shot, %from, %file, %tag); }'
# The settlers walk where they will: their client copies are not drawn in
# the shots, which are of the meadows.
type_line 'for (%i = 0; %i < TownObjects.getCount(); %i++) { %o = TownObjects.getObject(%i); %g = townGhostOf(%o); if (%g && %o.getDataBlock().getName() $= "SettlerData") %g.showMesh(false); } echo("T: settlers unseen");'
wait_line '^T: settlers unseen$'
type_line 'T_shot($KVControl::worldFrames, "dry.png", "dry");'
wait_line '^T: shot dry$'

# The meadows: the valley's middle between the HUD's bars.
convert "$shots/dry.png" -crop 320x200+240+160 +repage "$shots/meadows.png"
total=$(identify -format '%[fx:w * h]' "$images/meadows.png")
differ=$(compare -metric AE -fuzz 10% "$shots/meadows.png" "$images/meadows.png" null: 2>&1 || true)
[[ "$differ" =~ ^[0-9]+$ ]] || fail "compare: $differ"
[ $((differ * 25)) -le "$total" ] || fail "$differ of $total pixels of the meadows differ from the stored image"
# Without the replicators the same view has none of their pixels: the
# grass and stones are there to be seen.
type_line 'for (%i = 0; %i < ServerConnection.getCount(); %i++) { %o = ServerConnection.getObject(%i); if (%o.getClassName() $= "fxFoliageReplicator") %o.HideFoliage = 1; }'
type_line 'T_shot($KVControl::worldFrames, "bare.png", "bare");'
wait_line '^T: shot bare$'
type_line 'for (%i = 0; %i < ServerConnection.getCount(); %i++) { %o = ServerConnection.getObject(%i); if (%o.getClassName() $= "fxFoliageReplicator") %o.HideFoliage = 0; }'
bare=$(compare -metric AE -fuzz 10% "$shots/dry.png" "$shots/bare.png" null: 2>&1 || true)
[[ "$bare" =~ ^[0-9]+$ ]] && [ "$bare" -ge 3000 ] || fail "the foliage changes only $bare pixels"

# A shower: the rain swells in over its fade and shows.
type_line '$TownWeather::fadeSeconds = 1; townShower();'
wait_line '^Town: a shower begins$'
# Shots until the rain shows (the storm's fade is a second of the real
# clock), at most 40.
for ((try = 0; try < 40; try++)); do
  type_line "T_shot(\$KVControl::worldFrames, \"rain.png\", \"rain $try\");"
  wait_line "^T: shot rain $try\$"
  rain=$(compare -metric AE -fuzz 10% "$shots/dry.png" "$shots/rain.png" null: 2>&1 || true)
  [[ "$rain" =~ ^[0-9]+$ ]] && [ "$rain" -ge 500 ] && break
done
rain=$(compare -metric AE -fuzz 10% "$shots/dry.png" "$shots/rain.png" null: 2>&1 || true)
[[ "$rain" =~ ^[0-9]+$ ]] && [ "$rain" -ge 500 ] || fail "the rain changes only $rain pixels"
# The height of the shower's storm, for its flashes below.
type_line '$T::z = getWord(TownStorm.getPosition(), 2); $T::h = getWord(TownStorm.getScale(), 2); echo("T: storm height " @ $T::z SPC $T::h);'
wait_line '^T: storm height '
type_line 'townShowerEnds();'
wait_line '^Town: the shower passes$'

# A storm 330 units east of the camera, reaching from under the ground to
# far above it: the nearest point of each strike is 330 units away.
type_line '%t = ServerConnection.getControlObject().getTransform(); %x = getWord(%t, 0) + 330; %y = getWord(%t, 1); %z = getWord(%t, 2); new WeatherLightning(TestStorm) { dataBlock = TownLightning; position = %x SPC %y SPC %z; scale = "2 2 4000"; strikesPerMinute = 12; }; MissionGroup.add(TestStorm); echo("T: storm at " @ %x SPC %y SPC %z);'
wait_line '^T: storm at '
start=$(stat -c %s "$work/mixer.wav")
wait_line '^WeatherLightning: thunder [0-9.]+ s after its strike$' 2
type_line 'TestStorm.delete(); echo("T: storm over");'
wait_line '^T: storm over$'
delay=$(lines | sed -n 's/^WeatherLightning: thunder \([0-9.]*\) s after its strike$/\1/p' | tail -1)
awk -v d="$delay" 'BEGIN { exit !(d > 0.95 && d < 1.05) }' || fail "the thunder waited $delay s, not 1 s"
# The crack and the thunder in the mixer's output (16-bit samples): onsets
# where the envelope over 10 ms rises 0.12 of full scale above the loudest
# of the 0.3 s before: each strike's crack and its thunder 1 s apart, twice.
python3 - "$work/mixer.wav" "$start" "$rate" <<'PY' || fail "the thunder in the wave output does not follow its crack by 1 s"
import struct, sys
path, start, rate = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
data = open(path, "rb").read()
at = max(data.find(b"data") + 8, start)
body = data[at + (at & 1):]
samples = struct.unpack("<%dh" % (len(body) // 2), body[: len(body) // 2 * 2])
win = rate // 100
env = [max(abs(s) for s in samples[i:i + win]) / 32768.0 for i in range(0, len(samples) - win, win)]
onsets = []
for k in range(30, len(env)):
    if env[k] - max(env[k - 30:k - 5]) > 0.12 and (not onsets or k / 100.0 - onsets[-1] > 0.3):
        onsets.append(k / 100.0)
# A crack and the onset 1 s after it, whatever rose between (a thunder's own
# rolls); each onset in one pair at most.
pairs, used = [], set()
for i, a in enumerate(onsets):
    for j in range(i + 1, len(onsets)):
        if i not in used and j not in used and 0.85 <= onsets[j] - a <= 1.2:
            pairs.append((a, onsets[j]))
            used.update((i, j))
            break
print("T: onsets", " ".join("%.2f" % o for o in onsets), "pairs", " ".join("%.2f-%.2f" % p for p in pairs))
sys.exit(0 if len(pairs) >= 2 else 1)
PY
# The shower's lightning seen from the camera: strikes of the shower storm's
# block and height, here ten a second over a 16-unit square the camera looks at,
# flash white over the valley (against a shot without them, and a stored
# image).
type_line 'function T_look() { %c = ServerConnection.getControlObject().getCameraCmp(); %c.moveToPos(-230, -240, 0); LocalClientConnection.getControlObject().getCameraCmp().moveToPos(-230, -240, 0); }'
type_line 'T_look(); schedule(1500, 0, T_shot, $KVControl::worldFrames, "noflash.png", "noflash");'
wait_line '^T: shot noflash$'
type_line 'new WeatherLightning(FlashStorm) { dataBlock = TownLightning; position = "-230 -240" SPC $T::z; scale = "16 16" SPC $T::h; strikesPerMinute = 600; }; MissionGroup.add(FlashStorm); schedule(1000, 0, T_shot, $KVControl::worldFrames, "flash.png", "flash");'
wait_line '^T: shot flash$'
type_line 'FlashStorm.delete();'
# Near-white pixels of the view's middle.
white() {
  convert "$1" -crop 400x300+200+150 +repage -fx 'r > 0.9 && g > 0.9 && b > 0.9 ? 1 : 0' \
    -format '%[fx:int(w * h * mean + 0.5)]' info:
}
lit=$(white "$shots/flash.png"); unlit=$(white "$shots/noflash.png")
echo "near-white pixels: $lit with the strikes, $unlit without"
[ "$lit" -ge $((unlit + 1500)) ] || fail "the lightning shows $lit near-white pixels against $unlit without it"
# Against the stored cut (remade by: convert <scratch>/data/kvgame/flash.png
# -crop 400x300+200+150 +repage tests/town/data/flash.png, checked by eye):
# the bolts fall at random in their square and the rain moves, so at most a
# third of the pixels may differ by more than 15%.
convert "$shots/flash.png" -crop 400x300+200+150 +repage "$shots/flash-cut.png"
flashDiffer=$(compare -metric AE -fuzz 15% "$shots/flash-cut.png" "$images/flash.png" null: 2>&1 || true)
[[ "$flashDiffer" =~ ^[0-9]+$ ]] || fail "compare: $flashDiffer"
echo "the flash differs from its stored image in $flashDiffer pixels"
[ $((flashDiffer * 3)) -le $((400 * 300)) ] || fail "$flashDiffer of the flash's pixels differ from the stored image"
type_line 'quit();'
status=0; wait "$pid" || status=$?
pid=""
[ "$status" = 0 ] || fail "kvgame ended with $status"
echo "weather: meadows $differ of $total pixels off, rain $rain pixels, thunder after $delay s"
