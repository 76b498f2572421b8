#!/usr/bin/env bash
# A cliff terrace raised in the town draws its pieces, and the terrain
# editor's save keeps them and its water tiles (run under withXvfb.sh):
#   cliffPiecesXvfb.sh <kvgame> <scratch folder>
# A new town; F12 opens the terrain editor, a raiseCliff stroke held with
# the mouse until the brush stands a level higher, free water painted with
# a click beside it, then the editor saves. The terrain leaves the terrace's
# cliff squares out; its pieces fill them. The view round the terrace is
# shot with the pieces, then again after they are deleted: the second shows
# the holes (pixels of the clear colour behind the terrain), the first none.
# A second start loads the saved mission: the pieces and the water are back.
set -euo pipefail
exe=$1; work=$2
rm -rf "$work"; mkdir -p "$work/runtime" "$work/data/$(basename "$exe")"
export XDG_RUNTIME_DIR=$work/runtime XDG_DATA_HOME=$work/data CI=1 SDL_VIDEODRIVER=x11 ALSOFT_DRIVERS=null
user=$work/data/$(basename "$exe")
out=$work/stdout.txt
cd "$(dirname "$exe")"

. "$(dirname "$0")/../support/gameSession.sh"
last() { lines | grep -E "$1" | tail -1 | cut -d' ' -f"$2"-; }
shot() { type_line "screenShot(\"$user/$1.png\", \"PNG\"); echo(\"T: shot $1\");"; wait_line "^T: shot $1\$"; cp "$user/$1.png" "$work/"; }
start() {
  : >"$out"
  rm -f "$work/input"; mkfifo "$work/input"
  LD_PRELOAD="libGL.so.1${LD_PRELOAD:+ $LD_PRELOAD}" timeout 300 "$exe" -prefs "$user/prefs.cs" <"$work/input" >"$out" 2>&1 &
  pid=$!
  exec 3>"$work/input"
  wait_line '^Demo: main menu$'
  window=$(xdotool search --sync --onlyvisible --name '^kvgame demo$' | head -1)
  xdotool windowactivate --sync "$window" 2>/dev/null || xdotool windowfocus --sync "$window"
  type_line 'MainMenuGui::onNewTown();'
  wait_line '^Town: ready$'
  type_line '$Town::fireDone = true; $Town::banditsDone = true;'
  xdotool mousemove --window "$window" 400 300 key --window "$window" F12
  wait_line '^TerrainEditor: open '
  # Two frames after the call the mouse has reached the brush; one frame
  # after the brush is set, the editor's report shows it.
  type_line 'function T_at(%tag) { $T::mark = $TerrainEditor::guiUpdates; T_at1(%tag); }'
  type_line 'function T_at1(%tag) { if ($TerrainEditor::guiUpdates < $T::mark + 2) { schedule(20, 0, T_at1, %tag); return; } ETerrainEditor.setBrushPos(ETerrainEditor.getBrushPos()); $T::mark = $TerrainEditor::guiUpdates; T_at2(%tag); }'
  type_line 'function T_at2(%tag) { if ($TerrainEditor::guiUpdates < $T::mark + 1) { schedule(20, 0, T_at2, %tag); return; } echo("T: at " @ %tag SPC ETerrainEditor.getBrushPos() SPC getWord($TerrainEditor::guiInfo, 1)); }'
  type_line 'function T_until(%h) { ETerrainEditor.setBrushPos(ETerrainEditor.getBrushPos()); if (getWord($TerrainEditor::guiInfo, 1) >= %h) echo("T: reached"); else schedule(20, 0, T_until, %h); }'
  type_line 'function T_pad(%n) { return getSubStr("000" @ %n, strlen(%n), 3); }'
  type_line 'function T_water(%p) { if (isObject("water" @ T_pad(getWord(%p, 0)) @ T_pad(getWord(%p, 1)))) echo("T: water"); else schedule(20, 0, T_water, %p); }'
  type_line 'function T_pieces() { echo("T: pieces " @ (isObject(CliffGroup) ? CliffGroup.getCount() : 0)); }'
}
stop() {
  type_line 'quit();'
  local status=0; wait "$pid" || status=$?
  exec 3>&-
  [ "$status" = 0 ] || fail "kvgame ended with $status"
}
trap 'kill "$pid" 2>/dev/null || true' EXIT
# The grid point under window point (x, y): "x y height".
point_at() {
  xdotool mousemove --window "$window" "$1" "$(($2 + 1))"
  xdotool mousemove --window "$window" "$1" "$2"
  type_line "T_at($3);"
  wait_line "^T: at $3 "
  last "^T: at $3 " 4
}

start
type_line 'terrainEditorSetAction(raiseCliff);'
wait_line '^TerrainEditor: action raiseCliff$'
read -r px py ph <<<"$(point_at 600 470 spot)"
[ "$px $py" != "0 0" ] || fail "the mouse does not reach the terrain"
type_line "T_until($ph + 0.9);"
xdotool mousedown 1
wait_line '^T: reached$'
xdotool mouseup 1
type_line 'terrainEditorSetAction(paintFreeWater);'
wait_line '^TerrainEditor: action paintFreeWater$'
read -r wx wy _ <<<"$(point_at 300 470 wet)"
type_line "T_water(\"$wx $wy\");"
xdotool mousedown 1
wait_line '^T: water$'
xdotool mouseup 1
type_line 'terrainEditorSave();'
wait_line '^TerrainEditor: saved '
lines | grep -q '^World editor: saved ' || fail "the mission was not saved with the terrain"
type_line 'ETerrainEditor.setBrushPos("0 0");'
xdotool mousemove --window "$window" 400 590
type_line 'T_pieces();'
wait_line '^T: pieces '
pieces=$(last '^T: pieces ' 3)
echo "terrace at $px $py (height $ph): $pieces pieces; water at $wx $wy"
[ "$pieces" -ge 8 ] || fail "the terrace has $pieces cliff pieces"
shot pieces
type_line 'CliffGroup.delete(); T_pieces();'
wait_line '^T: pieces 0$'
shot holes
stop

# Hole pixels (the clear colour, 153 179 204) in the 240 x 200 view round the
# terrace: none with the pieces (at most 20 for a stray edge pixel), many
# without them.
holes() {
  convert "$work/$1.png" -crop 240x200+480+370 +repage -fuzz 3% -fill white -opaque "srgb(153,179,204)" \
    -fill black +opaque white -format '%[fx:round(mean*w*h)]' info:
}
with=$(holes pieces); without=$(holes holes)
echo "hole pixels round the terrace: $with with its pieces, $without without"
[ "$without" -ge 1000 ] || fail "the view shows no holes where the pieces were ($without pixels)"
[ "$with" -le 20 ] || fail "the terrace's pieces leave holes ($with pixels)"

# The saved mission brings the pieces and the water back.
start
lines | grep -q '^World editor: loading the edited town ' || fail "the edited mission was not loaded"
type_line 'T_pieces();'
wait_line '^T: pieces '
again=$(last '^T: pieces ' 3)
type_line "T_water(\"$wx $wy\");"
wait_line '^T: water$'
echo "restarted: $again pieces and the water"
[ "$again" = "$pieces" ] || fail "the restarted town has $again cliff pieces, not $pieces"
stop
echo "cliff pieces: ok"
