#!/usr/bin/env bash
# One row of the town's table of faults a player met, each played without a
# display (SDL_VIDEODRIVER=offscreen; in a window when run under withXvfb.sh)
# in a fresh user folder, the sound
# captured by OpenAL's wave writer.
#   runFaults.sh <kvgame> <row> <scratch folder> <stored images folder>
# Rows:
#   sounds        the town's sounds (select, deny, placed, fire alarm, the
#                 woodcutters' chop) play, and with
#                 the ambience at 0 the captured mix is not silent
#   options       (in a window under withXvfb.sh) Options opened and
#                 cancelled leaves every preference; it stands over the
#                 dimmed menu (a shot against a stored one); Full
#                 screen's box is drawn and ticks; with Apply it changes the
#                 screen mode, and it is kept
#   screen1024    a start at 1024x768: the menus centred, every HUD panel
#                 flush with its corner of the canvas
#   loadHappiness a town whose fire damaged two houses, saved and loaded,
#                 keeps its happiness
#   fireAfterLoad a town saved while a house burns, loaded by a fresh
#                 process: its fire is fought and goes out
#   curseAfterLoad a town saved while a settler is cursed, loaded by a
#                 fresh process: the same settler stands cursed in the loaded
#                 curse with its effect, refuses an order, and the curse ends
#                 by its rules
#   fires20       20 towns in a row, settlers sent about at random: every
#                 fire goes out
#   trainYaw      each rail and train car lies along the line
#   road          at the starting camera the road is drawn unbroken to the
#                 view's edge, its kerbs along it (no grass at any piece's
#                 middle; a crop against a stored one)
#   river         the river's surface is drawn (a shot against a stored one)
#   cursorFrame   the cursor and the drag frame are drawn
#   hudClicks     clicks on the minimap, the goal box and the build menu's
#                 buttons do not reach the play view; its clear space does;
#                 the panels are drawn over the health bars and the Goal
#                 button, and the selected one's name shows by the pointer
#                 only over the play view (not a panel's clear space); (in a window under withXvfb.sh)
#                 a selected settler under the build menu: its bar is drawn
#                 under the menu (a shot against a stored one)
#   banditsHidden the bandits waiting at their camp stay hidden (on the
#                 screen and the minimap) after a load
#   goalsEnd      the goals met in their order; past the last the box
#                 says so, and the Goal button shows it again
#   startClean    the menu and the town start with no warning or error line,
#                 the town's clock from when it is shown, the loading screen
#                 named for the town
#   camera        the wheel zooms both ways from the start, and the camera
#                 stays over the map however far it pans
#   pause         the town's menu pauses the game: a walking settler and the
#                 town's clock stand while it is open and go on once it closes
#   showerPause   the showers keep the town's clock: under the menu the
#                 first does not come, a running one neither strikes nor
#                 passes (no thunder is heard), and after it both go on
#   buildGreyed   the tech tree's states in the town (hall and houses built,
#                 the woodcutter available, locked with no house); a build
#                 button the town cannot pay for or has not unlocked is grey,
#                 its tooltip says why, and the server refuses it
#   happiness     the town's mood scales production: at happiness 50, 90
#                 and 10 the rate is 1, 1.5 and 0.5, the happiness icon's
#                 tooltip says so, and a farm's cycle brings food to match;
#                 a damaged house's panel offers its repair for gold, R
#                 repairs it step by step for that gold and its mood cost
#                 goes; a whole house and a repair without gold are refused;
#                 U upgrades a house for gold, wood and stone to two more beds,
#                 once, kept through a save and load
#   saveSlots     three save slots: each says what it holds, a save says on
#                 screen what it saved where; saving over
#                 another town's slot asks first (No keeps it, Yes writes
#                 it), the game stands under the dialogs, the main menu's
#                 Load town takes the slot saved last, an empty slot loads
#                 nothing
#   interior      the meeting hall stands beside the town with its door's
#                 set, its zones answer isPointInside, its door opens and
#                 shuts, and its roof is drawn (a crop against a stored one)
#   lights        the sun's flare over the valley, the lamp and the shaft of
#                 light in the hall: each ghosted; the flare placed by the
#                 mission's sun; the lamp and the shaft drawn (the pixels
#                 each lightens against the same view with it switched off)
#   collapse      a house brought to its destruction state is no longer
#                 drawn and falls into the pieces of its shape: the client's
#                 debris fly out from where they stood, come to rest on the
#                 ground round the house, fade and are gone
#   pings         a fire's fighters and the bandits of an attack are pinged
#                 on the minimap (a task dialog of the alert's type on each
#                 one's client copy, its icon drawn); a save and load during
#                 the fire brings the pings back; each goes when its alert ends
#   houseShadow   a house placed in the lit town throws its sun shadow on
#                 the terrain's light map on the sun's far side at once, as a
#                 whole relight has it; a new window (another video mode)
#                 loads the light maps from the cache kept since, the ground
#                 as it was; the town saved and loaded by a fresh
#                 process keeps it; collapsed, its shadow goes
#   preview       the house's preview takes the town's own ground rule: at
#                 the hall's edge, inside a house and on a slope it is red
#                 and the click is refused with the deny sound and a line
#                 that says what is in the way; on clear ground it is green
#                 and the click places it; Escape drops a placement before
#                 it opens the menu
#   replan        a house placed across a walking settler's way: the settler
#                 walks round it (never into its footprint) and arrives
#   dialogImage   the goal's dialog open on the town hall's client copy,
#                 its image (a portrait) in the goal box; the client's copy
#                 changed and the goal kind's portrait changed on the
#                 server, the town saved and loaded by a fresh process: the
#                 loaded dialog brings the server's image back from the save
#                 (not the client's copy, nor the goal's own as a fresh
#                 process has it), in the box and drawn there
#   ghostLimit    a town of 1,000 settlers, more objects than a connection
#                 ghosts: the client has its control object and draws the
#                 valley, and a line on the screen says how many settlers it
#                 leaves out
#   fortyFiveMinutes forty-five game minutes at a raised time scale, a
#                 player building what each goal asks: no goal met before
#                 its work, goals posted past minute 30, food spent and sold,
#                 gold spent on repairs and the houses' upgrades (half of it
#                 or more), wood and stone on houses, upgrades, goals and
#                 the train (half at most left),
#                 newcomers, every disaster announced, the forest and the
#                 quarry running out with word on screen and growing back
set -euo pipefail
exe=$1; row=$2; work=$3; images=$4
rm -rf "$work"; mkdir -p "$work/runtime"
name=$(basename "$exe")
data=$work/data/$name
mkdir -p "$data"
export XDG_RUNTIME_DIR=$work/runtime XDG_DATA_HOME=$work/data CI=1 SDL_VIDEODRIVER=offscreen
# Rows run under withXvfb.sh draw in a real window.
gl=libEGL.so.1
if [ -n "${DISPLAY:-}" ]; then
  export SDL_VIDEODRIVER=x11
  gl=libGL.so.1
fi
printf '[general]\ndrivers = wave\nchannels = mono\nfrequency = 11025\n[wave]\nfile = %s\n' "$work/mixer.wav" >"$work/alsoft.conf"
export ALSOFT_CONF=$work/alsoft.conf ALSOFT_DRIVERS=wave
prefs=$data/prefs.cs
cd "$(dirname "$exe")"
out=$work/stdout.txt
pid=""

. "$(dirname "$0")/../support/gameSession.sh"
# T_settle(last, n, say): says "say" once $T::cam has stood still for five
# polls, each a frame or more apart (a long frame runs several polls' game time).
settle='function T_settle(%last, %n, %say, %frame) { if ($KVControl::worldFrames == %frame) { schedule(50, 0, T_settle, %last, %n, %say, %frame); return; } %p = $T::cam.getPosition(); if (%p $= %last && %n >= 5) echo(%say); else schedule(50, 0, T_settle, %p, %p $= %last ? %n + 1 : 0, %say, $KVControl::worldFrames); }'
has_line() { lines | grep -E -e "$1" >/dev/null; }
value_of() { lines | sed -n "s/^$1//p" | tail -1; }
# Waits for /pattern/ for as long as lines matching /progress/ keep coming:
# fails only when 300 s pass without one (a slow machine runs a long game
# slowly, a stuck one stops reporting).
wait_progressing() {
  local pattern=$1 progress=$2 seen=-1 now i=0
  while ! has_line "$pattern"; do
    now=$(lines | grep -c -E "$progress" || true)
    if [ "$now" != "$seen" ]; then seen=$now; i=0; fi
    ((i++ < 6000)) || fail "no console line /$progress/ within 600 s before /$pattern/"
    if [ -n "$pid" ] && ! kill -0 "$pid" 2>/dev/null; then
      has_line "$pattern" && return 0
      fail "kvgame ended before /$pattern/"
    fi
    sleep 0.1
  done
}
# Lines that report a fault (the sound library's own chatter aside).
check_errors() {
  local bad
  bad=$(lines | grep -v -e '^ALSA lib' |
    grep -E 'rror|Warning|Unable to|Unknown command|wrong number of arguments|[Ff]ailed|not found|is not a member|names no' || true)
  [ -z "$bad" ] || fail "error lines: $bad"
}
start_game() {
  rm -f "$work/input"; mkfifo "$work/input"
  LD_PRELOAD="$gl${LD_PRELOAD:+ $LD_PRELOAD}" timeout 1800 "$exe" -prefs "$prefs" "$@" <"$work/input" >"$out" 2>&1 &
  pid=$!
  exec 3>"$work/input"
  wait_line '^Demo: main menu$'
}
stop_game() {
  type_line 'quit();'
  local status=0; wait "$pid" || status=$?
  pid=""
  exec 3>&-
  [ "$status" = 0 ] || fail "kvgame ended with $status"
}
trap '[ -n "$pid" ] && kill "$pid" 2>/dev/null || true' EXIT
# The town up, its camera in place.
new_town() {
  local ready
  ready=$(lines | grep -c '^Town: ready$' || true)
  type_line 'MainMenuGui::onNewTown();'
  wait_line '^Town: ready$' $((ready + 1))
  type_line 'function T_ready() { if (isObject(LocalClientConnection.getControlObject())) echo("T: camera ready"); else schedule(50, 0, T_ready); }'
  type_line 'T_ready();'
  wait_line '^T: camera ready$' $((ready + 1))
}
# The game stopped (its console kept as first.txt) and a fresh one loads
# the town of slot 0 from the main menu.
reload_town() {
  stop_game
  mv "$out" "$work/first.txt"
  start_game
  type_line 'MainMenuGui::onLoadTown();'
  wait_line '^Town: loaded slot 0 '
  wait_line '^Town: ready$'
}
# After n frames drawn, a line.
after_frames() {
  type_line "function T_frames(%from, %n, %say) { if (\$KVControl::worldFrames > %from + %n) echo(%say); else schedule(20, 0, T_frames, %from, %n, %say); }"
  type_line "T_frames(\$KVControl::worldFrames, $1, \"$2\");"
  wait_line "^$2\$"
}
# The canvas drawn once more now (its sizes kept up on the way).
repaint() {
  type_line "Canvas.repaint(); echo(\"$1\");"
  wait_line "^$1\$"
}
# A shot of the screen, a few frames on (in the menus, drawn afresh).
shot() {
  if [ "${2:-}" = menu ]; then repaint "T: before $1"; else after_frames 3 "T: before $1"; fi
  type_line "screenShot(\"$data/$1.png\", \"PNG\"); echo(\"T: shot $1\");"
  wait_line "^T: shot $1\$"
  [ -f "$data/$1.png" ] || fail "no shot $1"
}
# like_image <shot> <stored> [n]: at most one n-th (25th) of the pixels
# differ by more than 10% of the range. Stored images are remade from
# build/tests/town/town-fault-<row>/data/kvgame/<name>.png.
like_image() {
  local differ total
  [ -f "$2" ] || fail "no $2"
  total=$(identify -format '%[fx:w * h]' "$2")
  differ=$(compare -metric AE -fuzz 10% "$1" "$2" null: 2>&1 || true)
  [[ "$differ" =~ ^[0-9]+$ ]] || fail "compare: $differ"
  [ $((differ * ${3:-25})) -le "$total" ] || fail "$differ of $total pixels of $1 differ from $2"
}
# The count of pixels of an image (or a crop of it, WxH+X+Y) that an fx
# expression picks.
pixels_where() {
  convert "$1" ${3:+-crop "$3" +repage} -fx "$2" -format '%[fx:int(w * h * mean + 0.5)]' info:
}
# T_placeNear(data, centre): a building of the kind on the first ground
# round the centre that is clear by the ring rule and for its footprint.
define_place_near() {
  type_line 'function T_placeNear(%data, %c) { for (%r = 0; %r <= 90; %r += 6) for (%a = 0; %a < 24; %a++) { %p = (getWord(%c, 0) + %r * mCos(%a * 0.2618)) SPC (getWord(%c, 1) + %r * mSin(%a * 0.2618)); if (townGroundClear(%p, 10) && townFootprintClear(%data, %p)) return townPlace(%data, %p, true); } return false; }'
}
# T_screenOf(point): the pixel of a world point in the play view (800 x 600).
define_screen_of() {
  type_line 'function T_screenOf(%p) { %t = ServerConnection.getControlObject().getTransform(); %d = VectorSub(%p, getWords(%t, 0, 2)); %x = VectorDot(%d, MatrixMulVector(%t, "1 0 0")); %y = VectorDot(%d, MatrixMulVector(%t, "0 1 0")); %z = VectorDot(%d, MatrixMulVector(%t, "0 0 1")); %f = 400 / mTan(mDegToRad($KVGodCamera::FOV) / 2); return mFloor(400 + %f * %x / %y) SPC mFloor(300 - %f * %z / %y); }'
}
# T_open(say, [picture]): once the goal's dialog (with that picture) is
# open on the hall's copy with its image in the goal box, a line with its
# task, its image's picture and place, and the picture of the image the
# box holds.
define_goal_dialog() {
  type_line 'function T_boxImage() { for (%i = 0; %i < TownGoalBox.getCount(); %i++) if (TownGoalBox.getObject(%i).getClassName() $= "KVImage") return TownGoalBox.getObject(%i); return 0; }'
  type_line 'function T_onHall(%d) { %h = townGhostOf(TownHall); for (%i = 0; %h && %i < %h.NumTaskDialog(); %i++) if (%h.GetTaskDialog(%i) == %d) return true; return false; }'
  type_line 'function T_open(%say, %want) { %d = townOpenGoalDialog(); %m = %d ? %d.image : 0; %b = T_boxImage(); if (isObject(%m) && T_onHall(%d) && %b && (%want $= "" || %m.stateUp $= %want)) echo(%say SPC %d.GetTaskName() SPC %m.stateUp SPC %m.getGlobalPosition() SPC %m.getExtent() SPC "box" SPC %b.stateUp SPC (%b == %m)); else schedule(50, 0, T_open, %say, %want); }'
}
# Every town sound played, by its profile's name ("T: sound <name> 1").
listen_sounds() {
  type_line 'package T_sounds { function alxPlay(%p, %a, %b, %c) { %h = Parent::alxPlay(%p, %a, %b, %c); echo("T: sound " @ %p.getName() SPC (%h > 0)); return %h; } }; activatePackage(T_sounds); echo("T: listening");'
  wait_line '^T: listening$'
}
# Each house's name and health and the town's happiness.
define_houses() {
  type_line 'function T_houses() { %t = mFloor(townCap("happiness").getCount()); for (%i = 0; %i < TownObjects.getCount(); %i++) { %o = TownObjects.getObject(%i); if (%o.getDataBlock().getName() $= "HouseData") %t = %t SPC townName(%o) @ ":" @ %o.health; } return %t; }'
}

