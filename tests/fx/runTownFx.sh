#!/usr/bin/env bash
# The town's smoke and flames in kvgame (run under withXvfb.sh):
#   runTownFx.sh <kvgame> <scratch folder>
# A new town from the main menu: its lived-in houses smoke from their
# chimneys (content/server/town/townFx.cs). The god camera moves to House1;
# a shot with the smoke and one after the chimney nodes are gone differ by
# at least 500 pixels (more than 15%). Then House1 catches fire at the
# spread strength: its nodes are the strong flames and smoke (no chimney),
# at strength 1 the weak ones, put out the thin smoke of a fire put out;
# burning, at least 300 flame-coloured pixels round the house more than
# before, put out no more than 50. The shots stay in the scratch folder
# (smoke.png, nosmoke.png, fire.png, out.png) to be looked at; the settlers
# walk, so shots are checked against each other, not stored images.
set -euo pipefail
exe=$1; work=$2
rm -rf "$work"; mkdir -p "$work/runtime" "$work/data/$(basename "$exe")"
export XDG_RUNTIME_DIR=$work/runtime XDG_DATA_HOME=$work/data CI=1 SDL_VIDEODRIVER=x11 ALSOFT_DRIVERS=null
if [ -n "${ASAN_OPTIONS:-}" ]; then export ASAN_OPTIONS="$ASAN_OPTIONS:detect_leaks=0"; fi
shots=$work/data/$(basename "$exe")
out=$work/stdout.txt
cd "$(dirname "$exe")"

. "$(dirname "$0")/../support/gameSession.sh"
# Pixels that differ by more than 15% between two images.
differing() { compare -metric AE -fuzz 15% "$1" "$2" null: 2>&1 || true; }
# Flame-coloured pixels (red high, green some, blue low: not the red roofs)
# of the 240 x 260 round the house the camera looks at.
# Flame-coloured: bright, orange to yellow (red well above green, little
# blue); a thin flame (a slow build's frames) blends darker than a dense one.
orange() { convert "$1" -crop 240x260+280+60 +repage -fx 'r > 0.7 && g > 0.2 && b < 0.3 && r > 1.6 * g ? 1 : 0' -format '%[fx:round(mean*w*h)]' info:; }

mkfifo "$work/input"
LD_PRELOAD="libGL.so.1${LD_PRELOAD:+ $LD_PRELOAD}" timeout 400 "$exe" -prefs "$shots/prefs.cs" <"$work/input" >"$out" 2>&1 &
pid=$!
exec 3>"$work/input"
trap 'kill "$pid" 2>/dev/null || true' EXIT

wait_line '^Demo: main menu$'
type_line 'MainMenuGui::onNewTown();'
wait_line '^Town: ready$'
# Nothing of the town's own clock: no fire or bandits come by themselves.
type_line '$Town::fireDone = true; $Town::banditsDone = true;'
# House1's building, and the god camera moved to it.
type_line 'function T_b() { return townComponent(House1, $CID_BUILDING); }'
type_line 'function T_look() { %p = House1.getPosition(); LocalClientConnection.getControlObject().getCameraCmp().moveToPos(getWord(%p, 0), getWord(%p, 1), 0); ServerConnection.getControlObject().getCameraCmp().moveToPos(getWord(%p, 0), getWord(%p, 1), 0); echo("T: looking at " @ ServerConnection.getControlObject().getCameraCmp().GetTargetPos()); }'
type_line 'function T_nodes(%kind) { %n = 0; for (%i = 0; %i < TownObjects.getCount(); %i++) if (townFxNode(TownObjects.getObject(%i), %kind)) %n++; return %n; }'
type_line 'function T_emitter(%kind) { %n = townFxNode(House1, %kind); return %n ? %n.emitter.getName() : "none"; }'
type_line 'function T_lived() { if (T_b().GetTenantCount() > 0 && townFxNode(House1, "chimney")) echo("T: chimney " @ T_nodes("chimney")); else schedule(500, 0, T_lived); }'
# A shot once the game's own clock has gone on by the given seconds and at
# least 20 frames were drawn (a loaded run draws fewer frames a second).
type_line 'function T_shotAfter(%seconds, %file, %tag) { T_waitShot($Sim::Time + %seconds, $KVControl::worldFrames + 20, %file, %tag); }'
type_line 'function T_waitShot(%time, %frames, %file, %tag) { if ($Sim::Time >= %time && $KVControl::worldFrames >= %frames) { screenShot(%file, "PNG"); echo("T: " @ %tag @ " shot"); } else schedule(50, 0, T_waitShot, %time, %frames, %file, %tag); }'
type_line 'T_lived();'
wait_line '^T: chimney [0-9]+$'
type_line 'T_look();'
wait_line '^T: looking at '
type_line "T_shotAfter(8, \"$shots/smoke.png\", \"smoke\");"
wait_line '^T: smoke shot$'
# The town's effects stopped: the chimneys' smoke lives out and goes.
type_line 'cancel($TownFx::tickEvent); for (%i = 0; %i < TownObjects.getCount(); %i++) townFxSet(TownObjects.getObject(%i), "chimney", ""); echo("T: chimneys off " @ T_nodes("chimney"));'
wait_line '^T: chimneys off 0$'
type_line "T_shotAfter(8, \"$shots/nosmoke.png\", \"no smoke\");"
wait_line '^T: no smoke shot$'

