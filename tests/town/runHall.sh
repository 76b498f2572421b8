#!/usr/bin/env bash
# The camera goes into the town's meeting hall as a player takes it there
# (run under withXvfb.sh; CTest town.hall):
#   runHall.sh <kvgame> <scratch folder> <stored images folder>
# New town by a click; the camera over the hall's door: a shot from outside.
# The "i" key takes the eye into the front hall: it stands inside the hall's
# zones, the inside is drawn (the front hall, the inner doorway's portal,
# the back room's mirror; a shot); turned toward the town hall's building
# outside, its "Goal" button is not drawn; four turns (shots: the mirror,
# the door, a wall, the lamp); turned to the lamp by the camera's
# command (a shot), switching the lamp off darkens the view; the play
# view's ray from the middle of the screen picks the hall. "w" held walks the eye east through the inner doorway until
# the back room's mirror wall stops it, short of the wall. "i" again takes
# the camera out to the view it had. The outside ambience (the effects at
# 0, so the mix is the ambience alone) falls as the eye goes in, by the
# ambient manager's scale and in the mix captured by OpenAL Soft's wave
# back end (over four seconds inside its level is at most 0.7 of the level
# outside), and comes back outside (at least 0.7 of it).
# Shots against stored images: at most 4% of the pixels may differ by more
# than 10% of the range (KV_WRITE_REFERENCE=1 stores them).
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
. "$here/hallAmbience.sh"
cd "$(dirname "$exe")"
# The hall's own lamps hold still, so that its shots match stored images.
printf '$pref::Audio::channelVolume1 = 0;\n$pref::Interior::LightUpdatePeriod = 1000000000;\n' >"$prefs"

# A shot three frames on.
shot() {
  type_line "T_shot(\$KVControl::worldFrames, \"$1.png\", \"$1\");"
  wait_line "^T: shot $1\$"
}

start_game libGL.so.1
wait_line '^Demo: main menu$'
window=$(xdotool search --sync --onlyvisible --name '^kvgame demo$' | head -1)
xdotool windowactivate --sync "$window" 2>/dev/null || xdotool windowfocus --sync "$window"
xdotool mousemove --window "$window" 400 320 click 1
wait_line '^Town: ready$'
type_line 'function T_shot(%from, %file, %tag) { if ($KVControl::worldFrames > %from + 2) { screenShot(filePath($Demo::prefsFile) @ "/" @ %file, "PNG"); echo("T: shot " @ %tag); } else schedule(20, 0, T_shot, %from, %file, %tag); }'
type_line 'function T_eye() { %c = ServerConnection.getControlObject(); return isObject(%c) ? getWords(%c.getTransform(), 0, 2) : ""; }'
wait_until camera 'isObject(LocalClientConnection.getControlObject()) && T_eye() !$= ""' 'T_eye()'

# Outside: the camera over the hall's door, the ambience at its full level.
type_line '%p = TownHallInterior.getPosition(); LocalClientConnection.getControlObject().getCameraCmp().moveToPos(getWord(%p, 0) + 4, getWord(%p, 1) - 4, false);'
wait_until outside 'getAmbientOutsideScale() == 1 && !isPointInside(T_eye())' 'T_eye()'
shot hallOutside
like_image "$shots/hallOutside.png" "$images/hallOutside.png"
outside=$(listen)

# In by the player's key.
xdotool key --window "$window" i
wait_line '^Town: the camera goes into the hall$'
wait_until inside 'isPointInside(T_eye())' 'T_eye()'
type_line '$T::eye = T_eye();'
wait_until faded 'getAmbientOutsideScale() < 0.6' 'getAmbientOutsideScale()'
faded=$(line_value faded)
shot hallInside
like_image "$shots/hallInside.png" "$images/hallInside.png"
inside=$(listen)

