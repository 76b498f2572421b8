#!/usr/bin/env bash
# The terraformer and the mission-area editor played as a person, under
# withXvfb.sh with xdotool, in a fresh user data folder:
#   New town; F9 opens the terraformer; Generate (fBm of seed 7) shows its
#   preview; Apply puts it into the town's terrain, relit at once; Save
#   writes the terrain into the user data folder (the shipped file
#   unchanged); Close shows the applied town; quit. A second
#   start's town loads that terrain (its heights and a shot of the town);
#   F8 opens the mission-area editor with the mission's own area, and its
#   bottom-right handle dragged inwards makes the area smaller, snapped to
#   the terrain, in the mission's MissionArea too; "Shipped terrain" in the
#   terraformer passes the saved copy by, and a third start's town has the
#   shipped heights again.
# Shots are compared with stored images: at most one pixel in 25 may
# differ by more than 10% of the range (downscaled by 4: the town view).
#   runTerraformer.sh <kvgame> <scratch folder> <stored images folder>
# Stored images are remade from <scratch folder>/data/kvgame/<name>.png.
set -euo pipefail
exe=$1; work=$2; images=$3
rm -rf "$work"; mkdir -p "$work/runtime"
name=$(basename "$exe")
data=$work/data/$name
mkdir -p "$data"
export XDG_RUNTIME_DIR=$work/runtime XDG_DATA_HOME=$work/data CI=1 SDL_VIDEODRIVER=x11 ALSOFT_DRIVERS=null
prefs=$data/prefs.cs
cd "$(dirname "$exe")"
out=$work/stdout.txt
pid=""

. "$(dirname "$0")/../support/gameSession.sh"
value_of() { lines | sed -n "s/^$1//p" | tail -1; }
check_errors() {
  local bad
  bad=$(lines | grep -v -e '^ALSA lib' -e '^Failed to load profile bitmap ()$' |
    grep -E 'rror|Unable to|Unknown command|wrong number of arguments|[Ff]ailed|not found|is not a member' || true)
  [ -z "$bad" ] || fail "error lines: $bad"
}
start_game() {
  rm -f "$work/input"; mkfifo "$work/input"
  LD_PRELOAD="libGL.so.1${LD_PRELOAD:+ $LD_PRELOAD}" timeout 600 "$exe" -prefs "$prefs" <"$work/input" >"$out" 2>&1 &
  pid=$!
  exec 3>"$work/input"
  wait_line '^Demo: main menu$'
  window=$(xdotool search --sync --onlyvisible --name '^kvgame demo$' | head -1)
  xdotool windowactivate --sync "$window" 2>/dev/null || xdotool windowfocus --sync "$window"
}
stop_game() {
  type_line 'quit();'
  local status=0; wait "$pid" || status=$?
  pid=""
  exec 3>&-
  [ "$status" = 0 ] || fail "kvgame ended with $status"
}
trap '[ -n "$pid" ] && kill "$pid" 2>/dev/null || true' EXIT
# pointer_at <x> <y>: waits until the game has taken the pointer's move there.
pointer_at() {
  local n; n=$(lines | grep -c "^T: at $1 $2\$" || true)
  type_line "function T_at(%p) { if (Canvas.getCursorPos() \$= %p) echo(\"T: at \" @ %p); else schedule(32, 0, T_at, %p); } T_at(\"$1 $2\");"
  wait_line "^T: at $1 $2\$" $((n + 1))
}
click() { xdotool mousemove --window "$window" "$1" "$2"; pointer_at "$1" "$2"; xdotool click 1; }
# New town from the menu's button, its camera in place.
new_town() {
  local ready
  ready=$(lines | grep -c '^Town: ready$' || true)
  click 400 320
  wait_line '^Town: ready$' $((ready + 1))
  type_line 'function T_ready() { if (isObject(LocalClientConnection.getControlObject())) echo("T: camera ready"); else schedule(50, 0, T_ready); }'
  type_line 'T_ready();'
  wait_line '^T: camera ready$' $((ready + 1))
}
# A shot a few drawn frames on; with a crop (WxH+X+Y) only that part is kept.
shot() {
  type_line "function T_shot(%from, %file, %tag) { if (\$KVControl::worldFrames > %from + 3) { screenShot(%file, \"PNG\"); echo(\"T: shot \" @ %tag); } else schedule(20, 0, T_shot, %from, %file, %tag); }"
  type_line "T_shot(\$KVControl::worldFrames, \"$data/full-$1.png\", \"$1\");"
  wait_line "^T: shot $1\$"
  [ -f "$data/full-$1.png" ] || fail "no shot $1"
  if [ -n "${2:-}" ]; then convert "$data/full-$1.png" -crop "$2" +repage "$data/$1.png"
  else convert "$data/full-$1.png" -resize 25% "$data/$1.png"; fi
  rm -f "$data/full-$1.png"
}
like_image() {
  local differ total
  [ -f "$2" ] || fail "no $2"
  total=$(identify -format '%[fx:w * h]' "$2")
  differ=$(compare -metric AE -fuzz 10% "$1" "$2" null: 2>&1 || true)
  [[ "$differ" =~ ^[0-9]+$ ]] || fail "compare: $differ"
  [ $((differ * 25)) -le "$total" ] || fail "$differ of $total pixels of $1 differ from $2"
}
heights='echo("T: heights " @ getTerrainHeight("0 0") SPC getTerrainHeight("300 -200") SPC getTerrainHeight("-400 120"));'