case $row in
sounds)
  # The ambience at 0 and no button pressed: what the mix holds is the town's.
  printf '$pref::Audio::channelVolume2 = 0;\n' >"$prefs"
  start_game
  new_town
  listen_sounds
  type_line 'alxPlay(AudioTownSelect); alxPlay(AudioTownDeny); alxPlay(AudioTownPlaced); alxPlay(AudioTownFire);'
  for p in Select Deny Placed Fire; do wait_line "^T: sound AudioTown$p 1\$"; done
  # A woodcutter's workers chop at the forest.
  type_line 'townPlace(WoodcutterData, "-250 -310", true); $timeScale = 8;'
  wait_line '^T: sound AudioTownChop 1$'
  type_line '$timeScale = 1;'
  ! has_line '^T: sound .* 0$' || fail "a town sound did not play: $(lines | grep '^T: sound .* 0$' | head -1)"
  stop_game
  check_errors
  # The mix: 32-bit float samples after the header; the loudest part of it.
  peak=$(python3 - "$work/mixer.wav" <<'EOF'
import struct, sys
d = open(sys.argv[1], "rb").read()
at = d.find(b"data") + 8
n = (len(d) - at) // 4
print(int(1000 * max((abs(v) for v in struct.unpack("<%df" % n, d[at:at + 4 * n])), default=0)))
EOF
)
  [ "$peak" -ge 20 ] || fail "the captured mix is silent (peak $peak / 1000)"
  ;;
options)
  printf '$pref::Audio::masterVolume = 0.3;\n$pref::Audio::channelVolume1 = 0.7;\n$pref::Audio::channelVolume2 = 0.2;\n$pref::Video::fullScreen = 0;\n' >"$prefs"
  start_game
  type_line 'function T_prefs() { return $pref::Video::fullScreen SPC $pref::Audio::masterVolume SPC $pref::Audio::channelVolume1 SPC $pref::Audio::channelVolume2 SPC isFullScreen(); }'
  type_line 'echo("T: before " @ T_prefs()); MainMenuGui::onOptions(); echo("T: shown " @ OptionsFullScreen.getValue() SPC OptionsMasterVolume.getValue() SPC OptionsEffectsVolume.getValue() SPC OptionsAmbientVolume.getValue());'
  wait_line '^T: shown '
  repaint "T: drawn"
  type_line 'OptionsCancel.performClick(); echo("T: cancelled " @ T_prefs() SPC OptionsDlg.isAwake());'
  wait_line '^T: cancelled '
  [ "$(value_of 'T: before ')" = "0 0.3 0.7 0.2 0" ] || fail "the preferences at the start: $(value_of 'T: before ')"
  [ "$(value_of 'T: shown ')" = "0 0.3 0.7 0.2" ] || fail "Options shows $(value_of 'T: shown ')"
  [ "$(value_of 'T: cancelled ')" = "0 0.3 0.7 0.2 0 0" ] || fail "after Cancel: $(value_of 'T: cancelled ')"
  type_line 'MainMenuGui::onOptions(); echo("T: box " @ OptionsFullScreen.getGlobalPosition() SPC getWord(OptionsFullScreen.getExtent(), 1));'
  wait_line '^T: box '
  read -r bx by bh < <(value_of 'T: box ')
  # The check box's cells are drawn: a white box, then its green tick.
  white='r > 0.85 && g > 0.85 && b > 0.75 ? 1 : 0'
  green='g > 0.4 && r < 0.35 && b < 0.35 ? 1 : 0'
  shot box_off menu
  # Options over the dimmed menu, its sliders' knobs light on the dialog
  # (tests/town/data/options.png, remade from data/kvgame/box_off.png).
  like_image "$data/box_off.png" "$images/options.png"
  type_line 'OptionsFullScreen.performClick();'
  shot box_on menu
  box="20x${bh}+${bx}+${by}"
  [ "$(pixels_where "$data/box_off.png" "$white" "$box")" -ge 60 ] || fail "Full screen's box is not drawn"
  [ "$(pixels_where "$data/box_off.png" "$green" "$box")" -le 2 ] || fail "Full screen's box is ticked before the click"
  [ "$(pixels_where "$data/box_on.png" "$green" "$box")" -ge 8 ] || fail "Full screen's box shows no tick after the click"
  type_line 'OptionsApply.performClick(); echo("T: applied " @ T_prefs());'
  wait_line '^T: applied '
  [ "$(value_of 'T: applied ')" = "1 0.3 0.7 0.2 1" ] || fail "after Full screen and Apply: $(value_of 'T: applied ')"
  stop_game
  grep -q 'fullScreen = "1"' "$prefs" || fail "the saved preferences keep no full screen: $(cat "$prefs")"
  ;;
screen1024)
  printf '$pref::Video::resolution = "1024 768 32";\n$pref::Video::windowedRes = "1024 768";\n$pref::Video::fullScreen = 0;\n' >"$prefs"
  start_game
  # Each control's place on the screen and its size.
  type_line 'function T_at(%c) { return %c.getGlobalPosition() SPC %c.getExtent(); }'
  repaint "T: painted the menu"
  type_line 'echo("T: canvas " @ Canvas.getExtent()); echo("T: menu " @ T_at(MainMenuBox));'
  type_line 'MainMenuGui::onOptions();'
  repaint "T: painted the options"
  type_line 'echo("T: options " @ T_at(OptionsWindow)); OptionsDlg.onCancel();'
  wait_line '^T: options '
  [ "$(value_of 'T: canvas ')" = "1024 768" ] || fail "the canvas is $(value_of 'T: canvas ')"
  # centred <control's line> <its name>
  centred() {
    local x y w h
    read -r x y w h <<<"$1"
    [ $((2 * x + w)) -ge 1022 ] && [ $((2 * x + w)) -le 1026 ] && [ $((2 * y + h)) -ge 766 ] && [ $((2 * y + h)) -le 770 ] ||
      fail "$2 stands at $x $y ($w x $h), not in the middle of 1024 x 768"
  }
  centred "$(value_of 'T: menu ')" "the main menu"
  centred "$(value_of 'T: options ')" "the Options window"
  new_town
  type_line 'townMenuOpen();'
  after_frames 2 "T: painted the town menu"
  type_line 'echo("T: town menu " @ T_at(TownMenuBox)); townMenuClose();'
  wait_line '^T: town menu '
  centred "$(value_of 'T: town menu ')" "the town's menu"
  type_line 'TownSelectionPanel.setVisible(true); echo("T: panels " @ T_at(TownResourceBar) SPC T_at(TownMinimapPanel) SPC T_at(TownSelectionPanel) SPC T_at(TownBuildMenu));'
  wait_line '^T: panels '
  read -r rx ry _ _ mx my mw _ sx sy _ sh bx by bw bh < <(value_of 'T: panels ')
  [ "$rx $ry" = "8 8" ] || fail "the resource bar stands at $rx $ry"
  [ $((mx + mw)) = 1016 ] && [ "$my" = 8 ] || fail "the minimap's panel ends at $((mx + mw)) $my, not at the top right"
  [ "$sx" = 8 ] && [ $((sy + sh)) = 760 ] || fail "the selection panel stands at $sx, ends at $((sy + sh)), not at the bottom left"
  [ $((bx + bw)) = 1016 ] && [ $((by + bh)) = 760 ] || fail "the build menu ends at $((bx + bw)) $((by + bh)), not at the bottom right"
  stop_game
  check_errors
  ;;
loadHappiness)
  start_game
  new_town
  define_houses
  # The fire at once; once it is out, save and load, and a few seconds on.
  type_line '$Town::fireTime = 1; $Town::banditTime = 100000;'
  type_line 'function T_out() { if ($Town::fireDone) { echo("T: saved " @ T_houses()); townSave(0); townLoad(0); echo("T: loaded " @ T_houses()); T_later(townNow()); } else schedule(200, 0, T_out); }'
  type_line 'function T_later(%from) { if (townNow() - %from > 10) echo("T: later " @ T_houses()); else schedule(200, 0, T_later, %from); }'
  type_line 'T_out();'
  wait_line '^T: later '
  saved=$(value_of 'T: saved ')
  read -r happy _ <<<"$saved"
  [ "$happy" -lt 50 ] || fail "the fire damaged no house: $saved"
  [ "$(value_of 'T: loaded ')" = "$saved" ] || fail "saved [$saved], loaded [$(value_of 'T: loaded ')]"
  [ "$(value_of 'T: later ')" = "$saved" ] || fail "saved [$saved], ten seconds after the load [$(value_of 'T: later ')]"
  stop_game
  check_errors
  ;;
fireAfterLoad)
  start_game
  new_town
  type_line '$Town::fireTime = 1; $Town::banditTime = 100000;'
  type_line 'function T_burning() { if (isObject(townBurningAt(""))) { townSave(0); echo("T: saved while " @ townName(townBurningAt("")) @ " burns"); } else schedule(200, 0, T_burning); }'
  type_line 'T_burning();'
  wait_line '^T: saved while '
  reload_town
  type_line 'echo("T: burning " @ townName(townBurningAt("")));'
  wait_line '^T: burning '
  [ "$(value_of 'T: burning ')" != 0 ] || fail "the loaded town has no fire"
  wait_line '^Town: fires out, '
  stop_game
  check_errors
  ;;
curseAfterLoad)
  start_game
  new_town
  type_line '$Town::fireTime = 1e6; $Town::banditTime = 1e6; townStopWeather();'
  type_line '%o = CreateSaveObject(SettlerData, "", 1); %o.setTransform("-240 -276" SPC getTerrainHeight("-240 -276") SPC "0 0 1 0"); townReadyObject(%o);'
  type_line 'TownDisasters.magicCurseData = TownCurse; TownCurse.magicCurseTime = 1e6; townCurse();'
  wait_line ' is cursed$'
  type_line 'function T_cursed() { for (%i = 0; %i < TownObjects.getCount(); %i++) if (TownObjects.getObject(%i).cursedSince !$= "") return TownObjects.getObject(%i); return 0; }'
  type_line 'townSave(0); echo("T: saved cursed " @ T_cursed().saveID);'
  wait_line '^T: saved cursed '
  saved=$(value_of 'T: saved cursed ')
  [ "$saved" -gt 0 ] || fail "no cursed settler with a save id"
  reload_town
  type_line "\$T::s = kvgGetGameObject($saved); \$T::c = TownDisasters.getMagicCurse(\$T::s); echo(\"T: loaded \" @ (\$T::c != 0) SPC (\$T::c ? \$T::c.GetDisasterObject(0) == \$T::s : 0) SPC (\$T::s.cursedSince !\$= \"\") SPC \$T::s.runningEffect(\"curse\"));"
  wait_line '^T: loaded '
  [ "$(value_of 'T: loaded ')" = "1 1 1 1" ] || fail "after the load the saved cursed settler is (in a curse, its settler, cursed, with the effect): $(value_of 'T: loaded ')"
  # The loaded curse's action holds too: the AI takes no order.
  type_line 'echo("T: ordered " @ townComponent($T::s, $CID_AI).performAction("move", -200, -250));'
  wait_line '^T: ordered '
  [ "$(value_of 'T: ordered ')" = 0 ] || fail "the cursed settler took an order after the load"
  type_line 'TownCurse.deathChance = 100; TownCurse.magicCurseTime = 0;'
  wait_line ' died of the curse$'
  type_line 'function T_over() { if (TownDisasters.HasDisaster($Town::curseType)) schedule(100, 0, T_over); else echo("T: curse over"); }'
  type_line 'T_over();'
  wait_line '^T: curse over$'
  stop_game
  check_errors
  ;;
fires20)
  start_game
  # Each town: the fire at once, no bandits; every few seconds a random
  # settler is sent to a random point near the town hall.
  type_line 'function T_stir() { if (!$Server::town || $Client::screen !$= "mission") return; %s = TownObjects.getObject(getRandom(0, TownObjects.getCount() - 1)); if (%s.getDataBlock().getName() $= "SettlerData") townOrderMove(townGhostOf(%s), (-256 + getRandom(-40, 40)) SPC (-256 + getRandom(-40, 40)) SPC 24); $T::stir = schedule(3000, 0, T_stir); }'
  for ((town = 1; town <= 20; town++)); do
    type_line "setRandomSeed($town);"
    new_town
    type_line '$Town::fireTime = 1; $Town::banditTime = 100000; $timeScale = 2; T_stir();'
    wait_line '^Town: fires out, ' "$town"
    type_line 'cancel($T::stir); $timeScale = 1; townMenuLeave();'
    wait_line '^Demo: main menu$' $((town + 1))
    for burnt in $(lines | sed -n 's/^Town: fire at //p' | sort -u); do
      [ "$(lines | grep -c "^Town: fire at $burnt\$")" = "$(lines | grep -c "^Town: fire out at $burnt\$")" ] ||
        fail "town $town: a fire at $burnt did not go out"
    done
  done
  stop_game
  check_errors
  ;;