# Turned toward the town hall's building outside: its "Goal" button, whose
# anchor then lies on the view, stays parked off it (walls stand between),
# read once the turned camera has stood still over frames drawn.
type_line 'function T_toward(%o) { %e = T_eye(); %p = %o.getPosition(); return mRadToDeg(mAtan(getWord(%p, 0) - getWord(%e, 0), getWord(%p, 1) - getWord(%e, 1))); }'
type_line 'function T_marks(%last, %n, %frame) { if ($KVControl::worldFrames == %frame) { schedule(50, 0, T_marks, %last, %n, %frame); return; } %t = ServerConnection.getControlObject().getTransform(); if (%t $= %last && %n >= 3) echo("T: marks " @ TownTaskButton.getPosition()); else schedule(50, 0, T_marks, %t, %t $= %last ? %n + 1 : 0, $KVControl::worldFrames); }'
wait_until button 'isObject(TownTaskButton) && isObject(TownTaskButton.target)' 'isObject(TownTaskButton)'
type_line 'townHallCamera().enterInside($T::eye, T_toward(TownTaskButton.target), TownHallInterior.getWorldBox()); T_marks("", 0, 0);'
wait_line '^T: marks '
marks=$(line_value marks)
[ "${marks%% *}" -lt 0 ] || fail "the Goal button is drawn inside the hall at $marks"

# Four turns from the eye in the front hall, each shot on a frame drawn
# once the turned camera has stood still: east through the inner doorway to
# the framed mirror, south to the door, west, north to the lamp. The view
# takes in the room (no turn is a wall filling it) and none has white in it
# (the ceiling shaft's curtains seen along their row stay faint). South, the
# walls round the door are drawn whole though the outside lies beyond it,
# and the shut door stands in them lit by the room, a dark wood but not
# black.
type_line 'function T_still(%last, %n, %frame, %file, %tag) { if ($KVControl::worldFrames == %frame) { schedule(50, 0, T_still, %last, %n, %frame, %file, %tag); return; } %t = ServerConnection.getControlObject().getTransform(); if (%t $= %last && %n >= 3) T_shot($KVControl::worldFrames, %file, %tag); else schedule(50, 0, T_still, %t, %t $= %last ? %n + 1 : 0, $KVControl::worldFrames, %file, %tag); }'
for yaw in 90 180 270 0; do
  type_line "townHallCamera().enterInside(\$T::eye, $yaw, TownHallInterior.getWorldBox()); T_still(\"\", 0, 0, \"hallTurn$yaw.png\", \"hallTurn$yaw\");"
  wait_line "^T: shot hallTurn$yaw\$"
  like_image "$shots/hallTurn$yaw.png" "$images/hallTurn$yaw.png"
  if [ "$yaw" = 180 ]; then
    door=$(convert "$shots/hallTurn180.png" -crop 80x200+310+160 +repage -format '%[fx:round(mean * 100)]' info:)
    [ "$door" -ge 12 ] && [ "$door" -le 30 ] || fail "no lit door in the south wall (the doorway is $door% bright)"
  fi
  # The 3-D view between the top bar and the build menu.
  white=$(convert "$shots/hallTurn$yaw.png" -crop 800x400+0+50 +repage -fx 'r > 0.97 && g > 0.97 && b > 0.94' \
    -format '%[fx:round(mean * 100)]' info:)
  [ "$white" -le 1 ] || fail "turned to $yaw degrees the view is $white% white"
done

