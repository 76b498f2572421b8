#!/usr/bin/env bash
# The terrain editor on the town, played with the mouse (run under withXvfb.sh):
#   terrainEditorXvfb.sh <kvgame> <scratch folder> <stored images folder>
# A new town; F12 opens the editor. A raise stroke held until the hill
# reaches its cap (lit as it is raised: its view against a stored image), a
# pool dug with one click, a second hill raised and undone, then Save: the terrain goes into the user data folder. A second
# start takes that copy ("Town: terrain ..."): the hill and the pool are
# there, the undone hill is not, and the editor's view of them matches the
# stored image within the tolerance below; the falloff panel's "Soft brush"
# and a point of its curve dragged by the mouse reach the editor. The saved
# file's tile variants and cliff words away from the edits are those of the
# shipped file.
set -euo pipefail
exe=$1; work=$2; stored=$3
rm -rf "$work"; mkdir -p "$work/runtime" "$work/data/$(basename "$exe")"
export XDG_RUNTIME_DIR=$work/runtime XDG_DATA_HOME=$work/data CI=1 SDL_VIDEODRIVER=x11 ALSOFT_DRIVERS=null
user=$work/data/$(basename "$exe")
out=$work/stdout.txt
cd "$(dirname "$exe")"

. "$(dirname "$0")/../support/gameSession.sh"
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
# Window coordinates.
click() { xdotool mousemove --window "$window" "$1" "$2" click 1; }
# A few frames on, so that what the console and the mouse changed is drawn.
shot() {
  type_line "function T_shot(%from, %file, %tag) { if (\$TSControl::frameCount > %from + 5) { screenShot(%file, \"PNG\"); echo(\"T: shot \" @ %tag); } else schedule(20, 0, T_shot, %from, %file, %tag); }"
  type_line "T_shot(\$TSControl::frameCount, \"$user/$1.png\", \"$1\");"
  wait_line "^T: shot $1\$"; cp "$user/$1.png" "$work/"
}

# The brush's grid point and average height under the mouse, and waits on
# the brush's average height and on a water tile at a point.
helpers() {
  # Two frames after the call the mouse has reached the brush; one frame
  # after the brush is set, the editor's report shows it.
  type_line 'function T_at(%tag) { $T::mark = $TerrainEditor::guiUpdates; T_at1(%tag); }'
  type_line 'function T_at1(%tag) { if ($TerrainEditor::guiUpdates < $T::mark + 2) { schedule(20, 0, T_at1, %tag); return; } ETerrainEditor.setBrushPos(ETerrainEditor.getBrushPos()); $T::mark = $TerrainEditor::guiUpdates; T_at2(%tag); }'
  type_line 'function T_atGrid(%tag, %pos) { ETerrainEditor.setBrushPos(%pos); $T::mark = $TerrainEditor::guiUpdates; T_at2(%tag); }'
  type_line 'function T_at2(%tag) { if ($TerrainEditor::guiUpdates < $T::mark + 1) { schedule(20, 0, T_at2, %tag); return; } echo("T: at " @ %tag SPC ETerrainEditor.getBrushPos() SPC getWord($TerrainEditor::guiInfo, 1)); }'
  # At the height the held stroke stops raising (its step 0 until the
  # button is up), so the hill does not grow with the time the release
  # takes.
  type_line 'function T_until(%h, %tag) { ETerrainEditor.setBrushPos(ETerrainEditor.getBrushPos()); if (getWord($TerrainEditor::guiInfo, 1) >= %h) { $T::step = ETerrainEditor.adjustHeightVal; ETerrainEditor.adjustHeightVal = 0; echo("T: reached " @ %tag); } else schedule(20, 0, T_until, %h, %tag); }'
  type_line 'function T_pad(%n) { return getSubStr("000" @ %n, strlen(%n), 3); }'
  type_line 'function T_water(%p) { if (isObject("water" @ T_pad(getWord(%p, 0)) @ T_pad(getWord(%p, 1)))) echo("T: water"); else schedule(20, 0, T_water, %p); }'
}
# Hovers at window point (x, y): "grid x, grid y, brush average height".
point_at() {
  xdotool mousemove --window "$window" "$1" "$(($2 + 1))"
  xdotool mousemove --window "$window" "$1" "$2"
  type_line "T_at($3);"
  wait_line "^T: at $3 "
  lines | grep -E "^T: at $3 " | tail -1 | cut -d' ' -f4-
}
# The same at a grid point (the view may stand a little apart between starts).
grid_at() {
  type_line "T_atGrid($3, \"$1 $2\");"
  wait_line "^T: at $3 "
  lines | grep -E "^T: at $3 " | tail -1 | cut -d' ' -f4-
}
tool() { click "$1" 36; wait_line "^TerrainEditor: action $2\$"; }
open_editor() {
  type_line 'MainMenuGui::onNewTown();'
  wait_line '^Town: ready$'
  type_line '$Town::fireDone = true; $Town::banditsDone = true;'
  xdotool mousemove --window "$window" 400 300 key --window "$window" F12
  wait_line "^TerrainEditor: open $1\$"
}