trainYaw)
  start_game
  new_town
  # The line's heading from its first piece's hot spots (along x); each
  # rail's and car's world box long along it, its turn the line's.
  type_line 'function T_lie(%o) { %b = %o.getWorldBox(); %f = MatrixMulVector(%o.getTransform(), "1 0 0"); return mFloor(10 * (getWord(%b, 3) - getWord(%b, 0))) @ ":" @ mFloor(10 * (getWord(%b, 4) - getWord(%b, 1))) @ ":" @ mFloatLength(getWord(%f, 0), 2); }'
  type_line 'function T_track() { %t = ""; for (%i = 0; %i < TownObjects.getCount(); %i++) { %o = TownObjects.getObject(%i); %c = %o.getDataBlock().category; if (%c $= "train" || %o.getDataBlock().getName() $= "RailData") %t = %t SPC %o.getDataBlock().getName() @ ":" @ T_lie(%o); } return %t; }'
  type_line 'function T_rolling(%from) { %e = KVGGetMainCar(0); if (isObject(%e) && VectorDist(%e.getPosition(), %from) > 8) echo("T: track" @ T_track()); else schedule(100, 0, T_rolling, %from); }'
  type_line 'T_rolling(KVGGetMainCar(0).getPosition());'
  wait_line '^T: track '
  cars=0
  for entry in $(value_of 'T: track '); do
    IFS=: read -r kind along across heading <<<"$entry"
    [ "$along" -gt $((across * 3 / 2)) ] && [ "$heading" = 1.00 ] || fail "$kind lies across the line (box $along x $across tenths, its x axis at $heading)"
    [ "$kind" = RailData ] || cars=$((cars + 1))
  done
  [ "$cars" -ge 2 ] || fail "the train has $cars cars"
  stop_game
  check_errors
  ;;
road)
  start_game
  new_town
  define_screen_of
  # Each road piece's middle on the screen, where the view shows it (below
  # the HUD's top, beside the build menu).
  type_line 'function T_road() { %t = ""; for (%i = 0; %i < TownObjects.getCount(); %i++) { %o = TownObjects.getObject(%i); if (%o.getDataBlock().getName() $= "RoadData") %t = %t SPC T_screenOf(%o.getPosition()); } return %t; }'
  type_line 'echo("T: road" @ T_road());'
  wait_line '^T: road'
  shot road
  stop_game
  read -r -a points <<<"$(value_of 'T: road')"
  seen=0
  for ((i = 0; i + 1 < ${#points[@]}; i += 2)); do
    x=${points[i]}; y=${points[i + 1]}
    { [ "$x" -ge 2 ] && [ "$x" -le 797 ] && [ "$y" -ge 90 ] && [ "$y" -le 597 ]; } || continue
    [ "$x" -lt 430 ] || [ "$y" -lt 445 ] || continue
    seen=$((seen + 1))
    grass=$(pixels_where "$data/road.png" 'g > r && g > b ? 1 : 0' "3x3+$((x - 1))+$((y - 1))")
    [ "$grass" = 0 ] || fail "grass shows through the road piece drawn at $x $y"
  done
  [ "$seen" -ge 10 ] || fail "only $seen road pieces in view: ${points[*]}"
  convert "$data/road.png" -crop 76x390+360+205 +repage "$data/road_crop.png"
  like_image "$data/road_crop.png" "$images/road.png"
  check_errors
  ;;
river)
  start_game
  new_town
  # Over the river, where no settler walks.
  type_line 'LocalClientConnection.getControlObject().getCameraCmp().moveToPos(-384, -256, false);'
  shot river
  stop_game
  # Water over the bed: more blue than red (the bare bed is sand and dirt,
  # the banks grass), left of the build menu and below the HUD's top.
  wet=$(pixels_where "$data/river.png" 'b - r > 0.05 ? 1 : 0' "420x300+0+150")
  [ "$wet" -ge 8000 ] || fail "the river shows $wet blue pixels, no surface"
  like_image "$data/river.png" "$images/river.png"
  check_errors
  ;;
cursorFrame)
  start_game
  new_town
  type_line 'Canvas.setCursorPos(200, 200);'
  after_frames 2 "T: pointer there"
  type_line 'PlayGui.areaSelectStart(); Canvas.setCursorPos(360, 320);'
  shot drag
  type_line 'PlayGui.areaSelectStop();'
  stop_game
  # The frame's green along the box's edges (200..360 by 200..320), the
  # arrow's white and outline at the pointer.
  green='g > 0.85 && r < 0.55 && b < 0.45 ? 1 : 0'
  top=$(pixels_where "$data/drag.png" "$green" "150x6+205+195")
  left=$(pixels_where "$data/drag.png" "$green" "6x110+195+205")
  [ "$top" -ge 200 ] && [ "$left" -ge 150 ] || fail "no drag frame: $top green pixels along its top, $left along its left"
  white=$(pixels_where "$data/drag.png" 'r > 0.85 && g > 0.85 && b > 0.8 ? 1 : 0' "16x20+360+320")
  dark=$(pixels_where "$data/drag.png" 'r < 0.15 && g < 0.15 && b < 0.15 ? 1 : 0' "16x20+360+320")
  [ "$white" -ge 25 ] && [ "$dark" -ge 15 ] || fail "no cursor at the pointer ($white white, $dark dark pixels)"
  check_errors
  ;;
hudClicks)
  start_game
  new_town
  # A settler selected first: a right click over a panel would order it.
  type_line '$Town::selection = townGhostOf(Settler1); echo("T: selected [" @ $Town::selection @ "]");'
  wait_line '^T: selected '
  # click <x> <y>: both buttons there; what the play view did of them.
  click() {
    type_line "Canvas.setCursorPos($1, $2);"
    after_frames 1 "T: at $1 $2"
    type_line "townMouseDown(1); townMouseDown(0); townMouseRight(1); townMouseRight(0); echo(\"T: clicked $1 $2 [\" @ \$Town::selection @ \"]\");"
    wait_line "^T: clicked $1 $2 "
  }
  type_line 'echo("T: goal " @ TownGoalBox.getGlobalCenter() @ " build " @ TownBuildHouse.getGlobalCenter());'
  wait_line '^T: goal '
  read -r gx gy _ hx hy < <(value_of 'T: goal ')
  for at in "700 70" "$gx $gy" "$hx $hy"; do
    click $at
    [ "$(value_of "T: clicked $at ")" = "$(value_of 'T: selected ')" ] ||
      fail "a click at $at changed the selection to $(value_of "T: clicked $at ")"
  done
  ! has_line '^Town: (selected|move order)' || fail "a click on the HUD reached the play view: $(lines | grep -E '^Town: (selected|move order)' | head -1)"
  # Over the ground, and over the build menu's clear lower right (no item
  # there), the same clicks do reach it.
  click 740 560
  has_line '^Town: selected' || fail "a click on the build menu's clear space did not reach the play view"
  click 400 330
  [ "$(lines | grep -c '^Town: selected')" -ge 2 ] || fail "a click on the ground did not reach the play view"
  # The HUD's panels are drawn over the view's overlays (a selected
  # settler's health bar, the Goal button): after them in the view's
  # children. The selected one's name shows by the pointer over the view,
  # not over a panel, where the panel's tooltip speaks, nor over the build
  # menu's clear space, which the menu draws over.
  type_line '$Town::selection = townGhostOf(Settler1); townShowHealthBars(); townSelectGroup(); TownSelect.removeAllFromGroup($Town::selectGroup); TownSelect.addToGroup($Town::selectGroup, $Town::selection);'
  type_line 'function T_order() { %last = -1; %first = 1e6; for (%i = 0; %i < PlayGui.getCount(); %i++) { %c = SimSet::getObject(PlayGui, %i); if (%c.isMemberOfClass("KVGuiTarget")) %last = %i; else if (%c == TownBuildMenu.getId() || %c == TownMinimapPanel.getId() || %c == TownResourceBar.getId() || %c == TownSelectionPanel.getId()) { if (%i < %first) %first = %i; } } return %last SPC %first; }'
  type_line 'echo("T: order " @ T_order() SPC TownHealthBars.getCount());'
  wait_line '^T: order '
  read -r last first bars < <(value_of 'T: order ')
  [ "$bars" -ge 1 ] && [ "$last" -ge 0 ] && [ "$last" -lt "$first" ] || fail "the view's overlays are drawn over the HUD (last overlay $last, first panel $first, $bars bars)"
  for at in "$hx $hy|0" "740 560|0" "400 330|1"; do
    IFS='|' read -r xy shown <<<"$at"
    type_line "Canvas.setCursorPos(${xy/ /, });"
    after_frames 2 "T: name at $xy"
    type_line "echo(\"T: name shown $xy \" @ CursorHighlight.isVisible());"
    wait_line "^T: name shown $xy "
    [ "$(value_of "T: name shown $xy ")" = "$shown" ] || fail "with the pointer at $xy the name's panel is shown: $(value_of "T: name shown $xy ")"
  done
  # A settler under the build menu's clear space, selected, its health bar
  # over its head there: the menu is drawn over the bar (no bar colour in
  # the bar's place; the menu's clear space against a stored picture,
  # tests/town/data/hud_over_bar.png, remade from data/kvgame/hud_bar.png
  # cropped to the menu's clear space).
  type_line 'Canvas.setCursorPos(720, 584);'
  after_frames 2 "T: pointer on the menu"
  # The game stands still for the shot once the bar is over the settler's
  # new place.
  type_line 'function T_in(%b) { %p = %b.getGlobalPosition(); return getWord(%p, 0) >= 582 && getWord(%p, 1) >= 524 && getWord(%p, 0) + 24 <= 792 && getWord(%p, 1) + 5 <= 588; }'
  type_line 'function T_bar(%tries) { %b = TownHealthBars.getObject(0); if (isObject(%b) && %b.isVisible() && %tries > 5 && (T_in(%b) || %tries > 200)) { Canvas.setCursorPos(300, 200); kvgStackPause(); echo("T: bar " @ %b.getGlobalPosition() SPC %b.getExtent()); } else schedule(50, 0, T_bar, %tries + 1); }'
  type_line '%p = townGroundUnderMouse(); Settler1.setTransform(%p SPC "0 0 1 0"); $Town::selection = townGhostOf(Settler1); townShowHealthBars(); T_bar(0);'
  wait_line '^T: bar '
  read -r bx by bw bh < <(value_of 'T: bar ')
  [ "$bx" -ge 582 ] && [ "$by" -ge 524 ] && [ $((bx + bw)) -le 792 ] && [ $((by + bh)) -le 588 ] ||
    fail "the settler's bar is not in the menu's clear space: $bx $by ${bw}x${bh}"
  after_frames 3 "T: before hud_bar"
  type_line "screenShot(\"$data/hud_bar.png\", \"PNG\"); echo(\"T: shot at \" @ TownHealthBars.getObject(0).getGlobalPosition());"
  wait_line '^T: shot at '
  [ -f "$data/hud_bar.png" ] || fail "no shot hud_bar"
  # Where the bar stood when it was shot (the settler may walk).
  read -r ax ay < <(value_of 'T: shot at ')
  [ "$ax" -ge 582 ] && [ "$ay" -ge 524 ] && [ $((ax + bw)) -le 792 ] && [ $((ay + bh)) -le 588 ] ||
    fail "the settler's bar left the menu's clear space: $ax $ay"
  bar='g > 0.5 && g > r + 0.2 && g > b + 0.2 ? 1 : 0'
  [ "$(pixels_where "$data/hud_bar.png" "$bar" "${bw}x${bh}+$ax+$ay")" = 0 ] || fail "the health bar is drawn over the build menu"
  convert "$data/hud_bar.png" -crop 210x64+582+524 +repage "$work/hud_over_bar.png"
  # (The settler, dimmed under the menu, may stand a few pixels apart.)
  like_image "$work/hud_over_bar.png" "$images/hud_over_bar.png" 8
  type_line 'kvgStackUnpause();'
  stop_game
  check_errors
  ;;
goalsEnd)
  start_game
  new_town
  define_place_near
  # The first goals' wood is gathered by the woodcutter's settlers: at a
  # raised time scale, without the fire and the bandits (which come at the
  # first minutes' game time and would need the time scale of 1).
  type_line '$Town::fireTime = 100000; $Town::banditTime = 100000; $timeScale = 8;'
  type_line 'townPlace(HouseData, "-226 -216", true); townPlace(WoodcutterData, "-250 -310", true); townCap("wood").setCount(150); townCheckGoals();'
  wait_line '^Town: goal done goal_wood '
  # The goals past the wood in their order, each given its work: its
  # buildings placed, or what it counts gathered (and held, for one that
  # spends it).
  type_line 'function T_gather(%c, %n) { townGathered(%c, %n); if (%c !$= "settlers") townCap(%c).setCount(townCount(%c) + %n); }'
  type_line 'function T_work() { %i = $Town::goalStep; if (%i >= $Town::goalCount) return; %s = $Town::goalVertex[%i]; %n = %s.GetCompleteCount(); townCap("wood").setCount(1000); townCap("stone").setCount(1000); if (%s.HasFunctionType($TSF_CREATE)) { %k = %s.GetInfoValue($TSF_CREATE, 0, $TSI_KVGBLDGTYPE, 0); for (%j = 0; %j < %n; %j++) T_placeNear(%k, %k $= "StonecutterData" ? "-200 -180" : "-256 -236"); } else T_gather($Town::goalCounts[%i], %n); townCheckGoals(); schedule(100, 0, T_work); }'
  type_line 'T_work();'
  for goal in stonecutter farm well houses newcomers storehouse farms feast gold growth square timber town; do
    wait_line "^Town: goal done goal_$goal "
  done
  wait_line '^Town: dialog every goal met$'
  type_line 'echo("T: goal text " @ TownGoalText.getValue());'
  wait_line '^T: goal text '
  [ "$(value_of 'T: goal text ')" = "Every goal is met. The town grows on." ] || fail "the goal box says [$(value_of 'T: goal text ')]"
  # The button asks the server, whose answer comes a tick later.
  type_line 'TownGoalText.setValue(""); TownTaskButton.buttonSelect();'
  wait_line '^Town: dialog every goal met$' 2
  type_line 'echo("T: again " @ TownGoalText.getValue());'
  wait_line '^T: again '
  [ "$(value_of 'T: again ')" = "Every goal is met. The town grows on." ] || fail "the Goal button brings [$(value_of 'T: again ')]"
  stop_game
  check_errors
  ;;
startClean)
  start_game
  # The clock starts with the town on the screen, not under the loading one:
  # read in the game on the first step the town's HUD is up, so a slow run's
  # lag in reading lines does not count.
  type_line 'function T_shown() { if (PlayGui.isAwake() && isObject(TownHud) && PlayGui.isMember(TownHud)) echo("T: clock at " @ mFloor(townNow())); else schedule(20, 0, T_shown); }'
  type_line 'T_shown();'
  new_town
  wait_line '^T: clock at '
  [ "$(value_of 'T: clock at ')" -le 2 ] || fail "the town's clock had run $(value_of 'T: clock at ') s when it was shown"
  # Its loading screen named the town.
  type_line 'echo("T: loading title " @ LoadingTitle.getValue());'
  wait_line '^T: loading title '
  [ "$(value_of 'T: loading title ')" = "Loading the town valley" ] || fail "the loading screen said [$(value_of 'T: loading title ')]"
  after_frames 5 "T: drawn"
  stop_game
  check_errors
  ;;
