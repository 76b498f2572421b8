#!/usr/bin/env bash
# The effects as a player meets them in kvgame (run under withXvfb.sh):
#   runFx.sh <kvgame> <scratch folder> <stored images folder>
# The demo mission starts (-demo); its camp fire by the lake smokes and
# burns; a script on the console makes an explosion (a shape with an
# "ambient" sequence, a sound, a light) in front of the camera, which shows,
# sounds (OpenAL Soft's wave back end writes the mix to a file) and goes once
# its animation has played. Then a lightning strike's sound is heard beside
# the camera and not past the sound's range, and the listener is at the
# camera.
#
# Stored images (data/): fire.png, the 120 x 120 pixels round the fire, and
# explosion.png, the 120 x 100 round the explosion, both cut from the 800 x 600
# frame; remade by
#   cp build/tests/fx/fx-xvfb/fire.png build/tests/fx/fx-xvfb/explosion.png tests/fx/data/
# after a run (check them by eye). Tolerance: particles are thrown at random
# and the shape animates, so at most a quarter of the pixels of a cut may
# differ by more than 15% of the range; beside that the smoke must darken the
# fire's cut and the explosion must change its cut against a frame after it.
set -euo pipefail
exe=$1; work=$2; images=$3
rm -rf "$work"; mkdir -p "$work/runtime" "$work/data/$(basename "$exe")"
export XDG_RUNTIME_DIR=$work/runtime XDG_DATA_HOME=$work/data CI=1 SDL_VIDEODRIVER=x11
if [ -n "${ASAN_OPTIONS:-}" ]; then export ASAN_OPTIONS="$ASAN_OPTIONS:detect_leaks=0"; fi
# 16-bit mono at 11025 Hz: two bytes a sample.
printf '[general]\ndrivers = wave\nchannels = mono\nfrequency = 11025\nsample-type = int16\n[wave]\nfile = %s\n' \
  "$work/mixer.wav" >"$work/alsoft.conf"
export ALSOFT_CONF=$work/alsoft.conf ALSOFT_DRIVERS=wave
shots=$work/data/$(basename "$exe")
out=$work/stdout.txt
cd "$(dirname "$exe")"

. "$(dirname "$0")/../support/gameSession.sh"
# Pixels of a cut that differ from the stored one by more than 15%, and the
# cut's size.
differing() { compare -metric AE -fuzz 15% "$1" "$2" null: 2>&1 || true; }
# Pixels darker than 45% grey.
dark() { convert "$1" -colorspace gray -threshold 45% -negate -format '%[fx:round(mean*w*h)]' info:; }
# The loudest 16-bit sample of the mix from a byte offset on.
peak() { python3 -c 'import sys,array; d=open(sys.argv[1],"rb").read()[int(sys.argv[2]):]; a=array.array("h", d[:len(d)//2*2]); print(max((abs(x) for x in a), default=0))' "$work/mixer.wav" "$1"; }
size() { stat -c %s "$work/mixer.wav"; }
# Waits until the captured mix holds a second more (11025 16-bit samples).
mix_second() {
  local want=$(($(size) + 22050)) i
  for ((i = 0; i < 3000; i++)); do
    [ "$(size)" -ge "$want" ] && return 0
    sleep 0.1
  done
  fail "the mix did not grow by a second"
}

mkfifo "$work/input"
LD_PRELOAD="libGL.so.1${LD_PRELOAD:+ $LD_PRELOAD}" timeout 300 "$exe" -demo -prefs "$shots/prefs.cs" <"$work/input" >"$out" 2>&1 &
pid=$!
exec 3>"$work/input"
trap 'kill "$pid" 2>/dev/null || true' EXIT

wait_line '^Demo: mission loaded$'
# The fire's ghosts arrive and smoke for a few seconds first.
type_line 'function T_onClient(%obj) { %i = ClientGroup.getObject(0).getGhostID(%obj); return %i >= 0 && ServerConnection.resolveGhostID(%i) != 0; }'
type_line 'function T_fireArrived() { if (T_onClient(CampFire) && T_onClient(CampFireSmoke)) echo("T: fire arrived"); else schedule(100, 0, T_fireArrived); }'
type_line 'T_fireArrived();'
wait_line '^T: fire arrived$'
type_line 'function T_smoked(%time, %frames) { if ($Sim::Time >= %time && $KVControl::worldFrames >= %frames) echo("T: smoked"); else schedule(50, 0, T_smoked, %time, %frames); }'
type_line 'T_smoked($Sim::Time + 5, $KVControl::worldFrames + 20);'
wait_line '^T: smoked$'
# No wind: the mix is silent until the explosion.
type_line 'WindSound.delete(); alxStopAll(); echo("T: quiet");'
wait_line '^T: quiet$'
mix_second
quiet_from=$(size)
mix_second
type_line "screenShot(\"$shots/before.png\", \"PNG\"); echo(\"T: before\");"
wait_line '^T: before$'
before_bang=$(size)
[ "$(peak "$quiet_from")" -lt 300 ] || fail "the mix is not quiet before the explosion: $(peak "$quiet_from")"

