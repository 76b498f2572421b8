#!/usr/bin/env bash
# The magic curse, the plague and damaged buildings in the town, in a window
# (run under withXvfb.sh): New town from the menu, each disaster started
# from script (the town's clock is not waited on).
# - The curse: the cursed settler's "curse" effect runs; on the client its
#   shaft (a volume light with its texture) stands at the settler's ghost and
#   a shot over the settler shows violet pixels that a shot once the curse is
#   over does not. The founders have names and are never cursed: two
#   newcomers are the curses' settlers. No fire calls the cursed away. With
#   the death chance 0 the settler is well again after the curse time and
#   the curse is over; with 100 a second curse's settler (either newcomer)
#   refuses the player's order to move, then dies (one settler fewer) and
#   that curse is over too.
# - The plague of wheat: every farm with workers works at the plague's rate
#   with the "plague" effect (its flies' emitters on the client), and a shot
#   over a farm shows the flies (near-black specks) that a shot once they
#   are gone does not, and matches a stored image; once the plague ends the
#   farms are back at rate 1 without it.
# - The earthquake damages the buildings: each one that lost 5 health or
#   more smoulders (its damage effect), and stops after its time.
# - A right click on a house with a settler selected shows the house's
#   target ring (the kind's style and size) until its time is up.
# - House1 collapses: its pieces fly with dust (a shot against one once they
#   are gone, and a stored image).
# The shots stay in <scratch folder>/data/kvgame.
#   runTownAfflictions.sh <kvgame> <scratch folder>
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
. "$here/townGame.sh"
TOWN_GAME_X11=1 town_game_start "$@"

shots=$work/data/$(basename "$exe")
wait_line '^Demo: main menu$'
say 'MainMenuGui::onNewTown();'
wait_line '^Town: ready$'
# None of the town's own disasters come while a slow run plays these.
say '$Town::fireTime = 1e6; $Town::banditTime = 1e6; townStopWeather();'
say 'function S_over(%p) { LocalClientConnection.getControlObject().getCameraCmp().moveToPos(getWord(%p, 0), getWord(%p, 1), 0); ServerConnection.getControlObject().getCameraCmp().moveToPos(getWord(%p, 0), getWord(%p, 1), 0); }'
say 'function S_count(%class) { %n = 0; for (%i = 0; %i < ServerConnection.getCount(); %i++) if (ServerConnection.getObject(%i).getClassName() $= %class) %n++; return %n; }'
say 'function S_settlers() { %n = 0; for (%i = 0; %i < TownObjects.getCount(); %i++) if (TownObjects.getObject(%i).getDataBlock().getName() $= "SettlerData") %n++; return %n; }'
# The client's shafts: how many, and how far the nearest stands from a point.
say 'function S_shaft(%p) { %n = 0; %d = 1000; for (%i = 0; %i < ServerConnection.getCount(); %i++) { %o = ServerConnection.getObject(%i); if (%o.getClassName() $= "volumeLight" && %o.Texture !$= "") { %n++; %e = VectorDist(%o.getPosition(), %p); if (%e < %d) %d = %e; } } return %n SPC %d; }'
# The founders are named and never cursed: two newcomers come to town.
say 'function S_newcomer(%x) { %o = CreateSaveObject(SettlerData, "", 1); %o.setTransform(%x SPC -276 SPC getTerrainHeight(%x SPC -276) SPC "0 0 1 0"); townReadyObject(%o); return %o; }'
say '$S::n0 = S_newcomer(-240); $S::n1 = S_newcomer(-236);'
say 'function S_cursed() { return $S::n0.runningEffect("curse") ? $S::n0 : ($S::n1.runningEffect("curse") ? $S::n1 : 0); }'
say 'TownDisasters.magicCurseData = TownCurse; TownDisasters.plagueData = TownPlague; TownCurse.magicCurseTime = 15; TownCurse.deathChance = 0; echo("S: set");'
wait_line '^S: set$'

