#!/usr/bin/env bash
# Two players of one town on one machine (run under withXvfb.sh; CTest
# town.twoPlayers):
#   runTwoPlayers.sh <kvgame> <scratch folder>
# The host: New town by a click, townHost(0) on its console. Another window
# takes the focus; the host's window, in the background, keeps its server
# stepping: a headless player (data/headlessPlayer.cs, a second kvgame with
# a user data folder of its own) joins over UDP on 127.0.0.1, gets a camera
# of its own, orders its settlers, orders one of another team (refused),
# places a house, reads the repair and upgrade lines of a damaged house and
# an upgraded one and leaves. Meanwhile the town's clock keeps pace with real
# time (at least 0.6 of it) while the window draws a frame per background
# sleep time. After the player has left the host still holds
# its own camera: with the focus back, "w" moves it and "i" takes it into the
# hall. A third copy with the host's user data folder is refused, saying how
# to start a second player.
set -euo pipefail
exe=$1; work=$2
rm -rf "$work"; mkdir -p "$work/runtime" "$work/data/$(basename "$exe")" "$work/player/runtime" "$work/player/data"
export XDG_RUNTIME_DIR=$work/runtime XDG_DATA_HOME=$work/data CI=1 SDL_VIDEODRIVER=x11 ALSOFT_DRIVERS=null
prefs=$work/data/$(basename "$exe")/prefs.cs
out=$work/stdout.txt
here=$(cd "$(dirname "$0")" && pwd)
. "$here/../support/gameSession.sh"
. "$here/hallAmbience.sh"
cd "$(dirname "$exe")"
other=""
trap '[ -n "$pid" ] && kill "$pid" 2>/dev/null; [ -n "$other" ] && kill "$other" 2>/dev/null; true' EXIT

start_game libGL.so.1
wait_line '^Demo: main menu$'
window=$(xdotool search --sync --onlyvisible --name '^kvgame demo$' | head -1)
xdotool windowactivate --sync "$window" 2>/dev/null || xdotool windowfocus --sync "$window"
xdotool mousemove --window "$window" 400 320 click 1
wait_line '^Town: ready$'
type_line 'function T_eye() { %c = LocalClientConnection.getControlObject(); return isObject(%c) ? getWords(%c.getTransform(), 0, 2) : ""; }'
wait_until camera 'isObject(LocalClientConnection.getControlObject()) && T_eye() !$= ""' 'T_eye()'

# A second copy on the host's user data folder is refused, and says why.
LD_PRELOAD=libGL.so.1 timeout 120 "$exe" -prefs "$work/data/$(basename "$exe")/third.cs" -quit </dev/null >"$work/third.txt" 2>&1 || true
tr '\r' '\n' <"$work/third.txt" | grep -q "already runs with the user data folder $work/data/$(basename "$exe").*XDG_DATA_HOME=" ||
  fail "a copy on the same user data folder was not refused with the reason: $(tr '\r' '\n' <"$work/third.txt" | grep -v '^% *$' | tail -5)"

type_line '$Pref::Net::BindAddress = "127.0.0.1"; townHost(0);'
wait_line 'UDP initialized on port [1-9]'
port=$(lines | sed -n 's/.*UDP initialized on port \([1-9][0-9]*\).*/\1/p' | tail -1)

# Another window takes the focus.
xmessage -geometry 200x60+0+0 "the other window" &
other=$!
owin=$(xdotool search --sync --onlyvisible --name '^xmessage$' | head -1)
deactivated=$(lines | grep -c '^Deactivating APP$' || true)
xdotool windowfocus --sync "$owin"
wait_line '^Deactivating APP$' $((deactivated + 1))
type_line 'echo("T: clock " @ $Town::elapsed SPC getRealTime() SPC $KVControl::worldFrames);'
wait_line '^T: clock '
read -r clock0 real0 frames0 <<<"$(line_value clock)"
clock0=${clock0%.*}

