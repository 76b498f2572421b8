#!/usr/bin/env bash
# The play view as a person uses it, in the game's window under Xvfb (run by
# withXvfb.sh): on the test town (playTown.mis) a click selects a settler, a
# drag selects the settlers inside the box, a right click sends them walking
# to the point; choosing a house shows its preview, which a click on clear
# ground places and on blocked ground is refused.
#   runPlay.sh <kvgame> <scratch folder> <stored images folder>
# Every wait is a bounded wait for a console line that a script callback
# prints.
set -euo pipefail
exe=$1; work=$2; images=$(cd "$3" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
rm -rf "$work"; mkdir -p "$work/runtime"
data=$work/data/$(basename "$exe")
mkdir -p "$data"
export XDG_RUNTIME_DIR=$work/runtime XDG_DATA_HOME=$work/data CI=1 SDL_VIDEODRIVER=x11
printf '[general]\ndrivers = wave\nchannels = mono\nfrequency = 11025\n[wave]\nfile = %s\n' "$work/mixer.wav" >"$work/alsoft.conf"
export ALSOFT_CONF=$work/alsoft.conf ALSOFT_DRIVERS=wave
if [ -n "${ASAN_OPTIONS:-}" ]; then export ASAN_OPTIONS="$ASAN_OPTIONS:detect_leaks=0"; fi
# The town is read from the user data folder, the screenshots go there.
cp "$here/playTown.mis" "$data/playTown.mis"
prefs=$data/prefs.cs
printf '$pref::Demo::mission = "%s";\n' "$data/playTown.mis" >"$prefs"
cd "$(dirname "$exe")"
out=$work/stdout.txt

. "$(dirname "$0")/../../support/gameSession.sh"
has_line() { lines | grep -e "$1" >/dev/null; }
# The value of the last console line "T: <name> <value>".
value() { lines | sed -n "s/^T: $1 //p" | tail -1; }

mkfifo "$work/input"
LD_PRELOAD="libGL.so.1${LD_PRELOAD:+ $LD_PRELOAD}" timeout 280 "$exe" -demo -prefs "$prefs" <"$work/input" >"$out" 2>&1 &
pid=$!
exec 3>"$work/input"
trap 'kill "$pid" 2>/dev/null || true' EXIT
say() { printf '%s\n' "$1" >&3; }
wait_line '^Demo: mission loaded$'
window=$(xdotool search --sync --onlyvisible --name '^kvgame demo$' | head -1)
xdotool windowactivate --sync "$window" 2>/dev/null || xdotool windowfocus --sync "$window"
# The scripts of the test's player; a shot waits two frames of the world.
say "exec(\"$here/player.cs\");"
wait_line '^T: player ready$'
# The settlers stand under known pixels: A, B and C close together, the far
# one off to the right.
mouse() {
  xdotool mousemove --window "$window" "$1" "$2"
  say "T_waitMouse($1, $2);"
  wait_line "^T: mouse (never )?at $1 $2"
  has_line "^T: mouse never at $1 $2" && fail "$(lines | grep -m1 "^T: mouse never at $1 $2")"
  return 0
}
put() { mouse "$2" "$3"; say "T_putUnderMouse($1);"; wait_line "^T: put $1 "; }
put SettlerA 370 300
put SettlerB 430 300
put SettlerC 400 340
put SettlerFar 650 150
# A click on a settler selects it alone.
mouse 370 295
xdotool click --window "$window" 1
wait_line '^T: selected' 1
[ "$(value selected)" = SettlerA ] || fail "a click on SettlerA selected '$(value selected)'"
# A drag round A, B and C selects the three, not the far one.
mouse 330 250
xdotool mousedown --window "$window" 1
mouse 470 370
xdotool mouseup --window "$window" 1
wait_line '^T: selected' 2
[ "$(value selected | tr ' ' '\n' | sort | tr '\n' ' ')" = "SettlerA SettlerB SettlerC " ] ||
  fail "a drag round three settlers selected '$(value selected)'"
# A right click sends them to the ground point; each arrives there.
mouse 550 450
xdotool click --window "$window" 3
wait_line '^T: ordered '
for s in SettlerA SettlerB SettlerC; do wait_line "^T: arrived $s "; done
say 'echo("T: far at " @ SettlerFar.getPosition());'
wait_line '^T: far at '
[ "$(value far | cut -d' ' -f2-3)" = "$(lines | sed -n 's/^T: put SettlerFar at //p' | cut -d' ' -f1-2)" ] ||
  fail "the far settler moved from $(lines | sed -n 's/^T: put SettlerFar at //p') to $(value far)"
# Choosing a house: its preview on clear ground, then placed with a click.
say 'T_chooseHouse();'
wait_line '^T: house chosen 1$'
mouse 250 420
say "T_shot(\"$data/clear.png\");"
wait_line '^T: shot .*clear'
xdotool click --window "$window" 1
wait_line '^T: placed at '
# Two cells further the preview's yard lies on that house: it is refused.
say 'T_chooseHouse();'
wait_line '^T: house chosen 1$' 2
mouse 278 420
say "T_shot(\"$data/blocked.png\");"
wait_line '^T: shot .*blocked'
xdotool click --window "$window" 1
wait_line '^T: refused at '
# The preview's colour round the house: the stored images
# (tests/gameUI/play/data/clear.png and blocked.png) are this crop of the
# shots, remade after a run by
#   convert build/tests/gameUI/play-xvfb/data/kvgame/clear.png -crop 140x110+185+340 +repage \
#     tests/gameUI/play/data/clear.png   (and the same for blocked.png)
# Tolerance: at most 4% of the crop's pixels may differ by more than 10% of
# the range (llvmpipe's rounding between versions). On blocked ground the
# preview is tinted red: some 1,700 pure red pixels against a handful on
# clear ground.
crop=140x110+185+340
total=$((140 * 110))
for shot in clear blocked; do
  convert "$data/$shot.png" -crop $crop +repage "$work/$shot-crop.png"
  differ=$(compare -metric AE -fuzz 10% "$work/$shot-crop.png" "$images/$shot.png" "$work/$shot-diff.png" 2>&1 >/dev/null || true)
  [[ "$differ" =~ ^[0-9]+$ ]] || fail "compare: $differ"
  [ $((differ * 25)) -le "$total" ] || fail "$differ of $total pixels of the $shot preview differ from the stored image"
done
red() { convert "$work/$1-crop.png" -fx 'r > 0.85 && g < 0.4 && b < 0.4' -format '%[fx:round(mean * w * h)]' info:; }
clearRed=$(red clear) blockedRed=$(red blocked)
echo "red pixels of the preview: clear $clearRed, blocked $blockedRed"
[ "$clearRed" -le 50 ] || fail "the preview on clear ground is red ($clearRed pixels)"
[ "$blockedRed" -ge 800 ] || fail "the preview on blocked ground is not red ($blockedRed pixels)"
say 'quit();'
status=0; wait "$pid" || status=$?
[ "$status" = 0 ] || fail "kvgame ended with $status"
wait_line '^kvgame demo content: goodbye$'
echo "play view as a person: ok"