# ---- the curse, survived ----
say '$S::base = S_shaft("0 0 0"); $S::settlers = S_settlers(); $S::c = townCurse();'
wait_line ' is cursed$'
say '$S::who = S_cursed(); echo("S: cursed " @ $S::who SPC $S::who.runningEffect("curse"));'
wait_line '^S: cursed '
read -r who running < <(lines | sed -n 's/^S: cursed //p' | tail -1)
[ "$running" = 1 ] || fail "the cursed settler $who has no curse effect"
# A fire now would not call the cursed settler away from where it stands.
say 'echo("S: free for a fire " @ (townNearestFree($S::who.getPosition()) != $S::who));'
wait_line '^S: free for a fire '
[ "$(lines | sed -n 's/^S: free for a fire //p' | tail -1)" = 1 ] || fail "the cursed settler would be sent to fight a fire"
# The settler is held still so that the shots see the same place.
say "function S_look() { %g = townGhostOf($who); %s = S_shaft(%g.getPosition()); if (getWord(%s, 0) > getWord(\$S::base, 0)) echo(\"S: shaft \" @ %s); else schedule(100, 0, S_look); }"
say 'S_look();'
wait_line '^S: shaft '
read -r shafts dist < <(lines | sed -n 's/^S: shaft //p' | tail -1)
echo "the client shows $shafts shafts, the nearest $dist from the settler"
awk -v d="$dist" 'BEGIN { exit !(d < 1.5) }' || fail "the curse's shaft stands $dist from the settler"
say "S_over($who.getPosition()); schedule(800, 0, S_frameShot, \"cursed\", \"echo(\\\"S: shot cursed\\\");\");"
wait_line '^S: shot cursed$'
wait_line ' is well again$'
say 'function S_over1() { if (TownDisasters.HasDisaster($Town::curseType)) schedule(100, 0, S_over1); else echo("S: curse over " @ $S::who.runningEffect("curse") SPC S_settlers()); }'
say 'S_over1();'
wait_line '^S: curse over '
read -r still settlers < <(lines | sed -n 's/^S: curse over //p' | tail -1)
[ "$still" = 0 ] || fail "the curse effect runs on after the curse"
say "function S_calm() { if (getWord(S_shaft(\"0 0 0\"), 0) > getWord(\$S::base, 0)) schedule(100, 0, S_calm); else { S_over($who.getPosition()); schedule(800, 0, S_frameShot, \"uncursed\", \"echo(\\\"S: shot uncursed\\\");\"); } }"
say 'S_calm();'
wait_line '^S: shot uncursed$'
# Violet pixels (blue and red over green: not grass, roads, roofs or the
# settlers' blue) of the 300 x 300 round the screen's centre.
violet() {
  convert "$1" -gravity center -crop 300x300+0+0 +repage \
    -fx 'b > g + 0.08 && r > g + 0.04 ? 1 : 0' -format '%[fx:int(w * h * mean + 0.5)]' info:
}
with=$(violet "$shots/cursed.png")
without=$(violet "$shots/uncursed.png")
echo "violet pixels: $with cursed, $without after"
[ "$with" -ge $((without + 500)) ] || fail "the curse shows $with violet pixels against $without without it"

# ---- the curse, fatal ----
# Either newcomer, the one well again after its curse among them. The curse
# lasts until the order below has its answer.
say 'TownCurse.deathChance = 100; TownCurse.magicCurseTime = 1e6; $S::settlers = S_settlers(); $S::c = townCurse();'
wait_line ' is cursed$'
# The player's order to move the cursed settler is refused: it stands
# cursed where it is.
say 'function S_answered() { if ($Town::ordersWaiting !$= "") schedule(100, 0, S_answered); else echo("S: answered " @ ($S::who.cursedSince !$= "") SPC (TownDisasters.getMagicCurse($S::who) != 0)); }'
say '$S::who = S_cursed(); townOrderMove(townGhostOf($S::who), VectorAdd($S::who.getPosition(), "20 0 0")); S_answered();'
wait_line '^S: answered '
read -r held listed < <(lines | sed -n 's/^S: answered //p' | tail -1)
lines | grep -q '^Town: order refused$' || fail "the order to move the cursed settler was taken"
[ "$held" = 1 ] && [ "$listed" = 1 ] || fail "after the order the settler is cursed $held, in the curse $listed"
say 'TownCurse.magicCurseTime = 0;'
wait_line ' died of the curse$'
say 'function S_over2() { if (TownDisasters.HasDisaster($Town::curseType)) schedule(100, 0, S_over2); else schedule(100, 0, echo, "S: fatal over " @ ($S::settlers - S_settlers())); }'
say 'S_over2();'
wait_line '^S: fatal over '
lost=$(lines | sed -n 's/^S: fatal over //p' | tail -1)
[ "$lost" = 1 ] || fail "the fatal curse took $lost settlers"

