#!/usr/bin/env bash
# The town's selection ring on the screen (offscreen GL): New town from the
# menu, the settler on the screen farthest from any building or road piece
# (roads draw over the ring), one with no building in front of it on the
# screen first, selected (and swapped for another when it has walked behind
# a building by the time of the shot); a
# shot once the ring has faded in shows the ring's bright green round the
# settler's feet, a shot after the selection is emptied and the ring has
# faded out shows none. The pixels are counted in a 100 x 80 crop round the
# feet (a whole ring is some 30 pixels at the start zoom; the settler may
# walk between shots, and a roof may hide part of the ring, so no stored
# picture is matched): at least 8 ring pixels with the ring, at most 4 without. The shots and crops stay in
# <scratch folder>/data/kvgame.
#   runTownRingShot.sh <kvgame> <scratch folder>
set -euo pipefail
. "$(dirname "$0")/townGame.sh"
town_game_start "$@"

shots=$work/data/$(basename "$exe")
wait_line '^Demo: main menu$'
say 'MainMenuGui::onNewTown();'
wait_line '^Town: ready$'
say 'function S_screenOf(%p) { %t = ServerConnection.getControlObject().getTransform(); %d = VectorSub(%p, getWords(%t, 0, 2)); %x = VectorDot(%d, MatrixMulVector(%t, "1 0 0")); %y = VectorDot(%d, MatrixMulVector(%t, "0 1 0")); %z = VectorDot(%d, MatrixMulVector(%t, "0 0 1")); %w = getWord(Canvas.getExtent(), 0) / 2; %h = getWord(Canvas.getExtent(), 1) / 2; %f = %w / mTan(mDegToRad($KVGodCamera::FOV) / 2); return mFloor(%w + %f * %x / %y) SPC mFloor(%h - %f * %z / %y); }'
say 'function S_room(%o) { %room = 1000; for (%k = 0; %k < TownObjects.getCount(); %k++) { %b = TownObjects.getObject(%k); if (%b.getDataBlock().category $= "buildings" || %b.getDataBlock().category $= "track") { %d = VectorDist(%o.getPosition(), %b.getPosition()); if (%d < %room) %room = %d; } } return %room; }'
say 'function S_clear(%s) { for (%k = 0; %k < TownObjects.getCount(); %k++) { %b = TownObjects.getObject(%k); if (%b.getDataBlock().category $= "buildings") { %t = S_screenOf(%b.getPosition()); %dx = mAbs(getWord(%t, 0) - getWord(%s, 0)); %dy = getWord(%t, 1) - getWord(%s, 1); if (%dx < 90 && %dy > 0 && %dy < 140) return 0; } } return 1; }'
say 'function S_pick() { %best = 0; %room = 0; for (%i = 0; %i < TownObjects.getCount(); %i++) { %o = TownObjects.getObject(%i); %s = S_screenOf(%o.getPosition()); if (%o != $S::obj && %o.getDataBlock().getName() $= "SettlerData" && getWord(%s, 0) > 150 && getWord(%s, 0) < 650 && getWord(%s, 1) > 150 && getWord(%s, 1) < 400 && S_room(%o) + 1000 * S_clear(%s) > %room) { %best = %o; %room = S_room(%o) + 1000 * S_clear(%s); } } return %best; }'
# The game is paused once a settler is picked (the ring still fades in and
# out): on a slow machine a walking settler could reach a road, which draws
# over the ring, before the shot. One behind a building is swapped for
# another one in the open, whose ring then fades in anew.
say 'function S_select() { $S::phase = "ring"; $S::obj = S_pick(); echo("S: picked " @ isObject($S::obj)); $Town::selection = townGhostOf($S::obj); townSelectionChanged(); if (!KVGIsPaused()) kvgStackPause(); }'
say 'function S_hidden(%tag) { return %tag $= "ring" && !S_clear(S_screenOf($S::obj.getPosition())); }'
say 'function S_shot(%file, %tag) { if (S_hidden(%tag)) { S_select(); return; } %g = townGhostOf($S::obj); screenShot(%file, "PNG"); echo("S: shot " @ %tag SPC S_screenOf(%g.getPosition())); }'
# Past the fade, two more world frames are drawn before the shot: a loaded
# machine may have drawn none since.
say 'function S_frames(%from, %file, %tag) { if ($KVControl::worldFrames > %from + 2) S_shot(%file, %tag); else schedule(20, 0, S_frames, %from, %file, %tag); }'
say 'function S_after(%file, %tag) { S_frames($KVControl::worldFrames, %file, %tag); }'
say 'function TownRingSelectron::onActivate(%this, %sel) { if ($S::phase $= "ring") schedule(600, 0, S_after, filePath($Demo::prefsFile) @ "/ring.png", "ring"); }'
say 'function TownRingSelectron::onDeactivate(%this, %sel) { if ($S::phase $= "none") schedule(800, 0, S_after, filePath($Demo::prefsFile) @ "/none.png", "none"); }'
say '$S::obj = 0; S_select();'
wait_line '^S: picked [01]$'; lines | grep '^S: picked 1$' >/dev/null || fail 'no settler on the screen'
ring_pixels() {
  convert "$1" -crop "100x80+$(($2 - 50))+$(($3 - 40))" +repage "$4"
  convert "$4" -fx 'g - r > 0.45 && g - b > 0.45 && g > 0.75 ? 1 : 0' -format '%[fx:int(w * h * mean + 0.5)]' info:
}
wait_line '^S: shot ring '
read -r x y < <(lines | sed -n 's/^S: shot ring //p' | tail -1)
with=$(ring_pixels "$shots/ring.png" "$x" "$y" "$shots/ring_crop.png")
say '$S::phase = "none"; $Town::selection = ""; townSelectionChanged();'
wait_line '^S: shot none '
read -r x y < <(lines | sed -n 's/^S: shot none //p' | tail -1)
without=$(ring_pixels "$shots/none.png" "$x" "$y" "$shots/none_crop.png")
echo "ring pixels: $with with the ring, $without without"
[ "$with" -ge 8 ] || fail "only $with ring pixels round the selected settler"
[ "$without" -le 4 ] || fail "$without ring pixels round the settler once deselected"
town_game_finish
echo "town ring shot: ok"