shipped=$(md5sum <terrain/town.ter)
start
helpers
open_editor terrain/town.ter
# A hill: the raise tool held still (the 30 ms repeat) until the brush
# stands 10 units higher on average.
tool 27 raiseHeight
read -r hx hy hh <<<"$(point_at 150 420 spotA)"
type_line "T_until($hh + 10, hill);"
xdotool mousedown 1
wait_line '^T: reached hill$'
xdotool mouseup 1
type_line 'ETerrainEditor.adjustHeightVal = $T::step; echo("T: hill raised");'
wait_line '^T: hill raised$'
# A pool: a cliff terrace raised a level, then dug and watered.
tool 257 raiseCliff
read -r px py ph <<<"$(point_at 600 470 spotB)"
type_line "T_until($ph + 0.9, terrace);"
xdotool mousedown 1
wait_line '^T: reached terrace$'
xdotool mouseup 1
type_line 'ETerrainEditor.adjustHeightVal = $T::step;'
tool 412 paintShallowWater
point_at 600 470 spotB1 >/dev/null
type_line "T_water(\"$px $py\");"
xdotool mousedown 1
wait_line '^T: water$'
xdotool mouseup 1
# A second hill, undone.
tool 27 raiseHeight
read -r ux uy uh <<<"$(point_at 660 380 spotC)"
type_line "T_until($uh + 8, undone);"
xdotool mousedown 1
wait_line '^T: reached undone$'
xdotool mouseup 1
type_line 'ETerrainEditor.adjustHeightVal = $T::step;'
click 503 36
click 603 36
wait_line '^TerrainEditor: saved '
read -r hx2 hy2 hh2 <<<"$(grid_at "$hx" "$hy" spotA2)"
read -r px2 py2 ph2 <<<"$(grid_at "$px" "$py" spotB2)"
read -r ux2 uy2 uh2 <<<"$(grid_at "$ux" "$uy" spotC2)"
echo "edited: hill $hh -> $hh2, pool $ph -> $ph2, undone $uh -> $uh2"
type_line 'ETerrainEditor.setBrushPos("0 0");'
xdotool mousemove --window "$window" 400 590
# The hill is lit as it was raised: the light map was relit over it (the
# later strokes relight again, each time all that changed before), and the
# view of the hill and its shadow matches the stored one (cut from a
# passing run's shot and looked at:
#   convert edited.png -crop 240x150+40+330 +repage hillRaised.png).
wait_relit '^T: hill raised$'
shot edited
convert "$work/edited.png" -crop 240x150+40+330 +repage "$work/hill.png"
diff=$(compare -metric AE -fuzz 10% "$work/hill.png" "$stored/hillRaised.png" null: 2>&1 || true)
[[ "$diff" =~ ^[0-9]+$ ]] || fail "compare: $diff"
echo "pixels differing from the stored raised hill: $diff"
[ "$diff" -le 2520 ] || fail "the raised hill looks different ($diff pixels)"
# The save wrote the mission's user copy too (the pool's cliff pieces and
# water, cliffPiecesXvfb.sh); this case starts again on the shipped mission
# with the saved terrain, so the town's progress at the save stays out of
# the view compared below.
type_line 'worldEditorShippedTown();'
wait_line '^World editor: back to the shipped town$'
stop
[ "$hh2" != "$hh" ] || fail "the hill did not rise"
[ "$ph2" != "$ph" ] || fail "the pool was not dug"
[ "$uh2" = "$uh" ] || fail "the undone hill stays"
[ -f "$user/terrain/town.ter" ] || fail "no terrain in the user data folder"
cmp -s "$user/terrain/town.ter" terrain/town.ter && fail "the saved terrain is the shipped one"