# The headless player: joins, orders, places, reads the panels of a damaged
# house and an upgraded one and leaves.
type_line 'House1.health = 100; townCap("gold").setCount(40); townCap("wood").setCount(80); townCap("stone").setCount(40); townSyncResources(); townUpgrade(House2);'
wait_line '^Town: House2 is upgraded for 40 gold, 20 wood and 40 stone$'
XDG_RUNTIME_DIR=$work/player/runtime XDG_DATA_HOME=$work/player/data SDL_VIDEODRIVER=offscreen \
  timeout 300 "$exe" "$here/data/headlessPlayer.cs" "$port" 3 </dev/null >"$work/player.txt" 2>&1 ||
  fail "the player ended with $?: $(tr '\r' '\n' <"$work/player.txt" | grep -v '^% *$' | tail -20)"
player=$(tr '\r' '\n' <"$work/player.txt")
grep -q '^P: joined with 12 own settlers, camera KVGodCamera$' <<<"$player" || fail "the player did not join: $player"
for panel in 'Damaged: R repairs it for 15 gold|U: two more beds for 40 gold, 20 wood, 40 stone' 'Upgraded: two more beds'; do
  grep -q -x -F "P: panel $panel" <<<"$player" ||
    fail "no joined player's house panel says '$panel': $(grep '^P: panel' <<<"$player" || true)"
done
done_line=$(grep '^P: done ' <<<"$player" || true)
[[ "$done_line" =~ ^P:\ done\ rounds\ 3\ moves\ 3/3\ foreign\ 0/3\ builds\ [1-3]/3$ ]] || fail "the player's rounds: $done_line"
wait_line ' leaves: '
for line in ' joins$' '^Town: camera [0-9]+ for IP:127\.0\.0\.1:' '^Town: move order to ' \
    'CmdDispatcher: connection [0-9]+ commands none of the objects of its order; refused' '^Town: placed HouseData '; do
  lines | grep -q -E -e "$line" || fail "no host line /$line/"
done
type_line 'echo("T: clock " @ $Town::elapsed SPC getRealTime() SPC $KVControl::worldFrames);'
wait_line '^T: clock ' 2
read -r clock1 real1 frames1 <<<"$(line_value clock)"
clock1=${clock1%.*}
echo "T: the town's clock ran $((clock1 - clock0)) s in $(((real1 - real0) / 1000)) s, $((frames1 - frames0)) frames drawn"
[ $(((clock1 - clock0) * 1000 * 10)) -ge $(((real1 - real0) * 6)) ] ||
  fail "in the background the town's clock ran $((clock1 - clock0)) s in $(((real1 - real0) / 1000)) s"
# Only the drawing waits: a frame per background sleep time (3 s).
[ $((frames1 - frames0)) -le $(((real1 - real0) / 3000 + 2)) ] ||
  fail "in the background $((frames1 - frames0)) frames were drawn in $(((real1 - real0) / 1000)) s"

# The host plays on with its own camera.
type_line 'echo("T: control " @ (LocalClientConnection.getControlObject() == TownCamera.getId()));'
wait_line '^T: control '
[ "$(line_value control)" = 1 ] || fail "the host's control object is $(line_value control), not its camera"
activated=$(lines | grep -c '^Activating APP$' || true)
kill "$other" 2>/dev/null || true; wait "$other" 2>/dev/null || true; other=""
xdotool windowactivate --sync "$window" 2>/dev/null || xdotool windowfocus --sync "$window"
wait_line '^Activating APP$' $((activated + 1))
type_line '$T::eye = T_eye();'
xdotool mousemove --window "$window" 400 300
xdotool keydown --window "$window" w
wait_until moved 'VectorDist(T_eye(), $T::eye) > 1' 'T_eye()'
xdotool keyup --window "$window" w
xdotool key --window "$window" i
wait_line '^Town: the camera goes into the hall$'
stop_game
echo "PASS"
