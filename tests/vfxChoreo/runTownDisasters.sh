#!/usr/bin/env bash
# The late disasters' effects in the town (offscreen GL): New town from the
# menu, then the tornado and the earthquake started from script (the town's
# clock is not waited on). The tornado's effectron plays on the client (its
# ghost holds emitters) and its funnel moves with the body along its track;
# a shot with the camera over it shows the dust (grey pixels round the
# screen's centre, against a shot of the same view once it has gone, and a
# stored image). The earthquake shakes the camera (its position changes
# while it lasts) and lays dust round the buildings; afterwards both
# disasters are over and every building stands. The shots stay in <scratch folder>/data/kvgame.
#   runTownDisasters.sh <kvgame> <scratch folder>
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
. "$here/townGame.sh"
town_game_start "$@"

shots=$work/data/$(basename "$exe")
wait_line '^Demo: main menu$'
say 'MainMenuGui::onNewTown();'
wait_line '^Town: ready$'
# The tornado's own emitters: the chimneys' smoke comes and goes with what
# the camera's scope holds, so it is not counted.
say 'function S_emitters() { %n = 0; for (%i = 0; %i < ServerConnection.getCount(); %i++) { %o = ServerConnection.getObject(%i); if (%o.getClassName() $= "ParticleEmitter" && strstr(" TownTornadoFunnelEmitter TownDustEmitter ", " " @ %o.getDataBlock().getName() @ " ") >= 0) %n++; } return %n; }'
say 'function S_cam() { return getWords(ServerConnection.getControlObject().getTransform(), 0, 2); }'
say 'function S_over(%p) { LocalClientConnection.getControlObject().getCameraCmp().moveToPos(getWord(%p, 0), getWord(%p, 1), 0); ServerConnection.getControlObject().getCameraCmp().moveToPos(getWord(%p, 0), getWord(%p, 1), 0); }'
# The tornado: its effect, its ghost's emitters, its track.
say 'function TownTornadoFx::onActivate(%this, %fx) { $S::fx = %fx; echo("S: tornado effect active"); }'
say '$S::base = S_emitters(); $S::t = townTornado(); if (isObject($S::t)) echo("S: tornado at " @ $S::t.getPosition());'
wait_line '^S: tornado at '
wait_line '^S: tornado effect active$'
say 'function S_track(%n) { echo("S: track " @ %n SPC $S::t.getPosition()); if (%n < 3) schedule(1000, 0, S_track, %n + 1); }'
# The tornado is put by the town hall, where the camera can follow it.
say '$S::t.setTransform("-250 -250 30 0 0 1 0"); $S::t.update(0.001); $S::t0 = $S::t.getPosition(); S_track(0);'
wait_line '^S: track 3 '
say '%g = ServerConnection.ResolveGhost(LocalClientConnection.GetGhostIndex($S::fx)); echo("S: ghost " @ isObject(%g) SPC S_emitters() - $S::base);'
wait_line '^S: ghost '
read -r ghost emitters < <(lines | sed -n 's/^S: ghost //p' | tail -1)
[ "$ghost" = 1 ] || fail "the tornado's effectron has no ghost on the client"
[ "$emitters" -ge 2 ] || fail "the client plays $emitters emitters for the tornado"
read -r x0 y0 _ < <(lines | sed -n 's/^S: track 0 //p' | tail -1)
read -r x3 y3 _ < <(lines | sed -n 's/^S: track 3 //p' | tail -1)
moved=$(awk -v a="$x0" -v b="$y0" -v c="$x3" -v d="$y3" 'BEGIN { printf "%d", sqrt((c-a)^2 + (d-b)^2) }')
echo "the tornado moved $moved units in three seconds"
[ "$moved" -ge 10 ] || fail "the tornado moved only $moved units in three seconds"
say '$S::t.setTransform("-250 -250 30 0 0 1 0"); $S::t.update(0.001); S_over($S::t.getPosition()); $S::at = $S::t.getPosition(); schedule(700, 0, S_frameShot, "tornado", "echo(\"S: shot tornado\");");'
wait_line '^S: shot tornado$'
say 'TownDisasters.DestroyAllDisasterByType($Town::tornadoType); echo("S: tornado over " @ !TownDisasters.HasDisaster($Town::tornadoType));'
wait_line '^S: tornado over 1$'
say 'function S_calm() { if (S_emitters() <= $S::base) { S_over($S::at); schedule(500, 0, S_frameShot, "calm", "echo(\"S: shot calm\");"); } else schedule(250, 0, S_calm); }'
say 'S_calm();'
wait_line '^S: shot calm$'
dust_pixels() {
  convert "$1" -gravity center -crop 400x300+0+0 +repage \
    -fx 'abs(r - g) < 0.06 && abs(g - b) < 0.08 && r > 0.2 && r < 0.6 ? 1 : 0' -format '%[fx:int(w * h * mean + 0.5)]' info:
}
with=$(dust_pixels "$shots/tornado.png")
without=$(dust_pixels "$shots/calm.png")
echo "grey dust pixels: $with with the tornado, $without after it"
[ "$with" -ge $((without + 400)) ] || fail "the tornado shows $with grey pixels against $without without it"
# Against the stored cut (remade by: convert <scratch>/data/kvgame/tornado.png
# -gravity center -crop 400x300+0+0 +repage tests/vfxChoreo/data/tornado.png,
# checked by eye): the funnel's dust swirls at random (runs differ from each
# other in 12-20% of the cut) and the settlers walk, so at most a third of
# the pixels may differ by more than 15%.
convert "$shots/tornado.png" -gravity center -crop 400x300+0+0 +repage "$shots/tornado-cut.png"
differ=$(compare -metric AE -fuzz 15% "$shots/tornado-cut.png" "$here/data/tornado.png" null: 2>&1 || true)
[[ "$differ" =~ ^[0-9]+$ ]] || fail "compare: $differ"
echo "the tornado differs from its stored image in $differ pixels"
[ $((differ * 3)) -le $((400 * 300)) ] || fail "$differ of the tornado's pixels differ from the stored image"
# The earthquake: the camera shakes while it lasts and dust rises round
# every building.
say 'function TownQuakeFx::onActivate(%this, %fx) { $S::quakeFx++; }'
say '$S::rest = S_cam(); if (townEarthquake()) echo("S: quake on");'
wait_line '^S: quake on$'
say 'function S_shake(%n) { echo("S: cam " @ %n SPC S_cam()); if (%n < 10) schedule(200, 0, S_shake, %n + 1); else echo("S: shook " @ $S::quakeFx); }'
say 'S_shake(0);'
wait_line '^S: shook '
positions=$(lines | sed -n 's/^S: cam [0-9]* //p' | sort -u | wc -l)
echo "the camera stood at $positions places in two seconds of the quake"
[ "$positions" -ge 4 ] || fail "the camera did not shake ($positions positions)"
quakeFx=$(lines | sed -n 's/^S: shook //p' | tail -1)
say '%n = 0; for (%i = 0; %i < TownObjects.getCount(); %i++) if (TownObjects.getObject(%i).getDataBlock().category $= "buildings") %n++; echo("S: buildings " @ %n);'
wait_line '^S: buildings '
buildings=$(lines | sed -n 's/^S: buildings //p' | tail -1)
[ "$quakeFx" = "$buildings" ] || fail "$quakeFx quake effects for $buildings buildings"
say 'function S_end() { if (TownDisasters.HasDisaster($Town::quakeType)) schedule(250, 0, S_end); else { %n = 0; for (%i = 0; %i < TownObjects.getCount(); %i++) if (TownObjects.getObject(%i).getDataBlock().category $= "buildings") %n++; echo("S: after " @ %n SPC S_emitters()); } }'
say 'S_end();'
wait_line '^S: after '
read -r after _ < <(lines | sed -n 's/^S: after //p' | tail -1)
[ "$after" = "$buildings" ] || fail "$after of $buildings buildings stand after the quake"
town_game_finish
echo "town disasters: ok"