camera)
  start_game
  new_town
  type_line 'function T_cam() { %c = LocalClientConnection.getControlObject().getCameraCmp(); return %c.getZoomPos() SPC getWords(%c.GetTargetPos(), 0, 1); }'
  # The wheel rolled a notch at a time until the level changes (a zoom on
  # its way takes no other).
  type_line 'function T_wheel(%from, %notch, %say) { if (getWord(T_cam(), 0) != %from) echo(%say SPC T_cam()); else { townWheel(%notch); schedule(100, 0, T_wheel, %from, %notch, %say); } }'
  type_line 'echo("T: start " @ T_cam()); T_wheel(getWord(T_cam(), 0), 1, "T: wheel in");'
  wait_line '^T: wheel in '
  type_line 'T_wheel(getWord(T_cam(), 0), -1, "T: wheel out");'
  wait_line '^T: wheel out '
  read -r z0 _ < <(value_of 'T: start ')
  read -r z1 _ < <(value_of 'T: wheel in ')
  read -r z2 _ < <(value_of 'T: wheel out ')
  [ "$z1" -lt "$z0" ] && [ "$z2" -gt "$z1" ] || fail "the wheel zoomed from $z0 to $z1 and back to $z2"
  # Panned far in each diagonal: the target stays inside the map (-512..0)
  # with room for the view.
  for dir in "1 0 1 0" "0 1 0 1" "1 0 0 1" "0 1 1 0"; do
    read -r f b l r <<<"$dir"
    type_line "\$mvForwardAction = $f; \$mvBackwardAction = $b; \$mvLeftAction = $l; \$mvRightAction = $r; \$timeScale = 16;"
    type_line "function T_far(%from) { if (townNow() - %from > 30) { \$mvForwardAction = 0; \$mvBackwardAction = 0; \$mvLeftAction = 0; \$mvRightAction = 0; echo(\"T: far $f$b$l$r \" @ T_cam()); } else schedule(100, 0, T_far, %from); }"
    type_line 'T_far(townNow());'
    wait_line "^T: far $f$b$l$r "
    read -r _ x y < <(value_of "T: far $f$b$l$r ")
    awk -v x="$x" -v y="$y" 'BEGIN { exit !(x > -480 && x < -32 && y > -480 && y < -32) }' ||
      fail "panned to $x $y, past the map's edge"
  done
  stop_game
  check_errors
  ;;
banditsHidden)
  start_game
  new_town
  # The bandits waiting at the camp, each with whether it is shown (on the
  # screen and the minimap), before a save and after its load.
  type_line 'function T_waiting() { %t = ""; for (%i = 0; %i < TownObjects.getCount(); %i++) { %o = TownObjects.getObject(%i); if (townWaiting(%o)) %t = %t SPC %o.showMesh(); } return %t; }'
  type_line 'function T_camp() { if (getWordCount(T_waiting()) >= 2) { $timeScale = 1; echo("T: before" @ T_waiting()); townSave(0); townLoad(0); echo("T: after" @ T_waiting()); } else schedule(200, 0, T_camp); }'
  type_line '$Town::fireTime = 100000; $Town::banditTime = 100000; $timeScale = 8; T_camp();'
  wait_line '^T: after'
  [ -z "$(value_of 'T: before' | tr -d ' 0')" ] || fail "waiting bandits were shown before the save:$(value_of 'T: before')"
  [ "$(value_of 'T: after' | wc -w)" -ge 2 ] || fail "no bandits wait after the load"
  [ -z "$(value_of 'T: after' | tr -d ' 0')" ] || fail "waiting bandits are shown after the load:$(value_of 'T: after')"
  stop_game
  check_errors
  ;;
pause)
  start_game
  new_town
  # A settler sent across the meadow; the menu opens while it walks.
  type_line 'function T_step(%next) { $T::p = $T::s.getPosition(); $T::c = townNow(); schedule(3000, 0, %next); }'
  type_line 'function T_held() { echo("T: held " @ (VectorDist($T::s.getPosition(), $T::p) < 0.01) SPC ($T::c == townNow()) SPC KVGIsPaused()); townMenuClose(); T_step(T_going); }'
  type_line 'function T_going() { echo("T: going " @ (VectorDist($T::s.getPosition(), $T::p) > 0.5) SPC (townNow() > $T::c) SPC KVGIsPaused()); }'
  type_line 'function T_open() { townMenuOpen(); T_step(T_held); }'
  type_line '$T::s = 0; for (%i = 0; %i < TownObjects.getCount(); %i++) if (!$T::s && TownObjects.getObject(%i).getDataBlock().getName() $= "SettlerData") $T::s = TownObjects.getObject(%i); townOrderMove(townGhostOf($T::s), "-220 -300 24"); schedule(1500, 0, T_open);'
  wait_line '^T: going '
  [ "$(value_of 'T: held ')" = "1 1 1" ] || fail "under the menu (still, clock held, paused): $(value_of 'T: held ')"
  [ "$(value_of 'T: going ')" = "1 1 0" ] || fail "after the menu (walks, clock runs, paused): $(value_of 'T: going ')"
  stop_game
  check_errors
  ;;
replan)
  start_game
  new_town
  type_line '$Town::fireTime = 100000; $Town::banditTime = 100000; $Town::wood = 1000;'
  # The settler's way: 60 units over open ground (clear at its quarters and
  # its end), so that it walks it in a straight line; the house's spot at
  # its middle.
  type_line 'function T_way(%p) { for (%a = 0; %a < 16; %a++) { %u = mCos(%a * 0.3927) SPC mSin(%a * 0.3927) SPC 0; %m = VectorAdd(%p, VectorScale(%u, 30)); if (townGroundClear(%m, 10) && townGroundClear(VectorAdd(%p, VectorScale(%u, 15)), 6) && townGroundClear(VectorAdd(%p, VectorScale(%u, 45)), 6) && townGroundClear(VectorAdd(%p, VectorScale(%u, 60)), 6)) { $T::dest = VectorAdd(%p, VectorScale(%u, 60)); $T::mid = %m; return true; } } return false; }'
  # Once the settler is on its way, the house at the way's middle.
  type_line 'function T_ahead() { if (VectorDist($T::s.getPosition(), $T::p) < 2) { schedule(100, 0, T_ahead); return; } if (townPlace("HouseData", $T::mid, true)) { $T::house = $T::placed; echo("T: placed ahead"); T_watch(); } else echo("T: no ground ahead"); }'
  type_line 'package T_replan { function townPlace(%data, %pos, %ok) { %r = Parent::townPlace(%data, %pos, %ok); if (%r) $T::placed = TownObjects.getObject(TownObjects.getCount() - 1); return %r; } }; activatePackage(T_replan);'
  # Inside the house's walls (its box less the roof's overhang) at any sample after it stands.
  type_line 'function T_inside(%p) { %b = $T::house.getWorldBox(); return getWord(%p, 0) > getWord(%b, 0) + 0.5 && getWord(%p, 0) < getWord(%b, 3) - 0.5 && getWord(%p, 1) > getWord(%b, 1) + 0.5 && getWord(%p, 1) < getWord(%b, 4) - 0.5; }'
  type_line 'function T_watch() { %p = $T::s.getPosition(); if (T_inside(%p)) { $T::into++; if ($T::into == 1) echo("T: in at " @ %p @ " box " @ $T::house.getWorldBox()); } if (VectorDist(getWords(%p, 0, 1) SPC 0, getWords($T::dest, 0, 1) SPC 0) < 5) { echo("T: arrived into=" @ ($T::into + 0)); return; } schedule(50, 0, T_watch); }'
  type_line '$T::s = 0; for (%i = 0; %i < TownObjects.getCount(); %i++) { %o = TownObjects.getObject(%i); if (!$T::s && %o.getDataBlock().getName() $= "SettlerData" && T_way(%o.getPosition())) $T::s = %o; } if ($T::s) { $T::p = $T::s.getPosition(); townOrderMove(townGhostOf($T::s), $T::dest); schedule(100, 0, T_ahead); } else echo("T: no ground ahead");'
  wait_line '^T: (placed ahead|no ground ahead)'
  has_line '^T: placed ahead' || fail "no clear ground ahead of a settler"
  wait_line '^T: arrived '
  [ "$(value_of 'T: arrived ')" = "into=0" ] || fail "the settler walked into the new house: $(value_of 'T: arrived ')"
  stop_game
  check_errors
  ;;
showerPause)
  start_game
  new_town
  # The first shower due 1 s into the town's clock, 6 s long, its storm
  # striking once a second; the menu open from the start for 3 s of sim
  # time, and again 2.5 s into the shower for 5 s (past its sim-time end).
  type_line 'package T_weather { function townShower() { Parent::townShower(); TownStorm.strikesPerMinute = 60; echo("T: begins at " @ townNow()); schedule(2500, 0, T_second); } function townShowerEnds() { echo("T: passes at " @ townNow()); Parent::townShowerEnds(); } }; activatePackage(T_weather);'
  type_line 'function T_first() { echo("T: first under menu " @ isObject(TownShower) SPC KVGIsPaused()); townMenuClose(); }'
  type_line 'function T_second() { townMenuOpen(); echo("T: menu open"); schedule(5000, 0, T_held); }'
  type_line 'function T_held() { echo("T: second under menu " @ isObject(TownShower) SPC isObject(TownStorm) SPC KVGIsPaused()); townMenuClose(); }'
  type_line '$TownWeather::firstMS = 1000; $TownWeather::showerMS = 6000; $TownWeather::fadeSeconds = 1; townStartWeather(); echo("T: start at " @ townNow()); townMenuOpen(); schedule(3000, 0, T_first);'
  wait_line '^T: passes at '
  [ "$(value_of 'T: first under menu ')" = "0 1" ] || fail "under the menu (no shower, paused): $(value_of 'T: first under menu ')"
  [ "$(value_of 'T: second under menu ')" = "1 1 1" ] || fail "under the menu in a shower (rain, storm, paused): $(value_of 'T: second under menu ')"
  awk -v s="$(value_of 'T: start at ')" -v b="$(value_of 'T: begins at ')" -v p="$(value_of 'T: passes at ')" \
    'BEGIN { exit !(b - s > 0.99 && b - s < 1.5 && p - b > 5.99 && p - b < 6.5) }' ||
    fail "started at $(value_of 'T: start at ') s, the shower came at $(value_of 'T: begins at ') s and passed at $(value_of 'T: passes at ') s of the town's clock"
  # Thunder (each strike's, after its delay) before the menu, none under
  # it, and again once it has closed.
  thunder_counts=$(lines | awk 'BEGIN { part = 0 } /^T: menu open$/ { part = 1 } /^T: second under menu / { part = 2 } /^WeatherLightning: thunder / { n[part]++ } END { print n[0] + 0, n[1] + 0, n[2] + 0 }')
  read -r before under after <<<"$thunder_counts"
  [ "$before" -ge 1 ] && [ "$under" = 0 ] && [ "$after" -ge 1 ] ||
    fail "thunder before, under and after the menu: $before, $under, $after"
  stop_game
  check_errors
  ;;
buildGreyed)
  start_game
  new_town
  type_line 'function T_tips() { return TownBuildHouse.disabled SPC TownBuildWell.disabled SPC TownBuildWoodcutter.disabled @ "|" @ TownBuildHouse.tooltip @ "|" @ TownBuildWell.tooltip @ "|" @ TownBuildWoodcutter.tooltip; }'
  type_line 'echo("T: tech " @ townTechState(TownHallData) SPC townTechState(HouseData) SPC townTechState(WoodcutterData) SPC townTechState(RoadData)); townUpdateBuildMenu(); echo("T: open " @ T_tips());'
  wait_line '^T: open '
  [ "$(value_of 'T: tech ')" = "2 2 1 1" ] || fail "the tech tree's states (hall, house, woodcutter, road): $(value_of 'T: tech ')"
  [ "$(value_of 'T: open ' | cut -d'|' -f1)" = "0 0 0" ] || fail "buttons greyed in a new town: $(value_of 'T: open ')"
  # Too little wood and stone: the house and the well grey, with the reason.
  type_line 'townCap("wood").setCount(15); townCap("stone").setCount(0); townSyncResources(); townUpdateBuildMenu(); echo("T: poor " @ T_tips());'
  wait_line '^T: poor '
  IFS='|' read -r flags house well _ < <(value_of 'T: poor ')
  [ "$flags" = "1 1 0" ] || fail "greyed with 15 wood and no stone (house, well, woodcutter): $flags"
  [ "$house" = "House: 20 wood (needs 5 more wood)" ] || fail "the house's tooltip: $house"
  [ "$well" = "Well: 10 stone (needs 10 more stone)" ] || fail "the well's tooltip: $well"
  after_frames 3 "T: poor drawn"
  type_line 'echo("T: buttons " @ TownBuildHouse.getGlobalPosition() SPC TownBuildWoodcutter.getGlobalPosition());'
  wait_line '^T: buttons '
  read -r hx hy wx wy < <(value_of 'T: buttons ')
  shot greyed
  colourful='saturation > 0.25 ? 1 : 0'
  [ "$(pixels_where "$data/greyed.png" "$colourful" "56x56+$((hx + 4))+$((hy + 4))")" -le 10 ] || fail "the house button is not grey"
  [ "$(pixels_where "$data/greyed.png" "$colourful" "56x56+$((wx + 4))+$((wy + 4))")" -ge 200 ] || fail "the woodcutter button is grey"
  # No house: the woodcutter is locked, greyed with the tree's reason and
  # refused by the server.
  type_line 'townCap("wood").setCount(200); townCap("stone").setCount(50); townSyncResources(); for (%i = TownObjects.getCount() - 1; %i >= 0; %i--) if (TownObjects.getObject(%i).getDataBlock().getName() $= "HouseData") TownObjects.getObject(%i).delete();'
  type_line 'echo("T: state " @ townTechState(WoodcutterData)); townUpdateBuildMenu(); echo("T: locked " @ T_tips()); echo("T: placed " @ townPlace(WoodcutterData, "-250 -310", true));'
  wait_line '^T: placed '
  [ "$(value_of 'T: state ')" = 0 ] || fail "with no house the woodcutter's state is $(value_of 'T: state ')"
  [ "$(value_of 'T: locked ' | cut -d'|' -f4)" = "Woodcutter: 10 wood (the tech tree has not unlocked it)" ] || fail "the locked woodcutter: $(value_of 'T: locked ')"
  [ "$(value_of 'T: placed ')" = 0 ] || fail "the server placed a locked woodcutter"
  has_line '^Town: the tech tree has not unlocked WoodcutterData$' || fail "no console line for the locked woodcutter"
  stop_game
  check_errors
  ;;