# ---- the plague ----
say 'function S_farms() { %n = 0; %slow = 0; %fx = 0; for (%i = 0; %i < TownObjects.getCount(); %i++) { %o = TownObjects.getObject(%i); if (%o.getDataBlock().getName() !$= "FarmData") continue; %b = townComponent(%o, $CID_BUILDING); if (%b.GetEmployeeCount() == 0) continue; %n++; %slow += %b.GetProductionRate() == TownPlague.produceRate; %fx += %o.runningEffect("plague"); } return %n SPC %slow SPC %fx; }'
# The flies' own emitters on the client (others, the chimneys' smoke, come and go).
say 'function S_fly() { %n = 0; for (%i = 0; %i < ServerConnection.getCount(); %i++) { %o = ServerConnection.getObject(%i); if (%o.getClassName() $= "ParticleEmitter" && %o.getDataBlock().getName() $= "TownFlyEmitter") %n++; } return %n; }'
say '$S::emitters = S_fly(); $S::p = townPlague(); echo("S: plague " @ ($S::p ? 1 : 0) SPC S_farms());'
wait_line '^S: plague '
read -r struck farms slow fx < <(lines | sed -n 's/^S: plague //p' | tail -1)
[ "$struck" = 1 ] || fail "the plague did not strike"
[ "$farms" -ge 1 ] || fail "no farm with workers"
[ "$slow" = "$farms" ] && [ "$fx" = "$farms" ] || fail "of $farms farms $slow slowed and $fx with the plague effect"
say 'function S_flies() { if (S_fly() > $S::emitters) echo("S: flies"); else schedule(100, 0, S_flies); }'
say 'S_flies();'
wait_line '^S: flies$'
# A shot over a farm with the flies, a frame drawn once the game's clock has
# gone on 0.8 s (the camera's move); another once they are gone.
say 'function S_farm() { for (%i = 0; %i < TownObjects.getCount(); %i++) { %o = TownObjects.getObject(%i); if (%o.runningEffect("plague")) return %o; } return 0; }'
say '$S::farm = S_farm(); S_over($S::farm.getPosition()); schedule(800, 0, S_frameShot, "flies", "echo(\"S: shot flies\");");'
wait_line '^S: shot flies$'
say 'TownDisasters.DestroyAllDisasterByType($Town::plagueType); echo("S: plague over " @ TownDisasters.HasDisaster($Town::plagueType) SPC S_farms());'
wait_line '^S: plague over '
read -r left farms slow fx < <(lines | sed -n 's/^S: plague over //p' | tail -1)
[ "$left" = 0 ] && [ "$slow" = 0 ] && [ "$fx" = 0 ] || fail "after the plague: $left plagues, $slow of $farms slowed, $fx with its effect"
say 'function S_gone() { if (S_fly() > $S::emitters) schedule(100, 0, S_gone); else { S_over($S::farm.getPosition()); schedule(800, 0, S_frameShot, "noflies", "echo(\"S: shot no flies\");"); } }'
say 'S_gone();'
wait_line '^S: shot no flies$'
# Near-black specks (the flies) of the 300 x 300 round the screen's centre.
specks() {
  convert "$1" -gravity center -crop 300x300+0+0 +repage \
    -fx 'r < 0.12 && g < 0.12 && b < 0.12 ? 1 : 0' -format '%[fx:int(w * h * mean + 0.5)]' info:
}
with=$(specks "$shots/flies.png")
without=$(specks "$shots/noflies.png")
echo "near-black pixels over the farm: $with with the flies, $without after"
[ "$with" -ge $((without + 40)) ] || fail "the plague's flies show $with near-black pixels against $without without them"
# Against the stored cut (remade by: convert <scratch>/data/kvgame/flies.png
# -gravity center -crop 300x300+0+0 +repage tests/vfxChoreo/data/flies.png,
# checked by eye): the flies are thrown at random and the farmers walk, so
# at most a quarter of the pixels may differ by more than 15%.
convert "$shots/flies.png" -gravity center -crop 300x300+0+0 +repage "$shots/flies-cut.png"
differ=$(compare -metric AE -fuzz 15% "$shots/flies-cut.png" "$here/data/flies.png" null: 2>&1 || true)
[[ "$differ" =~ ^[0-9]+$ ]] || fail "compare: $differ"
echo "the farm with flies differs from its stored image in $differ pixels"
[ $((differ * 4)) -le $((300 * 300)) ] || fail "$differ of the farm's pixels differ from the stored image"

