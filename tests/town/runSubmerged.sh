#!/usr/bin/env bash
# The play view under water (run under withXvfb.sh; CTest town.submerged):
#   runSubmerged.sh <kvgame> <scratch folder> <stored images folder>
# The town: the camera looking at the river (as the river row puts it): the view
# with the river as water and as quicksand (which the filters leave bare)
# is alike. Then the river's surface is raised over the camera (the god
# camera keeps tens of units over the ground), and the same view is shot
# with the river as water, as lava (its submerge pair set) and as quicksand: the water's view is the bare
# one under the flat tint (every channel 0.7 x bare + 0.3 x (0.2, 0.6, 0.6),
# within 0.03 on average), the lava's the rippled overlay (far from the
# bare one), and the build menu's house button on the play view is alike in
# all of them. The demo: its lake raised over
# the camera tints the view the same way. The water's views under and above
# the river are crops against stored images (at most 4% of the pixels may
# differ by more than 10% of the range, above it, where the surface's
# texture flows, an eighth; KV_WRITE_REFERENCE=1 stores them).
set -euo pipefail
exe=$1; work=$2; images=$3
rm -rf "$work"; mkdir -p "$work/runtime" "$work/data/$(basename "$exe")"
export XDG_RUNTIME_DIR=$work/runtime XDG_DATA_HOME=$work/data CI=1 SDL_VIDEODRIVER=x11 ALSOFT_DRIVERS=null
prefs=$work/data/$(basename "$exe")/prefs.cs
shots=$work/data/$(basename "$exe")
out=$work/stdout.txt
here=$(cd "$(dirname "$0")" && pwd)
. "$here/../support/gameSession.sh"
cd "$(dirname "$exe")"

# The script side: a shot three world frames on; the camera held still
# (its place, the ground under it); a water block's liquid (and submerge
# pair) set, sent (with its scale) and waited for on the client's ghost.
define_helpers() {
  type_line 'function T_shot(%from, %file, %tag) { if ($KVControl::worldFrames > %from + 2) { screenShot(filePath($Demo::prefsFile) @ "/" @ %file, "PNG"); echo("T: shot " @ %tag); } else schedule(20, 0, T_shot, %from, %file, %tag); }'
  type_line 'function T_settle(%last, %n, %say) { %p = ServerConnection.getControlObject().getPosition(); if (%p $= %last && %n >= 5) echo(%say SPC %p SPC getTerrainHeight(getWords(%p, 0, 1))); else schedule(50, 0, T_settle, %p, %p $= %last ? %n + 1 : 0, %say); }'
  type_line 'function T_ghost(%o) { return ServerConnection.resolveGhostID(LocalClientConnection.getGhostID(%o)); }'
  type_line 'function T_arrived(%g, %type, %sub, %say) { if (%g.liquidType $= %type && %g.submergeTexture[0] $= %sub) echo(%say); else schedule(20, 0, T_arrived, %g, %type, %sub, %say); }'
  type_line 'function T_liquid(%w, %type, %sub, %say) { %w.liquidType = %type; %w.submergeTexture[0] = %sub; %w.submergeTexture[1] = %sub; %w.setScale(%w.getScale()); T_arrived(T_ghost(%w), %type, %sub, %say); }'
}
# liquid <block> <type> [submerge texture]
liquid() {
  type_line "T_liquid($1, \"$2\", \"${3:-}\", \"T: $1 is $2\");"
  wait_line "^T: $1 is $2\$"
}
# put <tag> <script moving the camera>: the camera moved and settled; its
# place and the ground under it in $cam.
put() {
  type_line "\$T::cam = LocalClientConnection.getControlObject(); $2 T_settle(\"\", 0, \"T: at $1\");"
  wait_line "^T: at $1 "
  cam=$(line_value "at $1")
}
shot() {
  type_line "T_shot(\$KVControl::worldFrames, \"$1.png\", \"$1\");"
  wait_line "^T: shot $1\$"
  convert "$shots/$1.png" -crop "$crop" +repage "$shots/view_$1.png"
}
# The mean over the channels of an fx expression of two views (u, v).
mean2() { convert "$shots/view_$1.png" "$shots/view_$2.png" -fx "$3" -format '%[fx:mean]' info:; }
# tinted <water view> <bare view> <what>: the tint over the bare view.
tinted() {
  local off moved
  off=$(mean2 "$1" "$2" 'abs(u - 0.7 * v - 0.3 * channel(0.2, 0.6, 0.6, 0))')
  moved=$(mean2 "$1" "$2" 'abs(u - v)')
  echo "$3: off the tint by $off, moved by $moved"
  awk -v o="$off" -v m="$moved" 'BEGIN { exit !(o < 0.03 && m > 0.05) }' || fail "$3 is not the bare view tinted (off by $off, moved by $moved)"
}
# The view between the HUD's bars.
crop=320x200+240+160