# Turned north-west to the lamp by the camera's command: the lamp lights
# the front hall; switched off (once its ghost has heard it), the view
# darkens.
type_line '%p = TownHallInterior.getPosition(); townHallCamera().enterInside(VectorAdd(%p, "3 2.5 1.6"), 15, TownHallInterior.getWorldBox()); $T::lampEye = VectorAdd(%p, "3 2.5 1.6");'
wait_until turned 'VectorDist(T_eye(), $T::lampEye) < 0.01' 'T_eye()'
shot hallLamp
like_image "$shots/hallLamp.png" "$images/hallLamp.png"
type_line 'function T_ghost(%o) { return ServerConnection.resolveGhostID(LocalClientConnection.getGhostID(%o)); }'
type_line 'function T_switched(%ghost, %on, %say) { if (%ghost.Enable == %on) T_shot($KVControl::worldFrames, "hallDark.png", %say); else schedule(20, 0, T_switched, %ghost, %on, %say); }'
type_line 'TownHallLamp.setEnable(0); T_switched(T_ghost(TownHallLamp), 0, "hallDark");'
wait_line '^T: shot hallDark$'
type_line 'TownHallLamp.setEnable(1);'
lamp=$(compare -metric AE -fuzz 10% "$shots/hallLamp.png" "$shots/hallDark.png" null: 2>&1 || true)
[[ "$lamp" =~ ^[0-9]+$ ]] && [ "$lamp" -ge 300 ] || fail "the hall's lamp changes only $lamp pixels"
# Back to the view from the door.
type_line 'townEnterHall();'
wait_line '^Town: the camera goes into the hall$' 2
wait_until again 'VectorDist(T_eye(), $T::eye) < 0.01' 'T_eye()'

# Picking from inside: the ray under the middle of the view meets the hall.
xdotool mousemove --window "$window" 400 300
type_line '%s = PlayGui.getMouse3DPos(); %hit = containerRayCast(%s, VectorAdd(%s, VectorScale(PlayGui.getMouse3DVec(), 100)), $TypeMasks::InteriorObjectType); echo("T: picked " @ (getWord(%hit, 0) == TownHallInterior.getId()));'
wait_line '^T: picked '
[ "$(line_value picked)" = 1 ] || fail "the view's ray from inside does not meet the hall"
# An order's ground point from inside is the hall's own, not the terrain beyond it.
type_line '%g = townGroundUnderMouse(); %t = PlayGui.getGroundUnderMouse(2000, 0); %e = PlayGui.getMouse3DPos(); echo("T: ground " @ (%g !$= "" && (%t $= "" || VectorDist(%e, %g) + 0.01 < VectorDist(%e, %t))));'
wait_line '^T: ground '
[ "$(line_value ground)" = 1 ] || fail "a click inside the hall finds the terrain beyond it"

# East through the inner doorway until the mirror stops the eye (its face
# stands 0.75 units inside the hall's box: the wall's half unit and its own
# quarter).
# Stopped: near the wall and at one place over three samples.
type_line '$T::wall = getWord(TownHallInterior.getWorldBox(), 3) - 0.75;'
type_line 'function T_walk(%last, %same) { %x = getWord(T_eye(), 0); %same = %x == %last ? %same + 1 : 0; if (%x > $T::wall - 1 && %same >= 3) echo("T: walked " @ T_eye()); else schedule(100, 0, T_walk, %x, %same); }'
xdotool keydown --window "$window" w
type_line 'T_walk(0, 0);'
wait_line '^T: walked '
xdotool keyup --window "$window" w
eye=$(line_value walked)
type_line "echo(\"T: gap \" @ (\$T::wall - getWord(\"$eye\", 0)) SPC isPointInside(\"$eye\"));"
wait_line '^T: gap '
gap=$(line_value gap)
awk -v g="${gap% *}" 'BEGIN { exit !(g > 0.2 && g < 0.6) }' || fail "the eye stopped $gap from the wall"
[ "${gap#* }" = 1 ] || fail "the eye left the hall: $eye"
wait_until deep 'getAmbientOutsideScale() < 0.1' 'getAmbientOutsideScale()'

# Out again: the view from before, the ambience back.
xdotool key --window "$window" i
wait_line '^Town: the camera leaves the hall$'
wait_until back 'getAmbientOutsideScale() == 1 && !isPointInside(T_eye())' 'T_eye()'
shot hallBack
like_image "$shots/hallBack.png" "$images/hallOutside.png"
back=$(listen)
stop_game
check_errors

echo "hall: ambience rms outside $outside, inside $inside (scale $faded), back $back; lamp $lamp pixels"
ambience_falls "$outside" "$inside" "$back"