# ---- damage ----
say 'function S_damage() { %hurt = 0; %fx = 0; for (%i = 0; %i < TownObjects.getCount(); %i++) { %o = TownObjects.getObject(%i); if (%o.getDataBlock().category !$= "buildings") continue; %hurt += %o.health <= %o.GetMaxHealth() - 5; %fx += %o.runningEffect("smoulder"); } return %hurt SPC %fx; }'
say 'if (townEarthquake()) echo("S: quake");'
wait_line '^S: quake$'
say 'function S_quiet() { if (TownDisasters.HasDisaster($Town::quakeType)) schedule(100, 0, S_quiet); else echo("S: damaged " @ S_damage()); }'
say 'S_quiet();'
wait_line '^S: damaged '
read -r hurt smoulder < <(lines | sed -n 's/^S: damaged //p' | tail -1)
echo "$hurt buildings lost 5 health or more, $smoulder smoulder"
[ "$hurt" -ge 1 ] || fail "the earthquake damaged no building"
[ "$smoulder" -ge "$hurt" ] || fail "$smoulder buildings smoulder of $hurt damaged"
# The smoulder dies down sooner at a raised time scale (back to 1 in the
# same event).
say 'function S_cool() { if (getWord(S_damage(), 1) > 0) schedule(250, 0, S_cool); else { $timeScale = 1; echo("S: cooled"); } }'
say '$timeScale = 4; S_cool();'
wait_line '^S: cooled$'
# ---- the target ring ----
# A right click on House1 with a settler selected: the house shows its
# target ring (its kind's style and size) for a moment: ring pixels round
# it that a shot once the ring is gone does not have. The ring is held until
# the shot and then ended (a slow machine could outlast its moment between
# the click and the shot).
say 'function S_screenOf(%p) { %t = ServerConnection.getControlObject().getTransform(); %d = VectorSub(%p, getWords(%t, 0, 2)); %x = VectorDot(%d, MatrixMulVector(%t, "1 0 0")); %y = VectorDot(%d, MatrixMulVector(%t, "0 1 0")); %z = VectorDot(%d, MatrixMulVector(%t, "0 0 1")); %f = 400 / mTan(mDegToRad($KVGodCamera::FOV) / 2); return mFloor(400 + %f * %x / %y) SPC mFloor(300 - %f * %z / %y); }'
say '$Town::targetRingMS = 600000; S_over(House1.getPosition()); schedule(800, 0, eval, "$Town::selection = townGhostOf(Settler1); echo(\"S: house at \" @ S_screenOf(House1.getPosition()));");'
wait_line '^S: house at '
read -r hx hy < <(lines | sed -n 's/^S: house at //p' | tail -1)
window=$(xdotool search --sync --onlyvisible --name '^kvgame demo$' | head -1)
xdotool windowactivate --sync "$window" 2>/dev/null || xdotool windowfocus --sync "$window"
xdotool mousemove --window "$window" "$hx" "$hy" sleep 0.3 click 3
wait_line '^Town: target House'
say 'schedule(700, 0, S_frameShot, "target", "echo(\"S: ring \" @ isObject($Town::targetRing) SPC $Town::targetRing.zodiacScale); townTargetRingEnd();");'
wait_line '^S: ring '
read -r ring scale < <(lines | sed -n 's/^S: ring //p' | tail -1)
[ "$ring" = 1 ] || fail "no target ring under the house"
[ "$scale" = 6 ] || fail "the target ring's scale is $scale, not the house's targetRadius 6"
# Once ended, the ring fades out in 0.3 s.
say 'function S_ringGone() { if ($Town::targetRing !$= "") schedule(100, 0, S_ringGone); else { schedule(1000, 0, S_frameShot, "notarget", "echo(\"S: ring gone\");"); } }'
say 'S_ringGone();'
wait_line '^S: ring gone$'
# The ring's pixels round the house: its amber takes the blue out of the
# grass under it (blue below an eighth of the green).
ringed() {
  convert "$1" -crop 300x240+$((hx - 150))+$((hy - 120)) +repage \
    -fx 'g > 0.35 && b < 0.12 * g ? 1 : 0' -format '%[fx:int(w * h * mean + 0.5)]' info:
}
with=$(ringed "$shots/target.png")
without=$(ringed "$shots/notarget.png")
echo "ring pixels: $with with the target ring, $without after"
[ "$with" -ge $((without + 200)) ] || fail "the target ring shows $with ring pixels against $without without it"