# The town: its river (surface at 19, bed at 15).
start_game libGL.so.1
wait_line '^Demo: main menu$'
type_line 'MainMenuGui::onNewTown();'
wait_line '^Town: ready$'
type_line 'function T_ready() { if (isObject(ServerConnection.getControlObject())) echo("T: camera ready"); else schedule(50, 0, T_ready); }'
type_line 'T_ready();'
wait_line '^T: camera ready$'
define_helpers
# Above the river, as the game starts its zoom.
put above '$T::cam.getCameraCmp().moveToPos(-384, -256, false);'
read -r _ _ z _ <<<"$cam"
awk -v z="$z" 'BEGIN { exit !(z > 25) }' || fail "the camera is not above the river: $cam"
liquid River Quicksand
shot aboveBare
liquid River RiverWater
shot aboveWater
clear=$(mean2 aboveWater aboveBare 'abs(u - v)')
echo "above the river: moved by $clear"
awk -v m="$clear" 'BEGIN { exit !(m < 0.02) }' || fail "above the river the view is tinted (moved by $clear)"
# The god camera keeps tens of units over the ground: the river's surface
# is raised over it.
type_line 'River.setScale("512 512 200");'
liquid River Water
shot riverWater
liquid River Lava textures/water.png
shot riverLava
liquid River Quicksand
shot riverBare
tinted riverWater riverBare "under the river"
lava=$(mean2 riverLava riverBare 'abs(u - v)')
awk -v m="$lava" 'BEGIN { exit !(m > 0.05) }' || fail "under lava the overlay is missing (moved by $lava)"
# The build menu's house button on the play view keeps its colours.
for s in riverWater riverLava riverBare; do convert "$shots/$s.png" -crop 36x36+452+462 +repage "$shots/house_$s.png"; done
for s in riverWater riverLava; do
  hud=$(compare -metric AE -fuzz 5% "$shots/house_$s.png" "$shots/house_riverBare.png" null: 2>&1 || true)
  [[ "$hud" =~ ^[0-9]+$ ]] && [ "$hud" -le 20 ] || fail "the house button of the HUD changes in $s ($hud pixels)"
done
like_image "$shots/view_riverWater.png" "$images/submerged_river.png"
like_image "$shots/view_aboveWater.png" "$images/submerged_above.png" 8
stop_game
check_errors

# The demo valley: its lake raised over the camera.
start_game libGL.so.1 -demo
wait_line '^Demo: mission loaded$'
type_line 'function T_ready() { if (isObject(ServerConnection.getControlObject()) && $KVControl::worldFrames > 0) echo("T: camera ready"); else schedule(50, 0, T_ready); }'
type_line 'T_ready();'
wait_line '^T: camera ready$'
define_helpers
put lake '$T::cam.getCameraCmp().moveToPos(290, -20, false); Lake.setScale("240 180 300");'
read -r x y _ <<<"$cam"
awk -v x="$x" -v y="$y" 'BEGIN { exit !(x > 172 && x < 408 && y > -108 && y < 68) }' || fail "the camera is not over the lake: $cam"
liquid Lake OceanWater
shot lakeWater
liquid Lake Quicksand
shot lakeBare
tinted lakeWater lakeBare "under the lake"
stop_game
check_errors
echo "submerged: the river's and the lake's water tint the view under them, lava ripples it, above it is clear"