# A fire at the spread strength: strong flames and smoke. No settler is sent
# to fight it, so its strength is the script's alone however slow the run.
type_line 'function townSendFighters(%house, %count) { }'
type_line 'townFxTick(); T_b().CatchFire(TownFire.spreadStrength); townFxUpdate(House1); echo("T: burning " @ T_b().GetFireStrength() SPC T_emitter("flame") SPC T_emitter("smoke") SPC T_emitter("chimney"));'
wait_line '^T: burning '
type_line "T_shotAfter(4, \"$shots/fire.png\", \"fire\");"
wait_line '^T: fire shot$'
# Weaker: the weak flames; then out: no flames, the thin smoke.
type_line 'T_b().ExtinguishFire(1); townFxUpdate(House1); echo("T: weaker " @ T_b().GetFireStrength() SPC T_emitter("flame") SPC T_emitter("smoke"));'
wait_line '^T: weaker '
type_line 'T_b().ExtinguishFire(T_b().GetFireStrength()); townFxUpdate(House1); echo("T: out " @ T_b().GetFireStrength() SPC T_emitter("flame") SPC T_emitter("smoke") SPC T_emitter("chimney"));'
wait_line '^T: out '
type_line "T_shotAfter(3, \"$shots/out.png\", \"out\");"
wait_line '^T: out shot$'
type_line 'quit();'
status=0; wait "$pid" || status=$?
[ "$status" = 0 ] || fail "kvgame ended with $status"

lines | grep -E '^T: (chimney|burning|weaker|out) '
lines | grep '^T: burning 2 TownFireFlameStrongEmitter TownFireSmokeStrongEmitter none$' >/dev/null || fail "the fire's nodes"
lines | grep '^T: weaker 1 TownFireFlameWeakEmitter TownFireSmokeWeakEmitter$' >/dev/null || fail "the weaker fire's nodes"
lines | grep '^T: out 0 none TownFireOutSmokeEmitter none$' >/dev/null || fail "the put-out fire's nodes"
cp "$shots"/smoke.png "$shots"/nosmoke.png "$shots"/fire.png "$shots"/out.png "$work/"
smoke=$(differing "$work/smoke.png" "$work/nosmoke.png")
[[ "$smoke" =~ ^[0-9]+$ ]] || fail "compare: $smoke"
echo "pixels the chimney smoke changes: $smoke"
[ "$smoke" -ge 500 ] || fail "the chimney smoke changes only $smoke pixels"
flames=$(orange "$work/fire.png"); before=$(orange "$work/nosmoke.png"); after=$(orange "$work/out.png")
echo "flame-coloured pixels: $before before the fire, $flames burning, $after put out"
[ "$flames" -ge $((before + 300)) ] || fail "the fire shows no flames"
[ "$after" -le $((before + 50)) ] || fail "the flames stay after the fire is out"
echo "fx town: ok"