happiness)
  start_game
  new_town
  define_place_near
  # A farm with its two workers, and one production cycle at each mood.
  type_line 'T_placeNear(FarmData, "-256 -236"); $T::farm = KVGQueryInterface(TownObjects.getObject(TownObjects.getCount() - 1).getId(), $CID_BUILDING); %n = 0; for (%i = 0; %i < TownObjects.getCount() && $T::farm.GetEmployeeCount() < 2; %i++) if (TownObjects.getObject(%i).getDataBlock().getName() $= "SettlerData") $T::farm.AddEmployee(TownObjects.getObject(%i).getId()); echo("T: workers " @ $T::farm.GetEmployeeCount());'
  wait_line '^T: workers '
  # The mood reaches the client's copy of the town's stock (what the level
  # reads) a moment after the server's changes.
  type_line 'function T_mood(%h, %level, %tries) { if (%tries == 0) townCap("happiness").setCount(%h); if (TownHappinessLevel.getHappinessLevel() != %level && %tries < 200) { schedule(20, 0, T_mood, %h, %level, %tries + 1); return; } townSyncResources(); townUpdateHud(); %f = townCount("food"); $T::farm.ProduceResources(); echo("T: mood " @ %h SPC townProductionRate() SPC (townCount("food") - %f) @ "|" @ TownHappinessIcon.tooltip); }'
  for m in "50 2" "90 4" "10 0"; do
    type_line "T_mood(${m% *}, ${m#* }, 0);"
    wait_line "^T: mood ${m% *} "
  done
  IFS='|' read -r mid tip50 < <(value_of 'T: mood 50 ')
  IFS='|' read -r high tip90 < <(value_of 'T: mood 90 ')
  IFS='|' read -r low tip10 < <(value_of 'T: mood 10 ')
  [ "$(value_of 'T: workers ')" = 2 ] || fail "the farm took $(value_of 'T: workers ') workers"
  [ "${mid% *} ${high% *} ${low% *}" = "1 1.5 0.5" ] || fail "the rates at 50, 90, 10: ${mid% *} ${high% *} ${low% *}"
  [ "$tip50|$tip90|$tip10" = "Happiness: production x1|Happiness: production x1.5|Happiness: production x0.5" ] ||
    fail "the happiness tooltips: $tip50|$tip90|$tip10"
  [ "${high#* }" -gt "${mid#* }" ] && [ "${mid#* }" -gt "${low#* }" ] ||
    fail "food of a cycle at 90, 50, 10: ${high#* }, ${mid#* }, ${low#* }"
  # A damaged house (it costs the mood 5) is repaired for gold by the R
  # key's call: its panel says what it costs, the town pays 3 gold a step
  # of 20 health, and the house stands whole and costs nothing again. A
  # whole house and a repair without the gold are refused with a line.
  type_line '$Town::fireTime = 1e6; $Town::banditTime = 1e6; function T_ghost(%o) { return ServerConnection.resolveGhostID(LocalClientConnection.getGhostID(%o)); }'
  type_line 'function T_select(%o) { $Town::selection = T_ghost(%o); townSelectionChanged(); }'
  type_line 'T_select(House1); townRepairSelected();'
  wait_line '^Town: repair refused: The house is not damaged\.$'
  type_line 'function T_damaged(%tries) { if (T_ghost(House1).health != 100 && %tries < 200) { schedule(20, 0, T_damaged, %tries + 1); return; } T_select(House1); echo("T: damaged " @ trim(townRepairText(T_ghost(House1)))); }'
  type_line 'House1.health = 100; townCap("gold").setCount(2); T_damaged(0);'
  wait_line '^T: damaged '
  [ "$(value_of 'T: damaged ')" = 'Damaged: R repairs it for 15 gold' ] || fail "the damaged house's panel: $(value_of 'T: damaged ')"
  type_line 'townRepairSelected();'
  wait_line '^Town: repair refused: Not enough gold to repair the house\.$'
  type_line 'townCap("gold").setCount(100); townSyncResources(); townRepairSelected();'
  wait_line '^Town: repairing House1 for up to 15 gold$'
  wait_line '^Town: House1 is repaired$'
  type_line 'echo("T: repaired " @ House1.health SPC townCount("gold") SPC townComponent(House1, $CID_BUILDING).damageHappiness SPC townComponent(House1, $CID_BUILDING).UnderRepair());'
  wait_line '^T: repaired '
  [ "$(value_of 'T: repaired ')" = "200 85 0 0" ] || fail "health, gold, the house's mood cost and its repair flag after the repair: $(value_of 'T: repaired ')"
  # Gold, wood and stone upgrade the house once (U): its panel says for how
  # much and what it gives, the town pays, the house has two more beds, and
  # they stay through a save and load. Without the gold or the stone, and a
  # second time, it is refused with a line.
  type_line 'function T_beds() { %b = townComponent(House1, $CID_BUILDING); return %b.GetTenantMax() SPC House1.IsUpgraded(1) SPC townBeds(); }'
  type_line 'echo("T: offered " @ T_beds() @ "|" @ trim(townUpgradeText(T_ghost(House1))));'
  wait_line '^T: offered '
  IFS='|' read -r before offer < <(value_of 'T: offered ')
  [ "$offer" = 'U: two more beds for 40 gold, 20 wood, 40 stone' ] || fail "the house's panel offers: $offer"
  type_line 'townCap("gold").setCount(39); townCap("wood").setCount(50); townCap("stone").setCount(50); townSyncResources(); townUpgradeSelected();'
  wait_line '^Town: upgrade refused: Not enough gold: the upgrade costs 40 gold\.$'
  type_line 'townCap("gold").setCount(85); townCap("stone").setCount(39); townSyncResources(); townUpgradeSelected();'
  wait_line '^Town: upgrade refused: Not enough stone: the upgrade costs 40 stone\.$'
  type_line 'townCap("stone").setCount(50); townSyncResources(); townUpgradeSelected();'
  wait_line '^Town: House1 is upgraded for 40 gold, 20 wood and 40 stone$'
  type_line 'echo("T: upgraded " @ T_beds() SPC townCount("gold") SPC townCount("stone") @ "|" @ trim(townUpgradeText(T_ghost(House1))));'
  wait_line '^T: upgraded '
  IFS='|' read -r after shown < <(value_of 'T: upgraded ')
  read -r max0 up0 beds0 <<<"$before"
  [ "$max0 $up0" = "4 0" ] && [ "$after" = "6 1 $((beds0 + 2)) 45 10" ] && [ "$shown" = 'Upgraded: two more beds' ] ||
    fail "the house before ($before) and after its upgrade ($after, $shown)"
  type_line 'townUpgradeSelected();'
  wait_line '^Town: upgrade refused: The house is upgraded already\.$'
  # The server takes the order only for the player's own team's buildings.
  type_line 'echo("T: foreign " @ townUpgradeBlock(House2, 2));'
  wait_line '^T: foreign '
  [ "$(value_of 'T: foreign ')" = "Only the town's own buildings can be upgraded." ] || fail "another team's order: $(value_of 'T: foreign ')"
  type_line 'townSave(0); townLoad(0); echo("T: loaded " @ T_beds());'
  wait_line '^T: loaded '
  [ "$(value_of 'T: loaded ')" = "6 1 $((beds0 + 2))" ] || fail "the upgraded house after a load: $(value_of 'T: loaded ')"
  stop_game
  check_errors
  ;;
saveSlots)
  start_game
  new_town
  sav() { find "$data" -path "*Slot $1/town.sav" | head -1; }
  type_line 'function T_slots() { return TownSlot0.getText() @ "|" @ TownSlot1.getText() @ "|" @ TownSlot2.getText(); }'
  type_line 'townMenuOpen(); TownMenuSave.performClick(); echo("T: slots " @ T_slots() @ "|" @ KVGIsPaused()); TownSlot1.performClick();'
  wait_line '^Town: saved to slot 1$'
  [ "$(value_of 'T: slots ')" = "Slot 1: empty|Slot 2: empty|Slot 3: empty|1" ] || fail "the slots of a new player: $(value_of 'T: slots ')"
  # The screen says what was saved where.
  type_line 'echo("T: saved line " @ TownAlertBox.isVisible() SPC TownAlertText.getValue());'
  wait_line '^T: saved line '
  [ "$(value_of 'T: saved line ')" = "1 Saved to slot 2: a town at 0 minutes." ] || fail "after the save the screen says [$(value_of 'T: saved line ')]"
  # The same town again: no question.
  type_line 'townMenuOpen(); TownMenuSave.performClick(); echo("T: again " @ T_slots()); TownSlot1.performClick();'
  wait_line '^Town: saved to slot 1$' 2
  [ "$(value_of 'T: again ')" = "Slot 1: empty|Slot 2: a town at 0 minutes|Slot 3: empty" ] || fail "the slots after a save: $(value_of 'T: again ')"
  ! has_line '^Town: confirm ' || fail "saving the town over its own slot asked first"
  # A new town over slot 2: No keeps the saved one, Yes writes over it.
  sum=$(md5sum <"$(sav 1)")
  type_line 'townMenuLeave(); MainMenuGui::onNewTown();'
  wait_line '^Town: ready$' 2
  type_line 'townMenuOpen(); TownMenuSave.performClick(); TownSlot1.performClick(); echo("T: asked " @ TownConfirmDlg.isAwake() SPC TownConfirmText.getValue() SPC KVGIsPaused()); TownConfirmNo.performClick(); echo("T: after no " @ KVGIsPaused());'
  wait_line '^T: after no '
  [ "$(value_of 'T: asked ')" = "1 Save over the town in slot 2? 1" ] || fail "the question: $(value_of 'T: asked ')"
  [ "$(value_of 'T: after no ')" = 0 ] || fail "the game stayed paused after the question"
  has_line '^Town: slot 1 kept$' || fail "No did not keep the slot"
  [ "$(md5sum <"$(sav 1)")" = "$sum" ] || fail "No wrote over the saved town"
  type_line 'townMenuOpen(); TownMenuSave.performClick(); TownSlot1.performClick(); TownConfirmYes.performClick();'
  wait_line '^Town: saved to slot 1$' 3
  # The main menu's Load town takes the slot saved last; an empty slot
  # loads nothing.
  type_line 'townMenuLeave(); MainMenuGui::onLoadTown();'
  wait_line '^Town: loaded slot 1 '
  type_line 'townMenuOpen(); TownMenuLoad.performClick(); TownSlot2.performClick(); echo("T: empty load " @ TownAlertText.getValue());'
  wait_line '^T: empty load '
  [ "$(value_of 'T: empty load ')" = "Slot 3 holds no saved town." ] || fail "loading an empty slot: $(value_of 'T: empty load ')"
  stop_game
  grep -q 'lastSlot = "1"' "$prefs" || fail "the preferences keep no last slot: $(grep lastSlot "$prefs")"
  check_errors
  ;;
pings)
  start_game
  new_town
  # The objects whose client copy carries an alert of the type (its task
  # dialogs) and is one of the client's characters (what the minimap
  # draws), and those the alert is about on the server: the fire's
  # fighters (sent to a building that burns, not guarding), the attack's
  # bandits.
  type_line 'function T_pinged(%type) { %t = ""; %l = kvgGetClientCharacterList(); for (%i = 0; %i < TownObjects.getCount(); %i++) { %o = TownObjects.getObject(%i); %g = townGhostOf(%o); if (isObject(%g) && %l.Contains(%g) && %g.NumTaskDialog(%type) > 0 && %g.GetTaskDialog(0).alertType == %type) %t = %t SPC townName(%o); } return trim(%t); }'
  type_line 'function T_burns(%o) { %b = townComponent(%o, $CID_BUILDING); return isObject(%b) && %b.GetFireStrength() > 0; }'
  type_line 'function T_about(%type) { %t = ""; for (%i = 0; %i < TownObjects.getCount(); %i++) { %o = TownObjects.getObject(%i); if (%type == 1 ? %o.fighting && !%o.guarding && isObject(%o.fightAt) && T_burns(%o.fightAt) : strstr(" " @ $Town::bandits @ " ", " " @ %o.getId() @ " ") >= 0) %t = %t SPC townName(%o); } return trim(%t); }'
  # T_match(type, say): once the client's pings are the alert's objects (and
  # there are some), a line with them.
  type_line 'function T_match(%type, %say) { if (T_about(%type) !$= "" && T_pinged(%type) $= T_about(%type)) echo(%say SPC T_pinged(%type)); else schedule(50, 0, T_match, %type, %say); }'
  type_line 'function T_none(%type, %say) { if (T_pinged(%type) $= "") echo(%say); else schedule(50, 0, T_none, %type, %say); }'
  type_line 'echo("T: minimap " @ TownMinimap.getGlobalPosition() SPC TownMinimap.getExtent());'
  wait_line '^T: minimap '
  read -r mx my mw mh < <(value_of 'T: minimap ')
  map="${mw}x${mh}+${mx}+${my}"
  # The fire's ping: orange flames on dark red; the bandits': a red ring
  # (pings on the same spot overlap: one icon's worth at least).
  flame='r > 0.7 && g > 0.3 && g < 0.55 && b < 0.25 ? 1 : 0'
  ring='r > 0.8 && g < 0.3 && b < 0.25 ? 1 : 0'
  shot calm
  # The fire burns until the pings are seen: a slow machine ghosts fewer
  # packets a game second, and the fighters would put it out first.
  type_line '$Town::fireOutAfter = 100000; $Town::fireTime = 1; $Town::banditTime = 100000; T_match(1, "T: pinged fire");'
  wait_line '^T: pinged fire '
  shot fire
  # Saved and loaded while it burns: the new client copies get them again.
  type_line 'townSave(0); townLoad(0); echo("T: loaded, burning " @ isObject(townBurningAt(""))); T_match(1, "T: pinged fire again");'
  wait_line '^T: pinged fire again '
  [ "$(value_of 'T: loaded, burning ')" = 1 ] || fail "the fire was out at the load"
  type_line '$Town::fireOutAfter = 8;'
  wait_line '^Town: fires out, '
  type_line 'T_none(1, "T: no fire pings");'
  wait_line '^T: no fire pings$'
  # The bandits: their attack from the camp (the town faster until then, and
  # at its own pace from the attack's tick). The game is paused once their
  # pings are seen, until the shot: on a slow machine the fighters would
  # drive them off first.
  type_line 'package T_attack { function KVBanditAttack::onBanditAttack(%this) { $timeScale = 1; Parent::onBanditAttack(%this); T_held(2, "T: pinged bandits"); } }; activatePackage(T_attack);'
  type_line 'function T_held(%type, %say) { if (T_about(%type) !$= "" && T_pinged(%type) $= T_about(%type)) { kvgStackPause(); echo(%say SPC T_pinged(%type)); } else schedule(50, 0, T_held, %type, %say); }'
  type_line '$Town::banditTime = 1; $timeScale = 8;'
  wait_line '^T: pinged bandits '
  shot bandits
  type_line 'kvgStackUnpause();'
  wait_line '^Town: the bandits are gone$'
  type_line 'T_none(2, "T: no bandit pings"); echo("T: after both [" @ T_pinged(1) @ "]");'
  wait_line '^T: no bandit pings$'
  [ "$(value_of 'T: after both ')" = "[]" ] || fail "fire pings after the fire: $(value_of 'T: after both ')"
  stop_game
  calm_flame=$(pixels_where "$data/calm.png" "$flame" "$map")
  fire_flame=$(pixels_where "$data/fire.png" "$flame" "$map")
  calm_ring=$(pixels_where "$data/calm.png" "$ring" "$map")
  bandit_ring=$(pixels_where "$data/bandits.png" "$ring" "$map")
  echo "T: flame pixels $calm_flame before the fire, $fire_flame during; ring pixels $calm_ring before the bandits, $bandit_ring during"
  [ "$calm_flame" -le 2 ] && [ "$fire_flame" -ge 12 ] ||
    fail "the fire's pings on the minimap: $calm_flame flame pixels before, $fire_flame during"
  [ "$calm_ring" -le 2 ] && [ "$bandit_ring" -ge 15 ] ||
    fail "the bandits' pings on the minimap: $calm_ring ring pixels before, $bandit_ring during"
  check_errors
  ;;