# The second start takes the saved terrain.
start
helpers
open_editor "$user/terrain/town.ter"
lines | grep "^Town: terrain $user/terrain/town.ter\$" >/dev/null || fail "the town did not take the saved terrain"
read -r _ _ hh3 <<<"$(grid_at "$hx" "$hy" spotA3)"
read -r _ _ ph3 <<<"$(grid_at "$px" "$py" spotB3)"
read -r _ _ uh3 <<<"$(grid_at "$ux" "$uy" spotC3)"
echo "restarted: hill $hh3, pool $ph3, undone $uh3"
[ "$hh3" = "$hh2" ] && [ "$ph3" = "$ph2" ] && [ "$uh3" = "$uh" ] || fail "the restarted town's heights differ"
type_line 'ETerrainEditor.setBrushPos("0 0");'
xdotool mousemove --window "$window" 400 590
shot restarted
# The falloff panel: "Soft brush" ticked, then the curve's middle point
# (the fourth of seven, over the filter's middle column) pressed at half
# height and dragged to the bottom edge: the editor's soft brushes take the
# curve at the release.
click 670 68
wait_line '^TerrainEditor: falloff soft 1\.00000 0\.83333 0\.66667 0\.50000 0\.33333 0\.16667 0\.00000 ?$'
xdotool mousemove --window "$window" 724 128 mousedown 1 mousemove --window "$window" 724 150 \
  mousemove --window "$window" 724 180 mouseup 1
wait_line '^TerrainEditor: falloff soft 1\.00000 0\.83333 0\.66667 0\.00000 0\.33333 0\.16667 0\.00000 ?$'
# Every action is offered: the list at the status bar's right picks one the
# tool bar has no button for (it opens upwards, the first action lowest).
click 686 588
click 640 445
wait_line '^TerrainEditor: action setHeight$'
# Back to the shipped terrain for the next town.
click 661 36
wait_line '^TerrainEditor: the next town takes the shipped terrain$'
stop

# The hill and the pool against the stored view: the 660 x 140 band below
# the town, pixels differing by more than 15% at most 8% of the band. The
# hill's height varies by a repeat or two of the held stroke, which moves
# its outline and shadow by about 4%; the shipped terrain, or the edited
# one before its relight, differs by more than 14%.
convert "$work/restarted.png" -crop 660x140+40+340 +repage "$work/band.png"
diff=$(compare -metric AE -fuzz 15% "$work/band.png" "$stored/terrainEditorBand.png" null: 2>&1 || true)
[[ "$diff" =~ ^[0-9]+$ ]] || fail "compare: $diff"
echo "pixels differing from the stored band: $diff"
[ "$diff" -le 7392 ] || fail "the edited terrain looks different ($diff pixels)"

# The saved file: heights, tile variants and cliff words away from the two
# edits are the shipped file's.
python3 - "$user/terrain/town.ter" terrain/town.ter "$hx $hy" "$px $py" <<'PY' || fail "the saved terrain changed squares it should not"
import struct, sys
def grids(path):
    d = open(path, 'rb').read()
    w = (d[1] + 1) * (d[2] + 1)
    end = len(d) - 40
    return (struct.unpack_from('<%dH' % w, d, 3), d[end - 3 * w:end - 2 * w],
            struct.unpack_from('<%dH' % w, d, end - 2 * w), d[1] + 1)
saved, shipped = grids(sys.argv[1]), grids(sys.argv[2])
edits = [tuple(map(int, a.split())) for a in sys.argv[3:]]
side = saved[3]
bad = 0
for i in range(side * side):
    x, y = i % side, i // side
    if any(abs(x - ex) <= 8 and abs(y - ey) <= 8 for ex, ey in edits):
        continue
    bad += any(s[i] != t[i] for s, t in zip(saved[:3], shipped[:3]))
print("squares changed away from the edits:", bad)
sys.exit(1 if bad else 0)
PY
[ "$(md5sum <terrain/town.ter)" = "$shipped" ] || fail "the shipped terrain file changed"
echo "terrain editor: ok"