type_line 'datablock AudioProfile(TestBangSound) { filename = "sounds/town/placed.wav"; description = AudioGui; preload = true; };'
type_line 'datablock ExplosionData(TestBang) { explosionShape = "shapes/town/settler.dts"; soundProfile = TestBangSound; explosionScale = "6 6 6"; sizes[0] = "6 6 6"; sizes[1] = "6 6 6"; sizes[2] = "6 6 6"; sizes[3] = "6 6 6"; playSpeed = 0.5; lightStartRadius = 10; lightEndRadius = 0; lightStartColor = "1 0.5 0 1"; };'
type_line '$T::bang = new Explosion() { dataBlock = TestBang; position = "185 85 " @ getTerrainHeight("185 85"); }; $T::born = getRealTime(); echo("T: explosion " @ isObject($T::bang));'
wait_line '^T: explosion 1$'
type_line "screenShot(\"$shots/bang.png\", \"PNG\"); echo(\"T: bang shot \" @ isObject(\$T::bang));"
wait_line '^T: bang shot 1$'
# It goes once its animation has played (at half speed), not before.
type_line 'function T_whenGone() { if (isObject($T::bang)) schedule(50, 0, T_whenGone); else echo("T: gone after " @ (getRealTime() - $T::born)); }'
type_line 'T_whenGone();'
wait_line '^T: gone after [0-9]+$'
gone=$(lines | sed -n 's/^T: gone after \([0-9]*\)$/\1/p' | head -1)
[ "$gone" -ge 500 ] || fail "the explosion went after $gone ms"
[ "$gone" -le 30000 ] || fail "the explosion lasted $gone ms"
type_line "screenShot(\"$shots/after.png\", \"PNG\"); echo(\"T: after\");"
wait_line '^T: after$'
loud=$(peak "$before_bang")
echo "explosion: gone after $gone ms; loudest sample after it $loud"
[ "$loud" -ge 1000 ] || fail "the explosion made no sound (loudest sample $loud)"

convert "$shots/before.png" -crop 120x120+40+180 +repage "$work/fire.png"
convert "$shots/bang.png" -crop 120x100+380+270 +repage "$work/explosion.png"
convert "$shots/after.png" -crop 120x100+380+270 +repage "$work/explosion-after.png"
smoke=$(dark "$work/fire.png")
echo "dark pixels round the fire: $smoke"
[ "$smoke" -ge 150 ] || fail "the fire shows no smoke ($smoke dark pixels)"
changed=$(differing "$work/explosion.png" "$work/explosion-after.png")
[[ "$changed" =~ ^[0-9]+$ ]] || fail "compare: $changed"
echo "pixels the explosion changes: $changed"
[ "$changed" -ge 300 ] || fail "the explosion changes only $changed pixels"
d=$(differing "$work/fire.png" "$images/fire.png")
[[ "$d" =~ ^[0-9]+$ ]] || fail "compare: $d"
[ $((d * 4)) -le $((120 * 120)) ] || fail "$d of the fire's pixels differ from the stored image"
d=$(differing "$work/explosion.png" "$images/explosion.png")
[[ "$d" =~ ^[0-9]+$ ]] || fail "compare: $d"
[ $((d * 4)) -le $((120 * 100)) ] || fail "$d of the explosion's pixels differ from the stored image"

# Lightning with only a strike sound (3-D, as the valley's storm has it): a
# strike beside the camera is heard.
type_line 'datablock LightningData(TestStrike) { strikeTextures[0] = "weather/bolt"; strikeSound = AudioValleyStrike; };'
strike_peak() {
  local name=$1 dx=$2 from
  type_line "%t = ServerConnection.getControlObject().getTransform(); new Lightning($name) { dataBlock = TestStrike; position = (getWord(%t, 0) + $dx) SPC getWord(%t, 1) SPC getWord(%t, 2); scale = \"4 4 600\"; strikesPerMinute = 1; }; MissionGroup.add($name);"
  type_line "function T_strikeReady() { if (T_onClient($name)) echo(\"T: $name ready\"); else schedule(100, 0, T_strikeReady); } T_strikeReady();"
  wait_line "^T: $name ready\$"
  alx_quiet "$name"
  from=$(size)
  type_line "$name.strikeRandomPoint(); echo(\"T: $name struck\");"
  wait_line "^T: $name struck\$"
  mix_second
  mix_second
  type_line "$name.delete(); echo(\"T: $name gone\");"
  wait_line "^T: $name gone\$"
  peak "$from"
}
alx_quiet() { type_line "alxStopAll(); echo(\"T: hush $1\");"; wait_line "^T: hush $1\$"; mix_second; }
near=$(strike_peak TestNear 0)
echo "strike sound: loudest sample $near"
[ "$near" -ge 1000 ] || fail "a strike beside the camera is silent (loudest sample $near)"
# The listener is where the camera is: a strike 4,000 units off, past the
# sound's maximum distance (3,000), is not heard. Nearer than that a sound
# plays at its full volume (the audio layer cuts, it does not fade).
far=$(strike_peak TestFar 4000)
echo "strike sound 4000 units off: loudest sample $far"
[ "$far" -lt 300 ] || fail "a strike past the sound's range is heard (loudest sample $far)"
type_line 'echo("T: listener " @ alGetListener3f("AL_POSITION") @ " camera " @ ServerConnection.getControlObject().getPosition());'
wait_line '^T: listener '
listener=$(lines | sed -n 's/^T: listener \(.*\) camera \(.*\)$/\1|\2/p' | head -1)
python3 -c 'import sys; l, c = sys.argv[1].split("|"); d = sum((float(a) - float(b)) ** 2 for a, b in zip(l.split(), c.split())) ** 0.5; sys.exit(d > 0.5)' "$listener" ||
  fail "the listener is not at the camera: $listener"

type_line 'quit();'
status=0; wait "$pid" || status=$?
[ "$status" = 0 ] || fail "kvgame ended with $status"
echo "fire differs from its stored image in $(differing "$work/fire.png" "$images/fire.png") pixels"
echo "fx kvgame: ok"