preview)
  start_game
  new_town
  type_line '$Town::fireTime = 100000; $Town::banditTime = 100000;'
  listen_sounds
  define_screen_of
  # A slope of the quarry hill: clear of objects and high enough, but not
  # level (the town's rule: within 2 of the height 6 away).
  type_line 'function T_level(%p) { %h = getTerrainHeight(%p); for (%a = 0; %a < 4; %a++) if (mAbs(getTerrainHeight((getWord(%p, 0) + 6 * mCos(%a * 1.5708)) SPC (getWord(%p, 1) + 6 * mSin(%a * 1.5708))) - %h) > 2) return false; return true; }'
  type_line 'function T_clearOf(%p) { for (%i = 0; %i < TownObjects.getCount(); %i++) { %o = TownObjects.getObject(%i); if (%o.getDataBlock().category !$= "settlers" && %o.getDataBlock().category !$= "bandits" && townDistance(%o.getPosition(), %p) < 14) return false; } return true; }'
  # (Steep all round it: the preview snaps to its grid.)
  type_line 'function T_steep(%p) { for (%dx = -3; %dx <= 3; %dx += 3) for (%dy = -3; %dy <= 3; %dy += 3) { %q = (getWord(%p, 0) + %dx) SPC (getWord(%p, 1) + %dy); if (getTerrainHeight(%q) <= 21 || T_level(%q)) return false; } return true; }'
  type_line 'function T_slope() { for (%x = -240; %x <= -100; %x += 4) for (%y = -240; %y <= -100; %y += 4) { %p = %x SPC %y; if (T_steep(%p) && T_clearOf(%p)) return %p; } return ""; }'
  # The camera over a point, once it has stood still for a few polls.
  type_line "$settle"
  type_line 'function T_look(%p, %say) { $T::cam = LocalClientConnection.getControlObject(); $T::cam.getCameraCmp().moveToPos(getWord(%p, 0), getWord(%p, 1), false); T_settle("", 0, %say); }'
  type_line 'townCap("wood").setCount(200); townSyncResources(); echo("T: house " @ getWords(townNearest("HouseData", "-256 -256").getPosition(), 0, 1)); echo("T: slope " @ T_slope());'
  wait_line '^T: slope '
  [ -n "$(value_of 'T: slope ')" ] || fail "no slope to try"
  # Each place, and whether the camera is moved over it first (the start
  # view shows the hall and the clear ground).
  # What the refusal says stands in the way.
  places=("hall|-247 -256|0||it is too near the town hall" "clear|-280 -262|1||" "house|$(value_of 'T: house ')|0|look|it is too near a house"
    "slope|$(value_of 'T: slope ')|0|look|the ground is not level")
  # The preview's cells in a crop round it: green ones, red ones (blended
  # into the grass: brown).
  red='r - g > 0.15 && g - b > 0.2 && b < 0.18 ? 1 : 0'
  green='g - r > 0.4 && g - b > 0.45 ? 1 : 0'
  n=0
  for entry in "${places[@]}"; do
    IFS='|' read -r tag at placeable look why <<<"$entry"
    n=$((n + 1))
    if [ -n "$look" ]; then
      type_line "T_look(\"$at\", \"T: looking at $tag\");"
      wait_line "^T: looking at $tag\$"
    fi
    type_line 'townBuildMenu(HouseData);'
    wait_line '^Town: placing HouseData$' $n
    type_line "echo(\"T: aim $tag \" @ T_screenOf(\"$at\" SPC getTerrainHeight(\"$at\")));"
    wait_line "^T: aim $tag "
    read -r sx sy < <(value_of "T: aim $tag ")
    type_line "Canvas.setCursorPos($sx, $sy);"
    after_frames 3 "T: over $tag"
    type_line "echo(\"T: verdict $tag \" @ PlayGui.canPlaceObject() SPC T_screenOf(PlayGui.getObject().getPosition()) SPC PlayGui.getObject().getPosition());"
    wait_line "^T: verdict $tag "
    read -r verdict px py _ < <(value_of "T: verdict $tag ")
    shot "preview_$tag"
    crop="128x96+$((px - 64))+$((py - 52))"
    reds=$(pixels_where "$data/preview_$tag.png" "$red" "$crop")
    greens=$(pixels_where "$data/preview_$tag.png" "$green" "$crop")
    echo "T: $tag: verdict $verdict, $reds red and $greens green pixels"
    [ "$verdict" = "$placeable" ] || fail "the preview $tag says $verdict, the town's rule $placeable"
    if [ "$placeable" = 1 ]; then
      [ "$greens" -ge 400 ] && [ "$reds" -le 20 ] || fail "the preview $tag shows $greens green and $reds red pixels"
    else
      [ "$reds" -ge 150 ] && [ "$greens" -le 20 ] || fail "the preview $tag shows $reds red and $greens green pixels"
    fi
    # The click: placed, or refused with a line under the goal and the
    # deny sound.
    denied=$(lines | grep -c '^T: sound AudioTownDeny 1$' || true)
    placed=$(lines | grep -c '^Town: placed HouseData ' || true)
    type_line "townAlert(\"\"); townMouseDown(1); townMouseDown(0); echo(\"T: clicked $tag [\" @ (TownAlertBox.isVisible() ? TownAlertText.getValue() : \"\") @ \"]\");"
    wait_line "^T: clicked $tag "
    # A place the preview allows goes to the server as a build order: the
    # house stands once the server has carried it out.
    [ "$placeable" = 1 ] && wait_line '^Town: placed HouseData ' $((placed + 1))
    now=$(lines | grep -c '^Town: placed HouseData ' || true)
    if [ "$placeable" = 1 ]; then
      [ "$now" = $((placed + 1)) ] || fail "the house was not placed on clear ground"
    else
      [ "$now" = "$placed" ] || fail "a house was placed $tag"
      [ "$(value_of "T: clicked $tag ")" = "[A House cannot stand there: $why.]" ] ||
        fail "the refusal $tag says $(value_of "T: clicked $tag ")"
      [ "$(lines | grep -c '^T: sound AudioTownDeny 1$' || true)" -gt "$denied" ] || fail "the refusal $tag played no deny sound"
    fi
  done
  # Escape first drops a placement; only then it opens the town's menu.
  type_line 'townBuildMenu(HouseData); townEscape(1); echo("T: escape first [" @ $Town::placing @ "] " @ isObject(TownPreview) SPC TownMenuDlg.isAwake()); townEscape(1); echo("T: escape then " @ TownMenuDlg.isAwake()); townMenuClose();'
  wait_line '^T: escape then '
  [ "$(value_of 'T: escape first ')" = "[] 0 0" ] && [ "$(value_of 'T: escape then ')" = 1 ] ||
    fail "Escape while placing: $(value_of 'T: escape first ') then $(value_of 'T: escape then ')"
  stop_game
  check_errors
  ;;
fortyFiveMinutes)
  start_game
  new_town
  # Forty-five game minutes at a raised time scale (1 while a fire burns or
  # the bandits are in the town: the AI decides once a frame), played by a
  # player who builds what each goal asks as soon as the town can pay for
  # it, a house whenever every bed is taken, and a road once.
  define_place_near
  type_line 'function T_site(%d) { return %d $= "WoodcutterData" ? "-250 -310" : (%d $= "StonecutterData" ? "-200 -180" : (%d $= "FarmData" ? "-300 -330" : "-256 -236")); }'
  type_line 'function T_want() { if ($Town::goalStep >= $Town::goalCount) return ""; %s = $Town::goalVertex[$Town::goalStep]; if (!%s.HasFunctionType($TSF_CREATE) || townGoalMeasure(%s) >= %s.GetCompleteCount()) return ""; return %s.GetInfoValue($TSF_CREATE, 0, $TSI_KVGBLDGTYPE, 0); }'
  type_line 'function T_build() { %k = T_want(); if (%k !$= "") { if (townCanAfford(%k)) T_placeNear(%k, T_site(%k)); return; } if (townSettlerCount() >= townBeds() && townSettlerCount() < $Town::settlerCap && townCount("wood") >= 40) T_placeNear("HouseData", T_site("HouseData")); else if ($Town::placed["RoadData"] == 0 && townCanAfford("RoadData")) T_placeNear("RoadData", T_site("RoadData")); }'
  # Until a house is upgraded for gold the player saves for it: no repairs
  # and no upgrades for wood and stone alone (the train earns little gold,
  # and repairs after a disaster take every coin). Then every damaged
  # building is repaired while the gold lasts.
  type_line 'function T_repair() { if (!$T::goldUp) return; for (%i = 0; %i < TownObjects.getCount(); %i++) { %o = TownObjects.getObject(%i); if (%o.getDataBlock().category $= "buildings" && %o.teamNumber == 1 && %o.health > 0 && townRepairBlock(%o, 1) $= "") townRepair(%o); } }'
  # The gold, wood and stone left over buy the houses' and farms' upgrades
  # (not what a goal waits to spend, nor the wood for the next house); the
  # first upgrade for gold is bought as soon as the town can pay for it,
  # while no goal waits for gold.
  type_line 'function T_upgrade() { %g = $Town::goalCounts[$Town::goalStep]; if (%g $= "gold") return; for (%i = 0; %i < TownObjects.getCount(); %i++) { %o = TownObjects.getObject(%i); %c = townUpgradeCost(%o.getDataBlock()); %gold = getWord(%c, 0) > 0; if ($T::goldUp ? $Town::repairs $= "" && %g !$= "wood" && %g !$= "stone" && townCount("wood") - getWord(%c, 1) >= 40 : %gold) if (%o.teamNumber == 1 && townUpgradeBlock(%o, 1) $= "") { if (townUpgrade(%o) && %gold) $T::goldUp = 1; return; } } }'
  type_line 'function T_counts() { return "wood=" @ townCount("wood") SPC "stone=" @ townCount("stone") SPC "food=" @ townCount("food") SPC "gold=" @ townCount("gold") SPC "settlers=" @ townSettlerCount(); }'
  # Each goal as it is posted (with what it counts so far) and as it is met.
  type_line 'package T_goals { function townShowGoal(%kept) { Parent::townShowGoal(%kept); if ($Town::goalStep < $Town::goalCount) echo("T: posted " @ $Town::goalStep SPC mFloor(townNow() * 1000) SPC townGoalMeasure($Town::goalVertex[$Town::goalStep]) SPC mFloor($Town::elapsed / 60)); } function townCheckGoals() { %s = $Town::goalStep; Parent::townCheckGoals(); if ($Town::goalStep != %s) echo("T: met " @ %s SPC mFloor(townNow() * 1000)); } }; activatePackage(T_goals);'
  type_line 'function T_run() { T_build(); T_upgrade(); T_repair(); $timeScale = TownDisasters.HasDisaster($Town::banditType) || TownDisasters.HasDisaster($Town::fireType) ? 1 : 16; if (mFloor($Town::elapsed / 60) > $T::minute) { $T::minute = mFloor($Town::elapsed / 60); echo("T: minute " @ $T::minute SPC T_counts() SPC "goal=" @ $Town::goalStep); } if ($Town::elapsed >= 2700) { $timeScale = 1; echo("T: end " @ T_counts() SPC "goal=" @ $Town::goalStep @ "/" @ $Town::goalCount SPC townState()); } else schedule(250, 0, T_run); }'
  type_line '$T::minute = 0; $T::goldUp = 0; echo("T: begin " @ T_counts()); T_run();'
  wait_progressing '^T: end ' '^(T: minute|Town: )'
  type_line 'echo("T: gathered " @ mFloor($Town::gathered["wood"]) SPC mFloor($Town::gathered["stone"]));'
  wait_line '^T: gathered '
  for kind in House Woodcutter Stonecutter Farm Storehouse Well Road; do
    has_line "^Town: placed ${kind}Data " || fail "no ${kind} was placed"
  done
  # No goal is met before the player did its work: each is posted with
  # nothing counted yet and met later than it was posted.
  posted=$(lines | grep -c '^T: posted ' || true)
  [ "$posted" -ge 12 ] || fail "only $posted goals were posted"
  while read -r step at count minute; do
    [ "$count" = 0 ] || fail "goal $step was posted with $count already counted"
    met=$(lines | sed -n "s/^T: met $step //p" | head -1)
    [ -z "$met" ] || [ "$met" -gt "$at" ] || fail "goal $step was met in the tick it was posted"
  done < <(lines | sed -n 's/^T: posted //p')
  late=$(lines | sed -n 's/^T: posted [0-9]* [0-9]* [0-9]* //p' | tail -1)
  [ "$late" -ge 30 ] || fail "the last goal was posted at minute $late"
  has_line '^Town: goal done goal_feast badge badge_feast spent 200 food$' || fail "the feast never spent its food"
  has_line '^Town: the train buys [0-9]+ food for [0-9]+ gold$' || fail "the train bought no food"
  # The gold goes on repairs of what the disasters damage.
  has_line '^Town: repairing [^ ]+ for up to [0-9]+ gold$' && has_line '^Town: [^ ]+ is repaired$' ||
    fail "no damaged building was repaired for gold"
  # And on the houses' upgrades, so that it does not pile up: of the gold
  # the town had and the train paid, at least half is spent.
  has_line '^Town: [^ ]+ is upgraded for [1-9][0-9]* gold, ' || fail "no house was upgraded for gold"
  # The town grew: newcomers while there were beds and food.
  read -r w0 s0 f0 g0 n0 < <(value_of 'T: begin ' | sed 's/[a-z]*=//g')
  read -r w1 s1 f1 g1 n1 goal _ < <(value_of 'T: end ' | sed 's/[a-z]*=//g')
  [ "$n1" -gt $((n0 + 10)) ] || fail "the town went from $n0 to $n1 settlers"
  earned=$((g0 + $(lines | sed -n 's/^Town: the train buys [0-9]* [a-z]* for \([0-9]*\) gold$/\1/p' | awk '{ s += $1 } END { print s + 0 }')))
  echo "gold: $g0 at the start, $earned with the train's, $g1 at the end"
  [ $((g1 * 2)) -le "$earned" ] || fail "the gold piles up: $g1 of $earned left"
  # The wood and the stone go on houses, upgrades, the goals that spend them
  # and the train: of what the town had and cut, at most half is left (the
  # wood a goal lays in is kept from the train).
  read -r cutWood cutStone < <(value_of 'T: gathered ')
  echo "wood: $w0 + $cutWood cut, $w1 left; stone: $s0 + $cutStone cut, $s1 left"
  has_line '^Town: [^ ]+ is upgraded for 0 gold, [0-9]+ wood and [0-9]+ stone$' || fail "no farm was upgraded"
  [ $((w1 * 2)) -le $((w0 + cutWood)) ] || fail "the wood piles up: $w1 of $((w0 + cutWood)) left"
  [ $((s1 * 2)) -le $((s0 + cutStone)) ] || fail "the stone piles up: $s1 of $((s0 + cutStone)) left"
  has_line '^Town: newcomer [A-Z][a-z]+ arrives, settlers ' || fail "no newcomer arrived"
  # Every disaster announced, the late ones pinged on the minimap.
  has_line '^Town: fires out, ' || fail "the fire never went out"
  [ "$(lines | grep -c '^Town: fire at ' || true)" -ge 2 ] || fail "no second fire"
  has_line '^Town: the bandits are gone$' || fail "the bandits stayed"
  has_line '^Town: alert Fire at ' && has_line '^Town: alert Bandits ' || fail "the fire or the bandits came without an alert"
  for what in 'A tornado' 'An earthquake' 'A plague' 'A curse'; do
    has_line "^Town: (alert|notice) $what " || fail "$what came without its announcement"
  done
  has_line '^Town: ping 3 for ' || fail "no disaster was pinged"
  has_line '^Town: [^ ]+ is cursed$' || fail "the curse found no one"
  # The forest ran out with word on screen and grows back; the quarry, when
  # it ran out (the stonecutters do not always cut it out by minute 45 on a
  # loaded machine), with its word.
  has_line '^Town: forest used up by ' && has_line '^Town: (alert|notice) The forest by ' ||
    fail "no word when the forest ran out"
  if has_line '^Town: quarry used up by '; then
    has_line '^Town: (alert|notice) The quarry by ' || fail "no word when the quarry ran out"
  fi
  has_line '^Town: tree grows again at ' || fail "no tree grew back"
  stop_game
  check_errors
  ;;
