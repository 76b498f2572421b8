#!/usr/bin/env bash
# The effects as a player meets them in kvgame (run under withXvfb.sh):
#   runFx.sh <kvgame> <scratch folder> <stored images folder>
# The demo mission starts (-demo); its camp fire by the lake smokes and
# burns; a script on the console makes an explosion (a shape with an
# "ambient" sequence, a sound, a light) in front of the camera, which shows,
# sounds (OpenAL Soft's wave back end writes the mix to a file) and goes once
# its animation has played. Then a lightning strike's sound is heard beside
# the camera and not past the sound's range, and the listener is at the
# camera. A shell shot into the ground leaves its decal, and a path emitter's
# particles stand along their path.
#
# Stored images (data/): fire.png, the 120 x 120 pixels round the fire,
# explosion.png and decal.png, the 120 x 100 round the explosion and the
# shell's mark (140 x 90), cut from the 800 x 600 frame, and path.png, the
# 120 x 160 round the path's column wherever it stands; remade by
#   cp build/tests/fx/fx-xvfb/{fire,explosion,decal,path}.png tests/fx/data/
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

# A shot into the ground leaves its decal there: the dark patch of its
# DecalData where the shell came down, after the shell and its explosion went.
type_line 'function T_shot(%file, %tag, %frames) { if ($KVControl::worldFrames >= %frames) { screenShot(%file, "PNG"); echo("T: shot " @ %tag); } else schedule(20, 0, T_shot, %file, %tag, %frames); }'
type_line "T_shot(\"$shots/nodecal.png\", \"nodecal\", \$KVControl::worldFrames + 2);"
wait_line '^T: shot nodecal$'
type_line 'datablock DecalData(TestMark) { sizeX = 8; sizeY = 8; textureName = "effects/shadow_blob"; LifeSpan = 600000; };'
type_line 'datablock ExplosionData(TestPop) { lifetimeMS = 100; };'
type_line 'datablock ProjectileData(TestShell) { explosion = TestPop; hasLight = false; decals[0] = TestMark; lifetime = 5000; };'
# Blocks made while the game runs reach the client as a running game's do:
# handed over (and loaded for the client) by transmitDataBlocks.
type_line 'LocalClientConnection.transmitDataBlocks(1);'
type_line '%g = getTerrainHeight("185 85"); $T::shell = new Projectile() { dataBlock = TestShell; initialPosition = "185 85" SPC (%g + 30); initialVelocity = "0 0 -60"; sourceObject = -1; }; echo("T: shell " @ isObject($T::shell));'
wait_line '^T: shell 1$'
type_line 'function T_landed() { if (isObject($T::shell)) schedule(50, 0, T_landed); else echo("T: landed"); } T_landed();'
wait_line '^T: landed$'
type_line "T_shot(\"$shots/decal.png\", \"decal\", \$KVControl::worldFrames + 10);"
wait_line '^T: shot decal$'
convert "$shots/nodecal.png" -crop 140x90+370+305 +repage "$work/nodecal.png"
convert "$shots/decal.png" -crop 140x90+370+305 +repage "$work/decal.png"
marked=$(($(dark "$work/decal.png") - $(dark "$work/nodecal.png")))
echo "dark pixels the decal adds: $marked"
[ "$marked" -ge 150 ] || fail "the shell left no decal on the ground ($marked dark pixels more)"
d=$(differing "$work/decal.png" "$images/decal.png")
[[ "$d" =~ ^[0-9]+$ ]] || fail "compare: $d"
[ $((d * 4)) -le $((140 * 90)) ] || fail "$d of the decal's pixels differ from the stored image"

# A path emitter throws its particles along its path: a column 12 units
# high over the same spot, standing still (no speed, wind or gravity). They
# are magenta, which nothing else in the valley is: those pixels stand in a
# tall, narrow band.
type_line "T_shot(\"$shots/nopath.png\", \"nopath\", \$KVControl::worldFrames + 2);"
wait_line '^T: shot nopath$'
type_line 'datablock vfxPathData(TestColumn) { points = "0 0 0 0 0 12"; };'
type_line 'datablock ParticleData(TestDot) { textureName = "particles/spark"; lifetimeMS = 4000; windCoefficient = 0; dragCoefficient = 0; gravityCoefficient = 0; useInvAlpha = true; colors[0] = "1 0 1 1"; colors[1] = "1 0 1 1"; sizes[0] = 1.2; sizes[1] = 1.2; times[1] = 1; };'
type_line 'datablock ParticleEmitterData(TestPathEmitter) { particles = TestDot; emitterType = "path"; paths = "TestColumn"; pathOrigin = "origin"; ejectionPeriodMS = 10; ejectionVelocity = 0; velocityVariance = 0; };'
type_line 'datablock ParticleEmitterNodeData(TestNodeData) { timeMultiple = 1; };'
type_line 'LocalClientConnection.transmitDataBlocks(2);'
type_line 'new ParticleEmitterNode(TestPathNode) { dataBlock = TestNodeData; emitter = TestPathEmitter; position = "185 85" SPC getTerrainHeight("185 85"); }; MissionGroup.add(TestPathNode);'
type_line 'function T_pathReady() { if (T_onClient(TestPathNode)) echo("T: path ready"); else schedule(100, 0, T_pathReady); } T_pathReady();'
wait_line '^T: path ready$'
type_line 'T_smoked($Sim::Time + 2, $KVControl::worldFrames + 20);'
wait_line '^T: smoked$'
type_line "T_shot(\"$shots/path.png\", \"path\", \$KVControl::worldFrames + 2);"
wait_line '^T: shot path$'
type_line 'TestPathNode.delete();'
# Within 200 x 260 pixels over the spot.
magenta() { convert "$1" -crop 200x260+370+120 +repage -fx 'r > 0.6 && g < 0.35 && b > 0.5 ? 1 : 0' "$2"; }
magenta "$shots/nopath.png" "$work/nopath-mask.png"
magenta "$shots/path.png" "$work/path-mask.png"
none=$(convert "$work/nopath-mask.png" -format '%[fx:round(mean*w*h)]' info:)
[ "$none" -le 5 ] || fail "magenta before the path emitter: $none pixels"
band=$(convert "$work/path-mask.png" -format '%@' info:)
echo "where the path's particles are: $band"
bw=${band%%x*}; rest=${band#*x}; bh=${rest%%+*}
[[ "$bw" =~ ^[0-9]+$ && "$bh" =~ ^[0-9]+$ ]] || fail "no change from the path's particles: $band"
[ "$bh" -ge 40 ] || fail "the path's particles stand only $bh pixels high ($band)"
[ $((bw * 3)) -le "$bh" ] || fail "the path's particles are not along the column ($band)"
px=${band#*+}; px=${px%%+*}; py=${band##*+}
convert "$shots/path.png" -crop "120x160+$((370 + px + bw / 2 - 60))+$((120 + py + bh / 2 - 80))" +repage "$work/path.png"
d=$(differing "$work/path.png" "$images/path.png")
[[ "$d" =~ ^[0-9]+$ ]] || fail "compare: $d"
[ $((d * 4)) -le $((120 * 160)) ] || fail "$d of the path's pixels differ from the stored image"

type_line 'quit();'
status=0; wait "$pid" || status=$?
[ "$status" = 0 ] || fail "kvgame ended with $status"
echo "fire differs from its stored image in $(differing "$work/fire.png" "$images/fire.png") pixels"
echo "fx kvgame: ok"