# ---- a collapse ----
# House1 brought to its destruction state falls into pieces that fly with
# dust: a shot of a frame drawn 0.4 s of game time after the client holds
# them, and one once pieces and dust are gone.
say 'function S_debris() { %n = 0; for (%i = 0; %i < ServerConnection.getCount(); %i++) { %o = ServerConnection.getObject(%i); if (%o.getClassName() $= "Debris" || (%o.getClassName() $= "ParticleEmitter" && %o.getDataBlock().getName() $= "TownCollapseDustEmitter")) %n++; } return %n; }'
say 'function S_falling() { if (S_debris() > 0) schedule(400, 0, S_frameShot, "collapse", "echo(\"S: shot collapse\");"); else schedule(1, 0, S_falling); }'
say 'S_over(House1.getPosition()); schedule(800, 0, eval, "S_falling(); townComponent(House1, $CID_BUILDING).SetState(3);");'
wait_line '^S: shot collapse$'
say 'function S_settled() { if (S_debris() > 0) schedule(250, 0, S_settled); else { $timeScale = 1; schedule(800, 0, S_frameShot, "collapsed", "echo(\"S: shot collapsed\");"); } }'
say '$timeScale = 4; S_settled();'
wait_line '^S: shot collapsed$'
# Dust-coloured pixels (a pale brown: red over green over blue, not the
# grass) of the 300 x 300 round the screen's centre.
dusty() {
  convert "$1" -gravity center -crop 300x300+0+0 +repage \
    -fx 'r > 0.35 && r > g && g > b && r - b > 0.08 && r - b < 0.3 ? 1 : 0' -format '%[fx:int(w * h * mean + 0.5)]' info:
}
with=$(dusty "$shots/collapse.png")
without=$(dusty "$shots/collapsed.png")
echo "dust-coloured pixels: $with as the house falls, $without after"
[ "$with" -ge $((without + 300)) ] || fail "the collapse shows $with dust-coloured pixels against $without after it"
# Against the stored cut (remade by: convert <scratch>/data/kvgame/collapse.png
# -gravity center -crop 300x300+0+0 +repage tests/vfxChoreo/data/collapse.png,
# checked by eye); pieces and dust fly at random: at most a quarter of the
# pixels may differ by more than 15%.
convert "$shots/collapse.png" -gravity center -crop 300x300+0+0 +repage "$shots/collapse-cut.png"
differ=$(compare -metric AE -fuzz 15% "$shots/collapse-cut.png" "$here/data/collapse.png" null: 2>&1 || true)
[[ "$differ" =~ ^[0-9]+$ ]] || fail "compare: $differ"
echo "the collapse differs from its stored image in $differ pixels"
[ $((differ * 4)) -le $((300 * 300)) ] || fail "$differ of the collapse's pixels differ from the stored image"
town_game_finish
echo "town afflictions: ok"