interior)
  start_game
  new_town
  # The hall stands with its door's set: path, trigger and door.
  has_line '^Town: the hall is placed at ' || fail "no hall in the town"
  type_line 'echo("T: door " @ hallDoor.getClassName() SPC hallDoor_g.getCount() SPC hallDoorTrigger.getClassName());'
  wait_line '^T: door '
  [ "$(value_of 'T: door ')" = "PathedInterior 3 Trigger" ] || fail "the door's set: $(value_of 'T: door ')"
  # Its zones: the front hall, the back room, the doorway, outside.
  type_line 'function T_in(%dx, %dy) { %p = TownHallInterior.getPosition(); return isPointInside((getWord(%p, 0) + %dx) SPC (getWord(%p, 1) + %dy) SPC (getWord(%p, 2) + 1)); }'
  type_line 'echo("T: inside " @ T_in(4, 5) SPC T_in(12, 5) SPC T_in(4, 0.2) SPC T_in(4, -3) SPC T_in(20, 5));'
  wait_line '^T: inside '
  [ "$(value_of 'T: inside ')" = "1 1 1 0 0" ] || fail "inside the hall: $(value_of 'T: inside ')"
  # Opened by script (as its trigger does), the door slides 2 units west
  # into the wall within the path's 1.5 s; closed, it comes back.
  # The client's ghost runs to the target it is sent by frame time.
  type_line 'function T_door(%obj, %x, %open) { %d = getWord(%obj.getPosition(), 0) - %x; if (%open ? %d < -1.9 : %d > -0.1) echo("T: door " @ (%obj == hallDoor.getId() ? "" : "ghost ") @ (%open ? "open" : "shut")); else schedule(50, 0, T_door, %obj, %x, %open); }'
  type_line '$T::doorX = getWord(hallDoor.getPosition(), 0); $T::ghost = ServerConnection.resolveGhostID(LocalClientConnection.getGhostID(hallDoor)); echo("T: ghost " @ isObject($T::ghost));'
  wait_line '^T: ghost '
  [ "$(value_of 'T: ghost ')" = "1" ] || fail "the door has no ghost"
  type_line 'townOpenHallDoor(1); T_door(hallDoor.getId(), $T::doorX, 1); T_door($T::ghost, $T::doorX, 1);'
  wait_line '^T: door open$'
  wait_line '^T: door ghost open$'
  type_line 'townOpenHallDoor(0); T_door(hallDoor.getId(), $T::doorX, 0); T_door($T::ghost, $T::doorX, 0);'
  wait_line '^T: door shut$'
  wait_line '^T: door ghost shut$'
  # From above: the hall's roof among the meadow (a crop round it), once
  # the camera stands there.
  type_line "$settle"
  type_line '$T::cam = LocalClientConnection.getControlObject(); $T::cam.getCameraCmp().moveToPos(-152, -204, false); T_settle("", 0, "T: over the hall");'
  wait_line '^T: over the hall$'
  shot hallOutside
  stop_game
  convert "$data/hallOutside.png" -crop 240x180+440+160 +repage "$data/hallRoof.png"
  like_image "$data/hallRoof.png" "$images/hallRoof.png"
  check_errors
  ;;
collapse)
  start_game
  new_town
  type_line 'function T_house() { for (%i = 0; %i < TownObjects.getCount(); %i++) { %o = TownObjects.getObject(%i); if (%o.getDataBlock().getName() $= "HouseData") return %o; } return 0; }'
  type_line 'function T_ghost(%o) { return ServerConnection.resolveGhostID(LocalClientConnection.getGhostID(%o)); }'
  type_line 'function T_debris() { %t = ""; for (%i = 0; %i < ServerConnection.getCount(); %i++) { %o = ServerConnection.getObject(%i); if (%o.getClassName() $= "Debris") %t = %t SPC %o.getId(); } return trim(%t); }'
  # Each piece: its horizontal distance from the house and its height above the house's foot.
  type_line 'function T_where(%list) { %p = $T::house.getPosition(); %t = ""; for (%i = 0; %i < getWordCount(%list); %i++) { %q = getWord(%list, %i).getPosition(); %dx = getWord(%q, 0) - getWord(%p, 0); %dy = getWord(%q, 1) - getWord(%p, 1); %t = %t SPC mFloor(mSqrt(%dx * %dx + %dy * %dy) * 10) @ ":" @ mFloor((getWord(%q, 2) - getWord(%p, 2)) * 10); } return trim(%t); }'
  type_line '$T::house = T_house(); $T::ghost = T_ghost($T::house); echo("T: house " @ isObject($T::ghost) SPC $T::ghost.showMesh);'
  wait_line '^T: house '
  [ "$(value_of 'T: house ')" = "1 1" ] || fail "no drawn house with a ghost: $(value_of 'T: house ')"
  # At rest: every piece's place stands for a few polls, each a frame or
  # more apart (a long frame runs several polls' game time at once).
  type_line 'function T_all(%list) { for (%i = 0; %i < getWordCount(%list); %i++) if (!isObject(getWord(%list, %i))) return false; return true; }'
  type_line 'function T_rest(%last, %n, %frame) { if (!T_all($T::list)) { echo("T: gone before rest"); return; } if ($KVControl::worldFrames == %frame) { schedule(100, 0, T_rest, %last, %n, %frame); return; } %w = T_where($T::list); if (%w $= %last && %n >= 4) { echo("T: shown " @ $T::ghost.showMesh SPC "lifetime " @ (getWord($T::list, 0).lifetime < 12)); echo("T: at rest; " @ %w); } else schedule(100, 0, T_rest, %w, %w $= %last ? %n + 1 : 0, $KVControl::worldFrames); }'
  # The pieces where they start: taken in the game on the first frame that
  # holds them, and watched from there in game time, as a console round
  # trip may come only once they have landed (or, on a slow machine, aged).
  type_line 'function T_catch() { %l = T_debris(); if (%l !$= "") { $T::list = %l; echo("T: debris " @ getWordCount(%l) @ "; " @ T_where(%l)); T_rest("", 0, $KVControl::worldFrames); } else schedule(1, 0, T_catch); }'
  # Its destruction state, as its damage gives it at nothing.
  type_line 'T_catch(); townComponent($T::house, $CID_BUILDING).SetState(3); echo("T: collapse asked");'
  wait_line '^Town: a collapsing HouseData falls into [0-9]+ pieces$'
  has_line '^Town: .* collapses$' || fail "the server did not hear of the collapse"
  pieces=$(lines | sed -n 's/^Town: a collapsing HouseData falls into \([0-9]*\) pieces$/\1/p' | tail -1)
  [ "$pieces" -ge 6 ] || fail "the house fell into $pieces pieces (at least 6)"
  wait_line '^T: debris '
  start=$(value_of 'T: debris ')
  [ "${start%%;*}" = "$pieces" ] || fail "the client holds ${start%%;*} debris for $pieces pieces"
  wait_line '^T: (at rest; |gone before rest)'
  has_line '^T: gone before rest$' && fail "pieces ended before they all lay still"
  rest=$(value_of 'T: at rest; ')
  [ "$(value_of 'T: shown ')" = "0 lifetime 1" ] || fail "the house is still drawn or its pieces do not age: $(value_of 'T: shown ')"
  # Out from where they stood (those over the middle straight up and down),
  # down to the ground round the house (a piece's middle rests half its
  # size up, give or take the slope; those falling straight down in the
  # middle may come to lie on one another), and none flown off.
  read -r -a before <<<"${start#*; }"
  read -r -a after <<<"$rest"
  outward=0 low=0
  for i in "${!after[@]}"; do
    r0=${before[$i]%%:*} r1=${after[$i]%%:*} z1=${after[$i]#*:}
    [ "$r1" -gt "$r0" ] && outward=$((outward + 1))
    [ "$r1" -ge "$r0" ] || fail "piece $i came inward, from ${r0} to ${r1} tenths"
    [ "$z1" -ge -25 ] && { [ "$z1" -le 25 ] || { [ "$r1" -le 5 ] && [ "$z1" -le 45 ]; }; } && low=$((low + 1))
    [ "$r1" -le 400 ] || fail "piece $i came to rest ${r1} tenths away"
  done
  echo "pieces $pieces: $outward thrown outward, $low on the ground (from [${start#*; }] to [$rest])"
  [ "$outward" -ge $((pieces / 2)) ] || fail "only $outward of $pieces pieces flew outward"
  [ "$low" = "$pieces" ] || fail "only $low of $pieces pieces lie on the ground: $rest"
  # Faded and gone with their lifetime.
  type_line 'function T_gone() { if (T_debris() $= "") echo("T: debris gone"); else schedule(200, 0, T_gone); }'
  type_line 'T_gone();'
  wait_line '^T: debris gone$'
  stop_game
  check_errors
  ;;
houseShadow)
  start_game
  new_town
  type_line 'function T_ghost(%o) { return ServerConnection.resolveGhostID(LocalClientConnection.getGhostID(%o)); }'
  type_line 'function T_clear(%c) { for (%r = 0; %r <= 90; %r += 6) for (%a = 0; %a < 24; %a++) { %p = (getWord(%c, 0) + %r * mCos(%a * 0.2618)) SPC (getWord(%c, 1) + %r * mSin(%a * 0.2618)); if (townGroundClear(%p, 10) && townFootprintClear(HouseData, %p)) return %p; } return ""; }'
  # The client's light map round a point: r + g + b of a texel every 2 units over 40 x 40.
  type_line 'function T_ground(%c) { %g = T_ghost(Terrain); %t = ""; for (%dy = -20; %dy <= 20; %dy += 2) for (%dx = -20; %dx <= 20; %dx += 2) { %v = %g.getLightMapTexel(getWord(%c, 0) + %dx, getWord(%c, 1) + %dy); %t = %t SPC (getWord(%v, 0) + getWord(%v, 1) + getWord(%v, 2)); } return trim(%t); }'
  # The samples darker and lighter in %b than in %a, and how far the darker
  # ones beside the house (%o, the client's) lie along the sun's light.
  type_line 'function T_beside(%o, %p) { %b = %o.getWorldBox(); return getWord(%p, 0) < getWord(%b, 0) || getWord(%p, 0) > getWord(%b, 3) || getWord(%p, 1) < getWord(%b, 1) || getWord(%p, 1) > getWord(%b, 4); }'
  type_line 'function T_shade(%o, %a, %b) { %n = 0; %up = 0; %s = "0 0 0"; %i = 0; %c = %o.getWorldBoxCenter(); for (%dy = -20; %dy <= 20; %dy += 2) for (%dx = -20; %dx <= 20; %dx += 2) { %p = VectorAdd($T::site, %dx SPC %dy SPC 0); %d = getWord(%b, %i) - getWord(%a, %i); %i++; if (%d < 0 && T_beside(%o, %p)) { %n++; %s = VectorAdd(%s, VectorSub(%p, %c)); } else if (%d > 0) %up++; } return %n SPC %up SPC VectorDot(getWords(%s, 0, 1), getWords(T_ghost(Sun).getLightDirection(), 0, 1)); }'
  type_line '$T::site = T_clear("-200 -180"); $T::before = T_ground($T::site); echo("T: site " @ $T::site);'
  wait_line '^T: site '
  [ -n "$(value_of 'T: site ')" ] || fail "no clear ground for a house"
  relit=$(lines | grep -c '^Terrain light map relit ' || true)
  type_line 'townCap("wood").setCount(200); townPlace(HouseData, $T::site, true);'
  wait_line '^Terrain light map relit ' $((relit + 1))
  house=$(lines | sed -n 's/^Town: placed HouseData \([0-9]*\) at .*/\1/p' | tail -1)
  type_line "\$T::placed = T_ground(\$T::site); echo(\"T: placed \" @ T_shade(T_ghost($house), \$T::before, \$T::placed));"
  wait_line '^T: placed '
  read -r darker lighter along < <(value_of 'T: placed ')
  echo "the house darkens $darker samples beside it (their offsets ${along} along the sun's light), lightens $lighter"
  [ "$darker" -ge 3 ] || fail "the placed house darkens $darker samples of the ground beside it"
  [ "$lighter" = 0 ] || fail "the placed house lightens $lighter samples of the ground"
  awk -v a="$along" 'BEGIN { exit !(a > 0) }' || fail "the house's shadow does not lie on the sun's far side ($along)"
  # The window made anew (another video mode) restores the textures from
  # the cache, which keeps the ground as the house left it.
  wait_line '^Mission lighting kept in '
  kept=$(value_of 'Mission lighting kept in ')
  type_line 'echo("T: new window " @ setDisplayDevice("OpenGL", 1024, 768, 32, false) SPC (T_ground($T::site) $= $T::placed));'
  wait_line '^T: new window '
  [ "$(value_of 'T: new window ')" = "1 1" ] || fail "the new window's ground round the house: $(value_of 'T: new window ')"
  [ "$(value_of ' Successfully loaded mission lighting file: ')" = "$kept" ] ||
    fail "the restored textures did not load the cache kept since the house ($kept)"
  # A whole relight of the town gives the same ground.
  type_line 'function T_lit() { echo("T: relit whole " @ (T_ground($T::site) $= $T::placed)); }'
  type_line 'lightScene("T_lit", "forceAlways");'
  wait_line '^T: relit whole '
  [ "$(value_of 'T: relit whole ')" = 1 ] || fail "a whole relight lights the ground round the house otherwise"
  # Saved with it and started again: the loaded town's ground holds its shadow.
  type_line 'function T_sum(%g) { %s = 0; for (%i = 0; %i < getWordCount(%g); %i++) %s = (%s * 7 + getWord(%g, %i)) % 1000003; return %s; }'
  type_line 'townSave(0); echo("T: sums " @ T_sum($T::before) SPC T_sum($T::placed));'
  wait_line '^T: sums '
  read -r before placed < <(value_of 'T: sums ')
  site=$(value_of 'T: site ')
  check_errors
  reload_town
  # The mission is lit before the saved town replaces its buildings: those
  # are relit as they come.
  wait_line '^Terrain light map relit '
  type_line 'function T_ghost(%o) { return ServerConnection.resolveGhostID(LocalClientConnection.getGhostID(%o)); }'
  type_line 'function T_ground(%c) { %g = T_ghost(Terrain); %t = ""; for (%dy = -20; %dy <= 20; %dy += 2) for (%dx = -20; %dx <= 20; %dx += 2) { %v = %g.getLightMapTexel(getWord(%c, 0) + %dx, getWord(%c, 1) + %dy); %t = %t SPC (getWord(%v, 0) + getWord(%v, 1) + getWord(%v, 2)); } return trim(%t); }'
  type_line 'function T_sum(%g) { %s = 0; for (%i = 0; %i < getWordCount(%g); %i++) %s = (%s * 7 + getWord(%g, %i)) % 1000003; return %s; }'
  type_line 'function T_houseAt(%p) { for (%i = 0; %i < TownObjects.getCount(); %i++) { %o = TownObjects.getObject(%i); if (%o.getDataBlock().getName() $= "HouseData" && VectorDist(getWords(%o.getPosition(), 0, 1), %p) < 1) return %o; } return 0; }'
  type_line "\$T::site = \"$site\"; \$T::house = T_houseAt(\$T::site); echo(\"T: loaded \" @ isObject(\$T::house) SPC T_sum(T_ground(\$T::site)));"
  wait_line '^T: loaded '
  [ "$(value_of 'T: loaded ')" = "1 $placed" ] || fail "the loaded town's ground round its house: $(value_of 'T: loaded ') (saved with it: 1 $placed)"
  # Collapsed, it throws no shadow.
  relit=$(lines | grep -c '^Terrain light map relit ' || true)
  type_line 'townComponent($T::house, $CID_BUILDING).SetState(3);'
  wait_line '^Terrain light map relit ' $((relit + 1))
  type_line 'echo("T: collapsed " @ T_sum(T_ground($T::site)));'
  wait_line '^T: collapsed '
  [ "$(value_of 'T: collapsed ')" = "$before" ] || fail "the collapsed house's shadow stays on the ground"
  stop_game
  check_errors
  ;;