# ---- first start: generate, apply, save ----
start_game
new_town
type_line "$heights"
wait_line '^T: heights '
shipped=$(value_of 'T: heights ')
shipped_sum=$(md5sum terrain/town.ter)
xdotool key --window "$window" F9
wait_line '^Terraformer: open$'
# The window's buttons (its corner at 520, 40 of 800 x 600).
click 590 426
wait_line '^Terraformer: generated seed 7$'
shot preview 256x256+528+68
like_image "$data/preview.png" "$images/preview.png"
click 722 426
wait_line '^Terraformer: applied$'
type_line "$heights"
wait_line '^T: heights ' 2
applied=$(value_of 'T: heights ')
[ "$applied" != "$shipped" ] || fail "the terrain kept its heights ($applied)"
click 590 462
wait_line '^Terraformer: saved '
saved=$(value_of 'Terraformer: saved ')
[ "$saved" = "$data/terrain/town.ter" ] || fail "saved to $saved"
[ -s "$saved" ] || fail "no $saved"
[ "$(md5sum terrain/town.ter)" = "$shipped_sum" ] || fail "the shipped terrain changed"
# The applied terrain is relit at once (one relight after the Apply takes
# all it changed), and the town, the window closed, matches its stored view:
# the terrain and the hall as bright as the next start's pass lights them
# (that view is within one pixel in 32 of the stored town below, the grass
# tufts and the settlers apart).
wait_relit '^Terraformer: applied$' '^Terrain light map relit over 65536 squares'
click 722 462
wait_line '^Editors: close terraformer$'
shot applied
like_image "$data/applied.png" "$images/applied.png"
check_errors
stop_game

# ---- second start: the saved terrain, the mission area ----
start_game
new_town
wait_line "^Town: terrain $data/terrain/town.ter\$"
type_line "$heights"
wait_line '^T: heights '
[ "$(value_of 'T: heights ')" = "$applied" ] || fail "loaded heights $(value_of 'T: heights '), applied $applied"
shot town
like_image "$data/town.png" "$images/town.png"
xdotool key --window "$window" F8
wait_line '^Mission area: -512 -512 512 512$'
# The map: 300 x 300 at (484, 68), the terrain's 512 units across (the
# mission's whole area); the area's bottom-right handle dragged 30 pixels
# up and left.
xdotool mousemove --window "$window" 782 366; pointer_at 782 366
xdotool mousedown 1 mousemove --window "$window" 767 351 mousemove --window "$window" 752 336
pointer_at 752 336; xdotool mouseup 1
wait_line '^Mission area: -512 -512 [0-9]+ [0-9]+$' 2
read -r ax ay aw ah < <(value_of 'Mission area: ')
# A 30-pixel drag is about 50 units; sizes snap to two squares (4).
[ "$aw" = "$ah" ] && [ "$aw" -lt 490 ] && [ "$aw" -gt 420 ] && [ $((aw % 4)) = 0 ] || fail "area $ax $ay $aw $ah"
type_line 'echo("T: area " @ MissionArea.area);'
wait_line '^T: area '
[ "$(value_of 'T: area ')" = "$ax $ay $aw $ah" ] || fail "the mission's area is $(value_of 'T: area ')"
# The way back: F8 closes the map, F9 opens the terraformer, "Shipped
# terrain" passes the saved copy by.
xdotool key --window "$window" F8
xdotool key --window "$window" F9
wait_line '^Terraformer: open$'
click 656 498
wait_line '^Terraformer: the next town has the shipped terrain$'
check_errors
stop_game

# ---- third start: the shipped terrain again ----
start_game
new_town
type_line "$heights"
wait_line '^T: heights '
[ "$(value_of 'T: heights ')" = "$shipped" ] || fail "heights $(value_of 'T: heights '), shipped $shipped"
! lines | grep '^Town: terrain ' >/dev/null || fail "a user terrain was loaded"
check_errors
stop_game
echo "terraformer: ok"
