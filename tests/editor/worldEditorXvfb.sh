#!/usr/bin/env bash
# The world editor over the town, played as a curious player with the mouse
# (run under withXvfb.sh):
#   worldEditorXvfb.sh <kvgame> <scratch folder> <stored images folder>
# New town, F11, a click on bare ground, the storehouse dragged (its shadow
# follows it) and taken back, a house dropped from the creator and dragged,
# Ctrl+S, Leave town, New town: the town starts from the copy
# with its settlers on the ground, the house where it was left and the
# terrain and the river where they were.
set -euo pipefail
exe=$1; work=$2; stored=$3
rm -rf "$work"; mkdir -p "$work/runtime" "$work/data/$(basename "$exe")"
export XDG_RUNTIME_DIR=$work/runtime XDG_DATA_HOME=$work/data CI=1 SDL_VIDEODRIVER=x11 ALSOFT_DRIVERS=null
user=$work/data/$(basename "$exe")
out=$work/stdout.txt
cd "$(dirname "$exe")"

. "$(dirname "$0")/../support/gameSession.sh"
# How many lines match; waits until more than n do.
count() { lines | grep -cE "$1" || true; }
wait_more() {
  local i
  for ((i = 0; i < 6000; i++)); do
    [ "$(count "$1")" -gt "$2" ] && return 0
    kill -0 "$pid" 2>/dev/null || fail "kvgame ended before another /$1/"
    sleep 0.1
  done
  fail "no other console line /$1/ within 600 s"
}
# The last line that starts with the pattern, without it.
said() { lines | grep -E "^$1" | tail -1 | sed -E "s/^$1//"; }
# Asks a question and waits for its answer line ("T: <tag><n> ...", one n
# per question).
ask() {
  # Asked in a subshell: the count lives in a file.
  local asked=$(($(cat "$work/asked" 2>/dev/null || echo 0) + 1))
  echo "$asked" >"$work/asked"
  type_line "echo(\"T: $1$asked \" @ $2);"; wait_line "^T: $1$asked "; said "T: $1$asked "
}
start() {
  : >"$out"
  rm -f "$work/input"; mkfifo "$work/input"
  LD_PRELOAD="libGL.so.1${LD_PRELOAD:+ $LD_PRELOAD}" timeout 300 "$exe" -prefs "$user/prefs.cs" <"$work/input" >"$out" 2>&1 &
  pid=$!
  exec 3>"$work/input"
  wait_line '^Demo: main menu$'
  window=$(xdotool search --sync --onlyvisible --name '^kvgame demo$' | head -1)
  xdotool windowactivate --sync "$window" 2>/dev/null || xdotool windowfocus --sync "$window"
}
stop() {
  type_line 'quit();'
  local status=0; wait "$pid" || status=$?
  exec 3>&-
  [ "$status" = 0 ] || fail "kvgame ended with $status"
}
trap 'kill "$pid" 2>/dev/null || true' EXIT
click() { xdotool mousemove --window "$window" "$1" "$2" click 1; }
# A few frames on, so that what the console and the mouse changed is drawn.
shot() {
  type_line "function T_shot(%from, %file, %tag) { if (\$TSControl::frameCount > %from + 5) { screenShot(%file, \"PNG\"); echo(\"T: shot \" @ %tag); } else schedule(20, 0, T_shot, %from, %file, %tag); }"
  type_line "T_shot(\$TSControl::frameCount, \"$user/$1.png\", \"$1\");"
  wait_line "^T: shot $1\$"; cp "$user/$1.png" "$work/"
}
new_town() {
  local n
  n=$(count '^Town: ready$')
  type_line 'MainMenuGui::onNewTown();'
  wait_more '^Town: ready$' "$n"
  type_line '$Town::fireDone = true; $Town::banditsDone = true;'
}
# The largest distance of a settler above or below the ground under it, and
# their count.
helpers() {
  type_line 'function T_house(%p) { for (%i = 0; %i < TownObjects.getCount(); %i++) { %o = TownObjects.getObject(%i); if (%o.isMemberOfClass("KVGameObj") && %o.getDataBlock().getName() $= "HouseData" && VectorDist(%o.getPosition(), %p) < 0.5) return 1; } return 0; }'
  type_line 'function T_settlers() { %n = 0; %worst = 0; for (%i = 0; %i < TownObjects.getCount(); %i++) { %o = TownObjects.getObject(%i); if (%o.isMemberOfClass("KVGameObj") && %o.getDataBlock().getName() $= "SettlerData") { %n++; %p = %o.getPosition(); %d = mAbs(getWord(%p, 2) - getTerrainHeight(getWords(%p, 0, 1))); if (%d > %worst) %worst = %d; } } return %n SPC %worst; }'
}

