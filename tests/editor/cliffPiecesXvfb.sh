#!/usr/bin/env bash
# A cliff terrace raised in the town draws its pieces (run under withXvfb.sh):
#   cliffPiecesXvfb.sh <kvgame> <scratch folder>
# A new town; F12 opens the terrain editor, a raiseCliff stroke held with
# the mouse until the brush stands a level higher. The terrain leaves the
# terrace's cliff squares out; its pieces fill them. The view round the
# terrace is shot with the pieces, then again after they are deleted: the
# second shows the holes (pixels of the clear colour behind the terrain),
# the first none.
set -euo pipefail
exe=$1; work=$2
rm -rf "$work"; mkdir -p "$work/runtime" "$work/data/$(basename "$exe")"
export XDG_RUNTIME_DIR=$work/runtime XDG_DATA_HOME=$work/data CI=1 SDL_VIDEODRIVER=x11 ALSOFT_DRIVERS=null
user=$work/data/$(basename "$exe")
out=$work/stdout.txt
cd "$(dirname "$exe")"

fail() { echo "FAIL: $*"; echo "--- console:"; tr '\r' '\n' <"$out" | grep -v '^% *$' | tail -40; exit 1; }
lines() { tr '\r' '\n' <"$out"; }
wait_line() {
  local pattern=$1 i
  for ((i = 0; i < 1200; i++)); do
    if lines | grep -E "$pattern" >/dev/null; then return 0; fi
    kill -0 "$pid" 2>/dev/null || fail "kvgame ended before /$pattern/"
    sleep 0.1
  done
  fail "no console line /$pattern/ within 120 s"
}
type_line() { printf '%s\n' "$1" >&3; }
shot() { type_line "screenShot(\"$user/$1.png\", \"PNG\"); echo(\"T: shot $1\");"; wait_line "^T: shot $1\$"; cp "$user/$1.png" "$work/"; }

: >"$out"
mkfifo "$work/input"
LD_PRELOAD="libGL.so.1${LD_PRELOAD:+ $LD_PRELOAD}" timeout 300 "$exe" -prefs "$user/prefs.cs" <"$work/input" >"$out" 2>&1 &
pid=$!
trap 'kill "$pid" 2>/dev/null || true' EXIT
exec 3>"$work/input"
wait_line '^Demo: main menu$'
window=$(xdotool search --sync --onlyvisible --name '^kvgame demo$' | head -1)
xdotool windowactivate --sync "$window" 2>/dev/null || xdotool windowfocus --sync "$window"

type_line 'MainMenuGui::onNewTown();'
wait_line '^Town: ready$'
type_line '$Town::fireDone = true; $Town::banditsDone = true;'
xdotool mousemove --window "$window" 400 300 key --window "$window" F12
wait_line '^TerrainEditor: open '
type_line 'terrainEditorSetAction(raiseCliff);'
wait_line '^TerrainEditor: action raiseCliff$'
type_line 'function T_at(%tag) { ETerrainEditor.setBrushPos(ETerrainEditor.getBrushPos()); schedule(100, 0, T_at2, %tag); }'
type_line 'function T_at2(%tag) { echo("T: at " @ %tag SPC ETerrainEditor.getBrushPos() SPC getWord($TerrainEditor::guiInfo, 1)); }'
type_line 'function T_until(%h) { ETerrainEditor.setBrushPos(ETerrainEditor.getBrushPos()); if (getWord($TerrainEditor::guiInfo, 1) >= %h) echo("T: reached"); else schedule(20, 0, T_until, %h); }'
type_line 'function T_pieces() { echo("T: pieces " @ (isObject(CliffGroup) ? CliffGroup.getCount() : 0)); }'
xdotool mousemove --window "$window" 600 471
xdotool mousemove --window "$window" 600 470
type_line 'schedule(100, 0, T_at, spot);'
wait_line '^T: at spot '
read -r px py ph <<<"$(lines | grep -E '^T: at spot ' | tail -1 | cut -d' ' -f4-)"
[ "$px $py" != "0 0" ] || fail "the mouse does not reach the terrain"
type_line "T_until($ph + 0.9);"
xdotool mousedown 1
wait_line '^T: reached$'
xdotool mouseup 1
type_line 'ETerrainEditor.setBrushPos("0 0");'
xdotool mousemove --window "$window" 400 590
type_line 'T_pieces();'
wait_line '^T: pieces '
pieces=$(lines | grep -E '^T: pieces ' | tail -1 | cut -d' ' -f3)
echo "terrace at $px $py (height $ph): $pieces pieces"
[ "$pieces" -ge 8 ] || fail "the terrace has $pieces cliff pieces"
shot pieces
type_line 'CliffGroup.delete(); T_pieces();'
wait_line '^T: pieces 0$'
shot holes
type_line 'quit();'
status=0; wait "$pid" || status=$?
exec 3>&-
[ "$status" = 0 ] || fail "kvgame ended with $status"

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
echo "cliff pieces: ok"