lights)
  # The hall's own lamps hold still, so that the shots differ by the lights switched.
  printf '$pref::Interior::LightUpdatePeriod = 1000000000;\n' >"$prefs"
  start_game
  new_town
  has_line '^Town: lights placed 3$' || fail "the town's lights are not all placed"
  # No shower, fire or bandits changes the light between the shots.
  type_line '$Town::fireTime = 1e6; $Town::banditTime = 1e6; townStopWeather();'
  # Nor the lamp's slow glow: it shines at its datablock's brightness (the
  # local client shares the server's datablock).
  type_line 'TownHallLampData.AnimBrightness = false;'
  type_line 'function T_ghost(%o) { return ServerConnection.resolveGhostID(LocalClientConnection.getGhostID(%o)); }'
  type_line '$T::sun = T_ghost(TownSun); $T::lamp = T_ghost(TownHallLamp); $T::shaft = T_ghost(TownHallShaft); echo("T: ghosts " @ isObject($T::sun) SPC isObject($T::lamp) SPC isObject($T::shaft));'
  wait_line '^T: ghosts '
  [ "$(value_of 'T: ghosts ')" = "1 1 1" ] || fail "the lights' ghosts: $(value_of 'T: ghosts ')"
  # The sun's flare takes its place in the sky from the mission's sun
  # (azimuth 140, elevation 40) as the client draws it; the angles from a
  # vector divide by the larger horizontal component, so 40 reads 48.
  type_line 'function T_sunSet() { if ($T::sun.SunElevation != 30) echo("T: sun at " @ mFloor($T::sun.SunAzimuth + 0.5) SPC mFloor($T::sun.SunElevation + 0.5)); else schedule(20, 0, T_sunSet); }'
  type_line 'T_sunSet();'
  wait_line '^T: sun at '
  [ "$(value_of 'T: sun at ')" = "140 48" ] || fail "the sun's flare stands at $(value_of 'T: sun at ') (azimuth, elevation)"
  # A switch reaches the client's ghost: then the view is shot.
  type_line 'function T_switch(%obj, %ghost, %on, %say) { %obj.setEnable(%on); T_switched(%ghost, %on, %say); }'
  type_line 'function T_switched(%ghost, %on, %say) { if (%ghost.Enable == %on) echo(%say); else schedule(20, 0, T_switched, %ghost, %on, %say); }'
  # The hall seen through its open door from the south, a little above
  # its floor: the lamp and the shaft of light inside.
  type_line 'function T_doorOpen(%ghost, %x) { if (getWord(%ghost.getPosition(), 0) - %x < -1.9) echo("T: door open"); else schedule(50, 0, T_doorOpen, %ghost, %x); }'
  type_line '$T::door = T_ghost(hallDoor); $T::doorX = getWord(hallDoor.getPosition(), 0); townOpenHallDoor(1); T_doorOpen($T::door, $T::doorX);'
  wait_line '^T: door open$'
  # The camera keeps its place once it has stood still for a few polls.
  type_line "$settle"
  type_line '$T::cam = LocalClientConnection.getControlObject(); $T::cam.getCameraCmp().moveToPos(-200, -345, false); $T::cam.setPosition($T::cam.getPosition(), "1 0 0 3.0216"); T_settle("", 0, "T: looking south");'
  wait_line '^T: looking south$'
  type_line '$T::p = TownHallInterior.getPosition(); $T::cam.getCameraCmp().moveToPos(getWord($T::p, 0) + 3, getWord($T::p, 1) + 68, false); $T::cam.setPosition($T::cam.getPosition(), "1 0 0 0.06"); T_settle("", 0, "T: at the door");'
  wait_line '^T: at the door$'
  shot hallLit
  type_line 'T_switch(TownHallLamp, $T::lamp, 0, "T: lamp off");'
  wait_line '^T: lamp off$'
  shot lampOff
  type_line 'T_switch(TownHallShaft, $T::shaft, 0, "T: shaft off");'
  wait_line '^T: shaft off$'
  shot shaftOff
  stop_game
  check_errors
  # Pixels of the doorway each light makes lighter by more than a tenth
  # of the range.
  lighter() { convert "$1" "$2" -crop 80x70+378+310 +repage -fx '(u.r + u.g + u.b - v.r - v.g - v.b) / 3 > 0.1' -format '%[fx:int(w * h * mean + 0.5)]' info:; }
  lamp=$(lighter "$data/hallLit.png" "$data/lampOff.png")
  shaft=$(lighter "$data/lampOff.png" "$data/shaftOff.png")
  echo "the lamp lightens $lamp pixels, the shaft $shaft"
  [ "$lamp" -ge 300 ] || fail "the lamp lightens $lamp pixels (at least 300)"
  [ "$shaft" -ge 100 ] || fail "the shaft of light lightens $shaft pixels (at least 100)"
  ;;
dialogImage)
  start_game
  new_town
  type_line '$Town::fireTime = 1e6; $Town::banditTime = 1e6; townStopWeather();'
  define_goal_dialog
  type_line 'T_open("T: open");'
  wait_line '^T: open '
  open=$(value_of 'T: open ')
  read -r task up x y w h _ boxUp same <<<"$open"
  [ "$task $up $same" = "goal_house hud/portrait_house 1" ] && [ "$boxUp" = "$up" ] ||
    fail "the house goal's dialog and its image in the box: $(value_of 'T: open ')"
  shot goal
  # The client's copy gets another picture and place (the save keeps the
  # server's dialog, not this one), and the server's goal kind another
  # portrait: a load that made the image again from the goal step would not
  # bring it.
  type_line '%m = townOpenGoalDialog().image; %m.stateUp = "hud/portrait_farm"; %m.resize(6, 3, 22, 22); T_open("T: changed");'
  wait_line '^T: changed '
  read -r task up _ _ w h _ < <(value_of 'T: changed ')
  [ "$up $w $h" = "hud/portrait_farm 22 22" ] || fail "the image was not changed: $(value_of 'T: changed ')"
  type_line 'HouseData.portraitImage = "hud/portrait_well.png"; townSave(0);'
  wait_line '^Town: saved to slot 0$'
  reload_town
  define_goal_dialog
  type_line 'T_open("T: loaded");'
  wait_line '^T: loaded '
  loaded=$(value_of 'T: loaded ')
  [ "$loaded" = "${open//portrait_house/portrait_well}" ] ||
    fail "the server's dialog [${open//portrait_house/portrait_well}] was saved, loaded [$loaded]"
  shot loaded
  # The same town as version 6 wrote it, which kept no dialog (the bytes
  # after its script fields are not read): the goal step opens the goal's
  # own dialog.
  slot=$(find "$data" -path '*Slot 0/town.sav' | head -1)
  printf '\x06' | dd of="$slot" bs=1 seek=5 conv=notrunc status=none
  type_line 'townLoad(0); T_open("T: version 6", "hud/portrait_house");'
  wait_line '^T: version 6 '
  [ "$(value_of 'T: version 6 ')" = "$open" ] || fail "the version 6 town's goal dialog: $(value_of 'T: version 6 '), a new town's: $open"
  stop_game
  check_errors
  # The image's place in the shots: the saved picture is drawn there after
  # the load, and it is not the goal's own.
  crop="${w}x${h}+${x}+${y}"
  for s in goal loaded; do convert "$data/$s.png" -crop "$crop" +repage "$work/$s-image.png"; done
  differ=$(compare -metric AE -fuzz 10% "$work/goal-image.png" "$work/loaded-image.png" null: 2>&1 || true)
  [[ "$differ" =~ ^[0-9]+$ ]] && [ $((differ * 4)) -ge $((w * h)) ] ||
    fail "the well's portrait at ${crop} differs from the house's in $differ pixels only"
  ;;
ghostLimit)
  # The bundled town with 988 more settlers round its middle, beside it.
  town=missions/testGhostLimit$$.mis
  trap '[ -n "$pid" ] && kill "$pid" 2>/dev/null || true; rm -f "$town"' EXIT
  awk '{ print } /new SimGroup\(TownObjects\) \{/ { for (i = 0; i < 988; i++) { a = i * 0.7; r = 10 + i % 50;
    printf "      new KVGameObj() { dataBlock = \"SettlerData\"; position = \"%.2f %.2f 0\"; teamNumber = 1; };\n",
      -256 + r * cos(a), -256 + r * sin(a) } }' missions/town.mis >"$town"
  start_game
  type_line "\$pref::Town::mission = \"$town\";"
  new_town
  type_line 'function T_view() { if (isObject(ServerConnection.getControlObject())) echo("T: client camera " @ ServerConnection.getControlObject().getClassName()); else schedule(50, 0, T_view); }'
  type_line 'T_view();'
  wait_line '^T: client camera KVGodCamera$'
  type_line 'echo("T: settlers " @ townKindCount("SettlerData") SPC "cap " @ townSettlerCap() SPC "grow " @ townMayGrow());'
  wait_line '^T: settlers '
  shot valley
  stop_game
  # The cap is short of the 1,000 (about 650 fit), and the town grows no more.
  [[ "$(value_of 'T: settlers ')" =~ ^1000\ cap\ (6[0-9][0-9])\ grow\ 0$ ]] ||
    fail "settlers, cap and growth: $(value_of 'T: settlers ')"
  has_line '^Town: alert The town is full: no more settlers can come' || fail "no line at the settler cap"
  # The line on the screen names the settlers left out.
  line=$(value_of 'Town: alert This town is too big to show whole: ')
  [[ "$line" =~ ^([0-9]+)\ of\ its\ 1000\ settlers\ are\ not\ drawn ]] || fail "no ghost limit line: $line"
  unseen=${BASH_REMATCH[1]}
  [ "$unseen" -ge 300 ] && [ "$unseen" -le 400 ] || fail "$unseen settlers left out"
  # The valley drawn under the HUD: hardly a black pixel in the play view.
  black=$(pixels_where "$data/valley.png" 'r + g + b < 0.1 ? 1 : 0' "420x300+0+150")
  [ "$black" -le 1260 ] || fail "$black of 126000 pixels of the view are black: no valley drawn"
  # The limit's own console line aside.
  sed -i '/ghost-always objects pass the limit of/d' "$out"
  check_errors
  ;;
*)
  fail "no row $row"
  ;;
esac
echo "town fault row $row: passed"