# A control's middle in window coordinates.
middle() {
  local at ext
  at=$(ask at "$1.getGlobalPosition()"); ext=$(ask ext "$1.getExtent()")
  echo "$(( ${at% *} + ${ext% *} / 2 )) $(( ${at#* } + ${ext#* } / 2 ))"
}
click_ctrl() { local p; p=$(middle "$1"); click ${p% *} ${p#* }; }

start
helpers
# Editors > World editor from the main menu: the town starts first, then
# the editor opens over it.
click_ctrl MainMenuEditors
wait_line '^Editors: list$'
click_ctrl EditorsOpenworld
wait_line '^Town: ready$'
wait_line '^World editor: open$'
type_line '$Town::fireDone = true; $Town::banditsDone = true;'
[ "$(ask bar 'EditorBarDlg.isAwake() SPC $Editors::current')" = "1 world" ] || fail "the editor's menu bar is not over the town"
# The editor manager is awake: markers, paths, triggers and emitters show.
[ "$(ask manager 'EditorManager.isAwake()')" = 1 ] || fail "no editor manager is awake in the open editor"
# The view starts below the menu bar: nothing of it is under the bar.
view=$(ask view 'EWorldEditor.getGlobalPosition() SPC EWorldEditor.getExtent()')
[ "$view" = "0 20 800 580" ] || fail "the editor's view is at $view, under the menu bar's 20 rows"
terrain0=$(ask terrain 'Terrain.getTransform()')
river0=$(ask river 'River.getTransform()')
read -r settlers0 _ <<<"$(ask settlers 'T_settlers()')"
echo "start: terrain $terrain0, river $river0, $settlers0 settlers"
# A click on bare ground selects neither the ground nor the water.
click 240 160
sel=$(ask selection 'EWorldEditor.getSelectionSize()')
[ "$sel" = 0 ] || fail "a click on bare ground selected $(ask picked 'EWorldEditor.getSelectedObject(0).getName()')"
# A drag from there draws a rectangle that selects what it holds (the farm),
# never the ground or the river.
# The rectangle takes what a frame drawn with it holds: one is drawn once
# the pointer has reached its corner, before the release.
type_line 'function T_drawnAt(%p) { if (Canvas.getCursorPos() $= %p) { Canvas.repaint(); echo("T: drawn " @ %p); } else schedule(32, 0, T_drawnAt, %p); }'
n=$(count '^World editor: select ')
xdotool mousemove --window "$window" 240 160 mousedown 1
for p in "270 190" "320 230" "360 260"; do xdotool mousemove --window "$window" ${p% *} ${p#* }; done
type_line 'T_drawnAt("360 260");'
wait_line '^T: drawn 360 260$'
xdotool mouseup 1
wait_more '^World editor: select ' "$n"
picked=$(ask rectangle 'EWorldEditor.getSelectedObject(0).getName() SPC EWorldEditor.getSelectionSize()')
[[ "$picked" != Terrain* && "$picked" != River* && "$picked" != *" 0" ]] || fail "the rectangle selected [$picked]"
echo "the rectangle selected: $picked"
# The storehouse dragged to the left: once the terrain is relit round it,
# its shadow lies right of its new place and none right of the old one (each
# patch against open grass), and the view of both places matches the stored
# one (cut from a passing run's shot, looked at:
#   convert storehouse.png -crop 340x130+80+400 +repage storehouseMoved.png).
# Ctrl+Z takes it back with its shadow.
bright() { convert "$work/$1.png" -crop "$2" +repage -format '%[fx:int(mean * 255)]' info:; }
shadows() {
  local old new grass
  old=$(bright "$1" 24x40+358+440); new=$(bright "$1" 40x30+200+420); grass=$(bright "$1" 40x30+600+470)
  echo "$1: by the old place $old, by the new $new, open grass $grass"
  case $2 in
  old) [ $((old * 10)) -le $((grass * 6)) ] && [ $((new * 10)) -ge $((grass * 8)) ] ;;
  new) [ $((new * 10)) -le $((grass * 6)) ] && [ $((old * 10)) -ge $((grass * 8)) ] ;;
  esac
}
relights=$(count '^Terrain light map relit over ')
shot storehouseBefore
shadows storehouseBefore old || fail "the storehouse casts no shadow where it stands"
click 320 470
wait_line '^World editor: select Storehouse$'
# Pressed again once a double click's time has passed on the game's clock.
type_line 'schedule(600, 0, "echo", "T: a click later");'
wait_line '^T: a click later$'
xdotool mousemove --window "$window" 320 470 mousedown 1
for x in 300 260 220 180 160; do xdotool mousemove --window "$window" "$x" 470; done
xdotool mouseup 1
wait_line '^World editor: moved Storehouse to '
wait_more '^Terrain light map relit over ' "$relights"
click 600 560
shot storehouse
shadows storehouse new || fail "the moved storehouse's shadow did not follow it"
convert "$work/storehouse.png" -crop 340x130+80+400 +repage "$work/storehouseCrop.png"
diff=$(compare -metric AE -fuzz 10% "$work/storehouseCrop.png" "$stored/storehouseMoved.png" null: 2>&1 || true)
[[ "$diff" =~ ^[0-9]+$ ]] || fail "compare: $diff"
echo "pixels differing from the stored moved storehouse: $diff"
[ "$diff" -le 1768 ] || fail "the moved storehouse looks different ($diff pixels)"
relights=$(count '^Terrain light map relit over ')
xdotool key --window "$window" ctrl+z
wait_more '^Terrain light map relit over ' "$relights"
shot storehouseBack
shadows storehouseBack old || fail "the storehouse's shadow did not come back with it"
# A house from the creator, set down where the mouse is.
click 738 56
wait_line '^World editor: placing HouseData$'
xdotool mousemove --window "$window" 380 330
xdotool mousemove --window "$window" 400 340
click 400 340
wait_line '^World editor: created HouseData at '
house=$(ask house 'EWorldEditor.getSelectedObject(0)')
dropped=$(ask dropped "$house.getPosition()")
shot dropped
# Dragged from its middle to the right: it follows the cursor on the ground.
n=$(count '^World editor: moved ')
xdotool mousemove --window "$window" 400 330 mousedown 1
for x in 410 430 450 470 490; do xdotool mousemove --window "$window" "$x" 330; done
xdotool mouseup 1
wait_more '^World editor: moved ' "$n"
# The drag asks for the light map again: the house's shadow follows it.
wait_relit '^World editor: moved '
moved=$(ask moved "$house.getPosition()")
echo "house: dropped at $dropped, moved to $moved"
# A double click on what stands under the cursor there (the house, or a
# settler by it) shows its fields in the inspector.
xdotool mousemove --window "$window" 490 326 click --repeat 2 --delay 80 1
wait_line '^World editor: inspecting [0-9]+$'
[ "$(ask inspected 'WorldEditorInspector.getInspectObject() SPC WorldEditorInspectorPanel.isVisible()')" = \
  "$(ask selected 'EWorldEditor.getSelectedObject(0) SPC 1')" ] || fail "the inspector does not show the selected object"
shot moved
read -r mx my mz <<<"$moved"
read -r dx dy dz <<<"$dropped"
ground=$(ask ground "getTerrainHeight(\"$mx $my\")")
python3 -c "import sys; mx,my,mz,dx,dy,g=map(float,sys.argv[1:]); sys.exit(0 if abs(mz-g)<0.5 and ((mx-dx)**2+(my-dy)**2)**0.5>5 else 1)" \
  "$mx" "$my" "$mz" "$dx" "$dy" "$ground" || fail "the house did not follow the cursor on the ground ($moved, ground $ground)"
read -r n worst <<<"$(ask settlers 'T_settlers()')"
[ "$n" = "$settlers0" ] || fail "$n settlers of $settlers0"
python3 -c "import sys; sys.exit(0 if float(sys.argv[1]) < 1.5 else 1)" "$worst" || fail "a settler stands $worst off the ground"
# A right drag turns the camera.
camera0=$(ask camera 'LocalClientConnection.getControlObject().getTransform()')
xdotool mousemove --window "$window" 300 450 mousedown 3
for x in 320 350 380 410; do xdotool mousemove --window "$window" "$x" 450; done
type_line 'function T_turned(%t) { if (LocalClientConnection.getControlObject().getTransform() !$= %t) echo("T: turned"); else schedule(32, 0, T_turned, %t); }'
type_line "T_turned(\"$camera0\");"
wait_line '^T: turned$'
xdotool mouseup 3
# The Window menu ticks the open editor.
xdotool mousemove --window "$window" 90 9 click 1
wait_line '^Editors: menu open Window$'
shot windowMenu
xdotool mousemove --window "$window" 90 9 click 1
# Ctrl+S keeps the edited town; Leave town, then New town starts from it.
xdotool key --window "$window" ctrl+s
wait_line '^World editor: saved '
xdotool key --window "$window" F11
wait_line '^World editor: closed$'
[ "$(ask managerClosed 'EditorManager.isAwake()')" = 0 ] || fail "the editor manager stays awake after the editor closed"
n=$(count '^Demo: main menu$')
type_line 'townMenuLeave();'
wait_more '^Demo: main menu$' "$n"
new_town
lines | grep -E "^World editor: loading the edited town " >/dev/null || fail "New town did not start from the edited copy"
read -r n worst <<<"$(ask settlers 'T_settlers()')"
echo "edited town: $n settlers, the worst $worst off the ground"
[ "$n" = "$settlers0" ] || fail "the edited town starts with $n settlers of $settlers0"
python3 -c "import sys; sys.exit(0 if float(sys.argv[1]) < 1.5 else 1)" "$worst" || fail "a settler of the edited town stands $worst off the ground"
[ "$(ask terrain 'Terrain.getTransform()')" = "$terrain0" ] || fail "the terrain moved"
[ "$(ask river 'River.getTransform()')" = "$river0" ] || fail "the river moved"

[ "$(ask house "T_house(\"$moved\")")" = 1 ] || fail "the edited town has no house at $moved"
# The mission-area editor's height image lies under the river's block, which
# covers the whole map in the water colour: the pixels of a patch are
# tinted blue, and the patch matches the stored one. The stored patch was
# cut from a passing run's shot:
#   convert area.png -crop 140x140+640+220 +repage missionAreaHeights.png
xdotool mousemove --window "$window" 400 300 key --window "$window" F8
wait_line '^Editors: open missionArea$'
shot area
# The town under it lies below the menu bar, its HUD whole.
[ "$(ask below 'PlayGui.getGlobalPosition() SPC PlayGui.getExtent() SPC TownResourceBar.getGlobalPosition()')" = \
  "0 20 800 580 8 28" ] || fail "the town is under the menu bar: $(said "T: below[0-9]+ ")"
# The terraformer's own Close leaves no menu bar over the town.
xdotool key --window "$window" F9
wait_line '^Terraformer: open$'
click_ctrl TerraformerClose
wait_line '^Editors: close terraformer$'
[ "$(ask bar2 'EditorBarDlg.isAwake()')" = 0 ] || fail "the menu bar stays after the terraformer's Close"
[ "$(ask whole 'Canvas.getContent().getName() SPC PlayGui.getGlobalPosition() SPC PlayGui.getExtent()')" = \
  "PlayGui 0 0 800 600" ] || fail "the town does not fill the window again after the Close"
# Back to the shipped town from the menu's list: the next New town is the
# shipped one.
n=$(count '^Demo: main menu$')
type_line 'townMenuLeave();'
wait_more '^Demo: main menu$' "$n"
n=$(count '^Editors: list$')
click_ctrl MainMenuEditors
wait_more '^Editors: list$' "$n"
click_ctrl EditorsShipped
wait_line '^Editors: back to the shipped town \([1-9][0-9]* user copies removed\)$'
click_ctrl EditorsClose
n=$(lines | grep -c '^World editor: loading the edited town ' || true)
new_town
[ "$(lines | grep -c '^World editor: loading the edited town ' || true)" = "$n" ] || fail "New town loaded the removed copy"
[ "$(ask houseGone "T_house(\"$moved\")")" = 0 ] || fail "the shipped town has the edited house"
stop
# The tick beside the open editor's item: the menu list's dark green.
ticks=$(convert "$work/windowMenu.png" -crop 40x96+66+22 +repage -depth 8 rgb:- | python3 -c "
import sys
raw = sys.stdin.buffer.read()
print(sum(1 for i in range(0, len(raw), 3) if raw[i + 1] > 80 and raw[i] < 80 and raw[i + 2] < 80 and raw[i + 1] < 150))")
echo "tick pixels in the Window menu: $ticks"
[ "$ticks" -ge 12 ] || fail "the Window menu shows no tick"
convert "$work/area.png" -crop 140x140+640+220 +repage "$work/areaCrop.png"
python3 - "$work/areaCrop.png" <<'PY' || fail "the height image is not under the river's blue"
import subprocess, sys
raw = subprocess.run(["convert", sys.argv[1], "-depth", "8", "rgb:-"], capture_output=True, check=True).stdout
blue = sum(1 for i in range(0, len(raw), 3) if raw[i + 2] > max(raw[i], raw[i + 1]) + 24)
print("blue pixels in the height image:", blue, "of", len(raw) // 3)
sys.exit(0 if blue > len(raw) // 3 * 9 // 10 else 1)
PY
diff=$(compare -metric AE -fuzz 10% "$work/areaCrop.png" "$stored/missionAreaHeights.png" null: 2>&1 || true)
[[ "$diff" =~ ^[0-9]+$ ]] || fail "compare: $diff"
echo "pixels differing from the stored height image: $diff"
[ "$diff" -le 980 ] || fail "the height image looks different ($diff pixels)"
echo "world editor: ok"
